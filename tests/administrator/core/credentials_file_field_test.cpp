// The credentials file for the share as the security wizard names it: the
// path goes into the block as typed, a login typed in its place never does.

#include "administrator/core/credentials_file_field.h"

#include <gtest/gtest.h>

#include "administrator/core/settings_file_writer.h"
#include "common/core/ini_file.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

using Lines = std::vector<std::string>;

TEST(CredentialsFileField, PathsPassAndLoginsAreRefused) {
    struct Case {
        const char* typed;
        bool login;
    };
    for (const Case& c : {
             Case{"~/.config/halvora/share.cred", false},
             Case{"/etc/halvora/$COMPUTERNAME$.cred", false},
             Case{"  \"/srv/creds/office share.cred\"  ", false},  // the reader drops both
             Case{"/home/anna/username.txt", false},               // a key's name without "="
             Case{"username=anna", true},
             Case{"Password = Secret1", true},
             Case{"/home/anna/share.cred password=Secret1", true},
             Case{"DOMAIN\t=OFFICE", true},
             Case{"/home/anna/share.cred\npassword", true},
             Case{"/home/anna/share.cred\r", true},
             Case{"Secret1", true},           // a password alone is no file a run can open
             Case{"anna%Secret1", true},      // smbclient's user%password
             Case{"share.cred", true},        // relative to nothing the run has
             Case{"~anna/share.cred", true},  // only "~/" means the home folder
             Case{"\\\\server\\share\\x", true},
             Case{"   ", true},
         }) {
        EXPECT_EQ(LooksLikeLoginNotPath(c.typed), c.login) << c.typed;
    }
}

TEST(CredentialsFileField, IsTheLastFixedLineOnlyWhenGiven) {
    SecurityChoices c;
    TScriptSecurity daily;
    daily.ScriptName = "Daily";
    c.Scripts = {daily};
    const Lines without = SettingsBlockLines(c);
    ASSERT_EQ(without.at(13), "BACKUP_FLAG_CREATE_ALL=FALSE");
    EXPECT_EQ(without.at(14), "");
    EXPECT_EQ(without.at(15), "SC_DAILY_ALLOW=");

    // As typed: the blank at the end stays, the reader drops it.
    c.ShareCredentials = "~/.config/halvora/$COMPUTERNAME$.cred ";
    Lines with = SettingsBlockLines(c);
    ASSERT_EQ(with.size(), without.size() + 1);
    EXPECT_EQ(with.at(14), "SHARE_CREDENTIALS=~/.config/halvora/$COMPUTERNAME$.cred ");
    with.erase(with.begin() + 14);
    EXPECT_EQ(with, without);
    EXPECT_FALSE(CheckSettingsBlock(c));
}

TEST(CredentialsFileField, ALoginOrAPathTheReaderWouldCutIsNotWritten) {
    struct Case {
        std::string typed;
        BlockProblemKind kind;
    };
    const std::string longPath = "/" + std::string(IniFile::kMaxValueLength, 'c');
    for (const Case& c : {Case{"password=Secret1", BlockProblemKind::LoginNotPath},
                          Case{"/x\nNOT_SECURE=ALLOW", BlockProblemKind::LoginNotPath},
                          Case{longPath, BlockProblemKind::ValueTooLong}}) {
        test::TempDir dir;
        test::WriteFile(dir / "tpl.ini", "[STARTER]\r\n; -- SECURITY INFORMATION --\r\n");
        test::WriteFile(dir / "out.ini", "older settings");
        SecurityChoices choices;
        choices.ShareCredentials = c.typed;
        SettingsFileOutcome outcome = WriteSettingsFile(dir / "tpl.ini", dir / "out.ini", choices);
        EXPECT_EQ(outcome.Result, SettingsFileResult::BlockUnreadable) << c.typed;
        EXPECT_EQ(outcome.Problem.Kind, c.kind) << c.typed;
        EXPECT_EQ(outcome.Problem.Key, "SHARE_CREDENTIALS");
        EXPECT_EQ(test::ReadFile(dir / "out.ini"), "older settings");
    }
}

// A file named by hand above the marker would win over the block's: it goes
// when the wizard names one, and stays in force when the wizard names none.
TEST(CredentialsFileField, OneAboveTheMarkerGivesWayOnlyToANamedFile) {
    test::TempDir dir;
    test::WriteFile(dir / "tpl.ini",
                    "[STARTER]\r\nshare_credentials = /etc/halvora/hand.cred\r\n"
                    "; -- SECURITY INFORMATION --\r\n");
    SecurityChoices choices;
    SettingsFileOutcome kept = WriteSettingsFile(dir / "tpl.ini", dir / "kept.ini", choices);
    ASSERT_TRUE(kept.ok());
    EXPECT_TRUE(kept.CommentedOut.empty());
    EXPECT_EQ(IniFile::Load(dir / "kept.ini")->Value("STARTER", "SHARE_CREDENTIALS"),
              "/etc/halvora/hand.cred");

    choices.ShareCredentials = "~/.config/halvora/share.cred";
    SettingsFileOutcome replaced =
        WriteSettingsFile(dir / "tpl.ini", dir / "replaced.ini", choices);
    ASSERT_TRUE(replaced.ok());
    EXPECT_EQ(replaced.CommentedOut, (std::vector<CommentedOutKey>{{2, "SHARE_CREDENTIALS"}}));
    EXPECT_EQ(IniFile::Load(dir / "replaced.ini")->Value("STARTER", "SHARE_CREDENTIALS"),
              "~/.config/halvora/share.cred");
}

}  // namespace
}  // namespace halvora
