/*
 * Checks loading Language.ini from a folder, looking up texts by section and key, and putting a
 * computer name into a path. A load fills state shared by the whole process, which lookups read
 * without a handle, so tests write their file first, then load, then look up. A lookup that finds
 * nothing returns a text built from the section and key asked for.
 */
#include "common/core/language.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

class LanguageTest : public ::testing::Test {
protected:
    // The loaded texts outlive the fixture; kept, they could answer lookups of the next test.
    void TearDown() override { FreeLanguage(); }
    test::TempDir dir_;
};

TEST_F(LanguageTest, MissingFileIsReported) { EXPECT_FALSE(LoadLanguage(dir_.path())); }

TEST_F(LanguageTest, NoFolderIsNeverTheWorkingFolder) {
    // Placed where a load that took "" for the working folder would find it and succeed.
    test::WriteFile(dir_ / "Language.ini", "[STARTER]\r\nNOT_SECURE=ALLOW\r\n");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    const bool loaded = LoadLanguage("");
    // The working folder belongs to the whole process, so it is put back before the checks.
    std::filesystem::current_path(before);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(LangText("STARTER", "NOT_SECURE"), "PARROR: STARTER - NOT_SECURE");
}

TEST_F(LanguageTest, LooksUpTextsAndDefaultsMissingOnes) {
    // Sections and keys match in either letter case, and blanks around a value are dropped. An
    // empty value counts as found and gives "", not the default.
    test::WriteFile(dir_ / "Language.ini", "[main_form]\r\ninfo_1= Ready \r\nINFO_2=\r\n");
    ASSERT_TRUE(LoadLanguage(dir_.path()));
    EXPECT_EQ(LangText("MAIN_FORM", "INFO_1"), "Ready");
    EXPECT_EQ(LangText("MAIN_FORM", "INFO_2"), "");
    EXPECT_EQ(LangText("MAIN_FORM", "NO_SUCH_KEY"), "PARROR: MAIN_FORM - NO_SUCH_KEY");
    EXPECT_EQ(LangText("NOPE", "X"), "PARROR: NOPE - X");
}

TEST_F(LanguageTest, FreedLanguageGivesDefaults) {
    test::WriteFile(dir_ / "Language.ini", "[A]\nB=c\n");
    ASSERT_TRUE(LoadLanguage(dir_.path() + "/"));
    FreeLanguage();
    EXPECT_EQ(LangText("A", "B"), "PARROR: A - B");
}

TEST_F(LanguageTest, ConcurrentLookupsAgree) {
    std::string ini = "[S]\n";
    for (int i = 0; i < 200; ++i) ini += "K" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
    test::WriteFile(dir_ / "Language.ini", ini);
    ASSERT_TRUE(LoadLanguage(dir_.path()));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 2000; ++round) {
                // 2000 rounds take each thread through K0 to K199 ten times.
                int i = round % 200;
                if (LangText("S", "K" + std::to_string(i)) != "v" + std::to_string(i)) ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
}

TEST(ReplaceComputerName, ReplacesEveryExactOccurrence) {
    EXPECT_EQ(ReplaceComputerName("X:/$COMPUTERNAME$/$COMPUTERNAME$.log", "PC07"),
              "X:/PC07/PC07.log");
    EXPECT_EQ(ReplaceComputerName("/b/$computername$", "PC07"), "/b/$computername$");
    // The inserted name is not searched again.
    EXPECT_EQ(ReplaceComputerName("$COMPUTERNAME$", "$COMPUTERNAME$"), "$COMPUTERNAME$");
    EXPECT_EQ(ReplaceComputerName("no placeholder", "PC07"), "no placeholder");
}

}  // namespace
}  // namespace halvora
