/*
 * Checks how settings text turns into a StarterSettings value and how helpers answer from it. The
 * fixture tests pass raw lines to block_.Load, then compare fields of the result or call functions
 * such as IsAdmitted and ScriptShutdownPreset. A value that starts with PARROR counts as missing,
 * which sends the extension, folder and runtime path back to their defaults; the last test pins
 * that marker rule by itself.
 */
#include "starter/core/starter_settings.h"

#include <gtest/gtest.h>

#include "starter/core/admission.h"
#include "tests/starter/starter_block.h"

namespace halvora {
namespace {

class StarterSettingsTest : public ::testing::Test {
protected:
    test::StarterBlock block_;
};

TEST_F(StarterSettingsTest, DefaultsWithoutAnySettingsLines) {
    StarterSettings s = block_.Load("");
    EXPECT_FALSE(s.ShutdownAllowed);
    EXPECT_FALSE(s.NotSecureAllowed());
    EXPECT_EQ(s.ScriptExtension, "TXT");
    EXPECT_EQ(s.ScriptsFolder, block_.program());
    EXPECT_EQ(s.RuntimePath, block_.program() + "halvora");
    // With neither list loaded and NotSecureAllowed false, PC07 is refused: an absent
    // configuration admits nobody by default.
    EXPECT_FALSE(IsAdmitted(s, "PC07"));
}

// For these keys the marker is matched in any case but only at the start: parror yields TXT and
// Parror/x the program folder, while bkparror and /srv/parror are kept as real values. A folder
// gains a trailing slash only if it lacks one. $COMPUTERNAME$ is replaced at both places in
// SCRIPTS_PATH, in that exact case, but stays untouched in RUNTIME_PATH.
TEST_F(StarterSettingsTest, ValueRules) {
    struct Case {
        const char* line;
        // A pointer to member lets one table cover different string fields.
        std::string StarterSettings::*field;
        std::string expected;
    } cases[] = {
        {"SCRIPTS_EXTENSIONS=script", &StarterSettings::ScriptExtension, "SCRIPT"},
        {"SCRIPTS_EXTENSIONS=", &StarterSettings::ScriptExtension, "TXT"},
        {"SCRIPTS_EXTENSIONS=parror", &StarterSettings::ScriptExtension, "TXT"},
        {"SCRIPTS_EXTENSIONS=bkparror", &StarterSettings::ScriptExtension, "BKPARROR"},
        // Paths are kept as written: POSIX names are case-sensitive.
        {"SCRIPTS_PATH=/srv/Share/Scripts", &StarterSettings::ScriptsFolder, "/srv/Share/Scripts/"},
        {"SCRIPTS_PATH=/srv/Share/Scripts/", &StarterSettings::ScriptsFolder,
         "/srv/Share/Scripts/"},
        {"SCRIPTS_PATH=/srv/parror", &StarterSettings::ScriptsFolder, "/srv/parror/"},
        {"SCRIPTS_PATH=", &StarterSettings::ScriptsFolder, block_.program()},
        {"SCRIPTS_PATH=Parror/x", &StarterSettings::ScriptsFolder, block_.program()},
        // The computer name goes in before the folder is listed, as the
        // runtime puts it into the script path it is given.
        {"SCRIPTS_PATH=/srv/$COMPUTERNAME$/x$COMPUTERNAME$", &StarterSettings::ScriptsFolder,
         "/srv/PC07/xPC07/"},
        {"SCRIPTS_PATH=/srv/$computername$", &StarterSettings::ScriptsFolder,
         "/srv/$computername$/"},
        {"RUNTIME_PATH=/opt/$COMPUTERNAME$/halvora", &StarterSettings::RuntimePath,
         "/opt/$COMPUTERNAME$/halvora"},
        {"RUNTIME_PATH=/opt/Halvora/halvora", &StarterSettings::RuntimePath,
         "/opt/Halvora/halvora"},
        {"RUNTIME_PATH=", &StarterSettings::RuntimePath, block_.program() + "halvora"},
        {"RUNTIME_PATH=PARROR", &StarterSettings::RuntimePath, block_.program() + "halvora"},
        {"NOT_SECURE=allow", &StarterSettings::NotSecure, "ALLOW"},
        {"SECURE_ALLOW=pc01;Pc02;", &StarterSettings::AllowList, "PC01;PC02;"},
        {"SECURE_DENY=pc03;", &StarterSettings::DenyList, "PC03;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(block_.Load(std::string(c.line) + "\r\n").*c.field, c.expected) << c.line;
    }
}

TEST_F(StarterSettingsTest, ShutdownOfferedOnlyForAllow) {
    for (const char* value : {"ALLOW", "allow"}) {
        EXPECT_TRUE(block_.Load("SHUTDOWN=" + std::string(value) + "\r\n").ShutdownAllowed)
            << value;
    }
    // ALLOWED rules out a prefix match, and TRUE does not count here although the per-script
    // shutdown key accepts it.
    for (const char* value : {"DENY", "", "TRUE", "ALLOWED"}) {
        EXPECT_FALSE(block_.Load("SHUTDOWN=" + std::string(value) + "\r\n").ShutdownAllowed)
            << value;
    }
}

TEST_F(StarterSettingsTest, ScriptKeysUseTheUpperCasedName) {
    EXPECT_EQ(ScriptKey("Daily", "ALLOW"), "SC_DAILY_ALLOW");
    // Only letters change; the hyphen and the space stay in the key.
    EXPECT_EQ(ScriptKey("my-Backup 2", "SHUTDOWN"), "SC_MY-BACKUP 2_SHUTDOWN");

    // The returned settings are dropped because ScriptShutdownPreset takes just a name and answers
    // from the lines loaded here.
    block_.Load("SC_DAILY_SHUTDOWN=true\r\nSC_WEEKLY_SHUTDOWN=yes\r\n");
    EXPECT_TRUE(ScriptShutdownPreset("Daily"));
    EXPECT_TRUE(ScriptShutdownPreset("daily"));
    EXPECT_FALSE(ScriptShutdownPreset("Weekly"));
    EXPECT_FALSE(ScriptShutdownPreset("Monthly"));  // no key
}

TEST(StarterMissingValue, OnlyPARRORAtTheStartCounts) {
    EXPECT_TRUE(IsMissingForStarter("PARROR: STARTER - SC_DAILY_ALLOW"));
    EXPECT_TRUE(IsMissingForStarter("PARROR;PC07;"));
    // A marker further along the list does not make the whole list missing, since it still names
    // PC07.
    EXPECT_FALSE(IsMissingForStarter("PC07;PARROR;"));
    EXPECT_FALSE(IsMissingForStarter("parror;"));  // per-script values are compared as written
    EXPECT_FALSE(IsMissingForStarter(""));
}

}  // namespace
}  // namespace halvora
