/*
 * Writes a Language.ini for each read and checks what ReadSettings makes of its BACKUP_ and
 * CLOSE_ERRORS_DIALOG lines, defaults included. The settings come out of the loaded language, so
 * the fixture's Read has to write the file, load it and only then read. The last test stands apart
 * from the fixture and checks which sizes CopyBuffer allocates and which it refuses.
 */
#include "runtime/core/settings.h"

#include <gtest/gtest.h>

#include "common/core/language.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

class SettingsTest : public ::testing::Test {
protected:
    // The block lands at the end of the file, still in [STARTER], so a test passes only the lines
    // it is about. Calling this several times in one test is fine: each call writes the file and
    // loads it again before reading.
    TSettings Read(const std::string& block) {
        test::WriteFile(dir_ / "Language.ini",
                        "[MAIN_FORM]\r\nINFO_1=x\r\n[STARTER]\r\nTITLE=Starter\r\n"
                        "; -- SECURITY INFORMATION --\r\n" +
                            block);
        EXPECT_TRUE(LoadLanguage(dir_.path()));
        return ReadSettings("/opt/halvora/");
    }
    // The loaded language is not held by the fixture object, so it has to be freed explicitly
    // before the next test loads its own.
    void TearDown() override { FreeLanguage(); }
    test::TempDir dir_;
};

TEST_F(SettingsTest, DefaultsWithoutAnySettingsLines) {
    TSettings s = Read("");
    EXPECT_FALSE(s.AnyLog);
    EXPECT_EQ(s.CounterFile, "/opt/halvora/total.txt");
    EXPECT_FALSE(s.FlagStop);
    EXPECT_FALSE(s.FlagCreateAll);
    EXPECT_EQ(s.FlagFolder, "");
    EXPECT_EQ(s.CloseErrorsDialog, 0);
}

TEST_F(SettingsTest, ReadsTheBlock) {
    TSettings s = Read(
        "BACKUP_COUNTER=/srv/share/total.txt\r\nBACKUP_FLAG_FILE=/srv/flags\r\n"
        "BACKUP_FLAG_STOP=true\r\nBACKUP_FLAG_CREATE_ALL=TRUE\r\nCLOSE_ERRORS_DIALOG=30\r\n");
    EXPECT_EQ(s.CounterFile, "/srv/share/total.txt");
    // A folder written without a closing slash gets one; ValueRules shows that a slash already
    // there is not doubled.
    EXPECT_EQ(s.FlagFolder, "/srv/flags/");
    EXPECT_TRUE(s.FlagStop);
    EXPECT_TRUE(s.FlagCreateAll);
    EXPECT_EQ(s.CloseErrorsDialog, 30);
}

TEST_F(SettingsTest, ValueRules) {
    struct Case {
        const char* block;
        // The pointer to member lets one table check both string fields.
        std::string TSettings::*field;
        const char* expected;
    } strings[] = {
        {"BACKUP_FLAG_FILE=/srv/flags/\r\n", &TSettings::FlagFolder, "/srv/flags/"},
        {"BACKUP_FLAG_FILE=\r\n", &TSettings::FlagFolder, ""},
        {"BACKUP_FLAG_FILE=/x/parror\r\n", &TSettings::FlagFolder, ""},
        {"BACKUP_COUNTER=\r\n", &TSettings::CounterFile, "/opt/halvora/total.txt"},
        {"BACKUP_COUNTER=/a/PARRORS.txt\r\n", &TSettings::CounterFile, "/opt/halvora/total.txt"},
        // Counting off is said in words; only an empty value keeps the default.
        {"BACKUP_COUNTER=NONE\r\n", &TSettings::CounterFile, ""},
        {"BACKUP_COUNTER= none \r\n", &TSettings::CounterFile, ""},
        {"BACKUP_COUNTER=/srv/NONE\r\n", &TSettings::CounterFile, "/srv/NONE"},
    };
    for (const Case& c : strings) EXPECT_EQ(Read(c.block).*c.field, c.expected) << c.block;
    // A flag needs the word true, in small or capital letters; yes and 1 leave it off.
    EXPECT_FALSE(Read("BACKUP_FLAG_STOP=yes\r\n").FlagStop);
    EXPECT_FALSE(Read("BACKUP_FLAG_CREATE_ALL=1\r\n").FlagCreateAll);
}

TEST_F(SettingsTest, CloseErrorsDialogThatIsNoNumberCountsAsZero) {
    EXPECT_EQ(Read("CLOSE_ERRORS_DIALOG=soon\r\n").CloseErrorsDialog, 0);
    // The value has to be a number as a whole: 12s gives 0, not 12.
    EXPECT_EQ(Read("CLOSE_ERRORS_DIALOG=12s\r\n").CloseErrorsDialog, 0);
    EXPECT_EQ(Read("CLOSE_ERRORS_DIALOG=-4\r\n").CloseErrorsDialog, -4);
    EXPECT_EQ(Read("CLOSE_ERRORS_DIALOG=\r\n").CloseErrorsDialog, 0);
}

TEST(CopyBuffer, AllocatesOrRefuses) {
    CopyBuffer buffer = CopyBuffer::Allocate(81921);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer.size(), 81921);
    // Index 80 1920 is the last of the 81921 bytes, so this write touches the very end of the
    // buffer.
    buffer.data()[81920] = 'x';
    EXPECT_FALSE(CopyBuffer::Allocate(0));
    EXPECT_FALSE(CopyBuffer::Allocate(-1));
    // Far more than any machine has: refused instead of crashing.
    EXPECT_FALSE(CopyBuffer::Allocate(std::int64_t{1} << 60));
}

}  // namespace
}  // namespace halvora
