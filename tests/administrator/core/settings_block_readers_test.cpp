// The settings file that the wizard writes, read back by the runtime's and
// the Starter's own readers: every choice must have the effect it names,
// whether the block is written into the program folder's Language.ini or
// into a site settings.ini beside the delivered one (whose own block admits
// everybody and allows everything, so it shows when it wrongly counts).

#include <gtest/gtest.h>

#include <filesystem>

#include "administrator/core/settings_file_writer.h"
#include "common/core/access_rules_check.h"
#include "common/core/language.h"
#include "runtime/core/settings.h"
#include "starter/core/admission.h"
#include "starter/core/script_list.h"
#include "starter/core/starter_settings.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

using Names = std::vector<std::string>;

// Carries a SecurityChoices value through WriteSettingsFile into a file and back through
// ReadSettings, ReadStarterSettings and the admission and script-list functions, once for each
// target file name. SetUp makes the program and scripts folders; a test then fills choices_, scans
// the scripts folder, adjusts single scripts with SetScript and calls WriteAndLoad, and only after
// that asks the readers. SetScript must follow the scan, since it changes entries that are already
// in choices_.Scripts. The loaded language lives outside the fixture, so TearDown frees it before
// the next test.
class SettingsBlockReadersTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::filesystem::create_directories(program_);
        // notes.txt does not have the script extension, so the complete lists expected from
        // Visible also show that other files in the folder are left out.
        for (const char* name : {"Daily.script", "Weekly.script", "Night.script", "notes.txt"}) {
            test::WriteFile(scripts_ + "/" + name, "/S:/a /D:/b\r\n");
        }
    }
    void TearDown() override { FreeLanguage(); }

    // The scripts as the wizard lists them, with the rules of a table.
    void SetScript(const std::string& name, const std::string& allow, const std::string& deny,
                   bool shutdown) {
        // The name must match exactly, case included. The lists pass through NameListFromField as
        // typed text would, so "PC01;PC07" is stored as "PC01;PC07;" and an empty field stays
        // empty.
        for (TScriptSecurity& s : choices_.Scripts) {
            if (s.ScriptName != name) continue;
            s.AllowList = NameListFromField(allow);
            s.DenyList = NameListFromField(deny);
            s.ShutdownAllowed = shutdown;
            return;
        }
        // Without this failure a misspelled name would drop its rules silently and the later
        // checks would run against the scan's defaults.
        ADD_FAILURE() << "no script " << name;
    }

    // Writes the settings file named by the test's parameter from the
    // delivered Language.ini and loads the program folder.
    void WriteAndLoad() {
        const std::string tpl = test::SourceDir() + "/data/Language.ini";
        const std::string target = GetParam();
        // A settings.ini target needs the delivered Language.ini beside it. With Language.ini as
        // the target the writer creates that file itself, so nothing is copied first.
        if (target != "Language.ini") {
            std::filesystem::copy_file(tpl, program_ + "Language.ini");
        }
        ASSERT_TRUE(WriteSettingsFile(tpl, program_ + target, choices_).ok());
        ASSERT_TRUE(LoadLanguage(program_));
    }

    // Returns the names in the order ListScripts gives them. Callers compare whole lists, so the
    // order counts as well as which scripts are present.
    Names Visible(const StarterSettings& s, const std::string& computer) {
        Names names;
        for (const ScriptEntry& e : ListScripts(s.ScriptsFolder, s, computer).Scripts) {
            names.push_back(e.Name);
        }
        return names;
    }

    // Declared before the two paths because members are initialised in declaration order and both
    // paths are built from it. program_ ends in a slash since file names are appended to it
    // directly.
    test::TempDir dir_;
    const std::string program_ = dir_ / "program/";
    const std::string scripts_ = dir_ / "share/scripts";
    SecurityChoices choices_;
};

TEST_P(SettingsBlockReadersTest, LockedDownSiteIsReadAsChosen) {
    choices_.ShutdownAllowed = true;
    choices_.NotSecureAllowed = false;
    choices_.CloseErrorsSeconds = 45;
    // The mixed case is deliberate: workstation names are upper-cased when added, so pc03 here and
    // Pc03 in the next loop put the same computer on both lists.
    for (const char* allowed : {"pc01", "PC07", "pc03"}) choices_.Workstations.Add(allowed, false);
    for (const char* denied : {"PC09", "Pc03"}) choices_.Workstations.Add(denied, true);
    choices_.ScriptsFolder = scripts_;
    // Sorted first, its lines would come before Daily's and count.
    test::WriteFile(scripts_ + "/A\nSC_DAILY_ALLOW=PC08;.script", "/S:/a /D:/b\r\n");
    choices_.RuntimePath = dir_ / "share/halvora";
    // The scan has to come after the extra file is written, so that the file is found, and before
    // SetScript, which needs the scanned entries.
    choices_.Scripts = ScanScriptFolder(scripts_, choices_.ScriptExtension);
    SetScript("Daily", "PC01;PC07", "", true);
    SetScript("Weekly", "PC01", "", false);
    SetScript("Night", "", "PC01", false);
    choices_.CounterFile = dir_ / "share/total.txt";
    choices_.UseFlagFiles = true;
    choices_.FlagFolder = dir_ / "share/flags";
    choices_.FlagStop = false;
    choices_.FlagCreateAll = true;
    WriteAndLoad();

    TSettings runtime = ReadSettings(program_);
    EXPECT_EQ(runtime.CounterFile, dir_ / "share/total.txt");
    // The flag folder was chosen without a trailing slash and is read back with one; ScriptsFolder
    // below behaves the same way, while RuntimePath comes back as it was chosen.
    EXPECT_EQ(runtime.FlagFolder, dir_ / "share/flags/");
    EXPECT_FALSE(runtime.FlagStop);
    EXPECT_TRUE(runtime.FlagCreateAll);
    EXPECT_EQ(runtime.CloseErrorsDialog, 45);

    StarterSettings starter = ReadStarterSettings(program_, "PC07");
    EXPECT_TRUE(starter.ShutdownAllowed);
    EXPECT_EQ(starter.ScriptExtension, "SCRIPT");
    EXPECT_EQ(starter.ScriptsFolder, scripts_ + "/");
    EXPECT_EQ(starter.RuntimePath, dir_ / "share/halvora");
    struct Admission {
        const char* computer;
        bool admitted;
    };
    // With NotSecureAllowed off a computer must be on the allow list and not on the deny list.
    // PC01 and PC07 pass, PC09 is denied, PC03 is on both lists and the denial wins, and PC05 is
    // on neither and stays out.
    for (const Admission& a :
         {Admission{"PC01", true}, Admission{"PC07", true}, Admission{"PC09", false},
          Admission{"PC03", false}, Admission{"PC05", false}}) {
        EXPECT_EQ(IsAdmitted(starter, a.computer), a.admitted) << a.computer;
    }
    // Night denies only PC01, but its allow list is empty. With NotSecureAllowed off, not being
    // denied is not enough, so PC07 does not see Night either.
    EXPECT_EQ(Visible(starter, "PC07"), Names{"Daily"});
    EXPECT_EQ(Visible(starter, "PC01"), (Names{"Daily", "Weekly"}));
    // The file named to smuggle PC08 into Daily's allow list wrote nothing.
    EXPECT_FALSE(IsScriptVisible("Daily", starter, "PC08"));
    EXPECT_TRUE(ScriptShutdownPreset("Daily"));
    EXPECT_FALSE(ScriptShutdownPreset("Weekly"));
}

TEST_P(SettingsBlockReadersTest, OpenSiteWithOptionsOffIsReadAsChosen) {
    choices_.ShutdownAllowed = false;
    choices_.NotSecureAllowed = true;
    choices_.CloseErrorsDialog = false;
    choices_.ScriptsFolder = scripts_;
    choices_.Scripts = ScanScriptFolder(scripts_, choices_.ScriptExtension);
    SetScript("Weekly", "", "PC07", true);
    choices_.UseFlagFiles = false;
    choices_.FlagFolder = dir_ / "flags typed but off";
    WriteAndLoad();

    TSettings runtime = ReadSettings(program_);
    // No counter file was chosen, so its key is written empty and the runtime falls back to
    // total.txt in the program folder. RuntimePath below falls back to the program folder in the
    // same way.
    EXPECT_EQ(runtime.CounterFile, program_ + "total.txt");
    // The typed folder is still in choices_, but with UseFlagFiles off it must not reach the
    // runtime.
    EXPECT_EQ(runtime.FlagFolder, "");
    EXPECT_EQ(runtime.CloseErrorsDialog, 0);

    StarterSettings starter = ReadStarterSettings(program_, "PC07");
    EXPECT_FALSE(starter.ShutdownAllowed);
    EXPECT_EQ(starter.RuntimePath, program_ + "halvora");
    EXPECT_TRUE(IsAdmitted(starter, "PC05"));
    // Daily and Night name nobody on either list, which leaves them open to everyone while
    // NotSecureAllowed is on. Weekly denies PC07 alone, so PC01 still sees it.
    EXPECT_EQ(Visible(starter, "PC07"), (Names{"Daily", "Night"}));
    EXPECT_EQ(Visible(starter, "PC01"), (Names{"Daily", "Night", "Weekly"}));
    EXPECT_TRUE(ScriptShutdownPreset("Weekly"));
}

// The credentials file reaches the runtime as named, and the Starter, which
// never reads it, still admits and lists as the block says.
TEST_P(SettingsBlockReadersTest, CredentialsFileIsReadByTheRuntimeAndLeftByTheStarter) {
    for (const char* named : {"~/.config/halvora/share.cred", ""}) {
        SCOPED_TRACE(named);
        // Both rounds run in one fixture, so the second must start without the language, files and
        // choices of the first. The scripts folder is kept, as it lies outside program_.
        FreeLanguage();
        std::filesystem::remove_all(program_);
        std::filesystem::create_directories(program_);
        choices_ = SecurityChoices();
        choices_.NotSecureAllowed = false;
        choices_.Workstations.Add("PC07", false);
        choices_.ScriptsFolder = scripts_;
        choices_.Scripts = ScanScriptFolder(scripts_, choices_.ScriptExtension);
        SetScript("Daily", "PC07", "", false);
        // PC07 stands on both of Weekly's lists; the denial wins, so only Daily is visible to it
        // below.
        SetScript("Weekly", "PC07", "PC07", false);
        choices_.ShareCredentials = named;
        WriteAndLoad();

        EXPECT_EQ(ReadSettings(program_).ShareCredentials, named);
        const std::string written = test::ReadFile(program_ + GetParam());
        // An empty name must leave the key out altogether, unlike the options that are written
        // with an empty value. The line feed in the search text ties the match to the start of a
        // line.
        EXPECT_EQ(written.find("\nSHARE_CREDENTIALS=") != std::string::npos, *named != '\0');
        EXPECT_FALSE(FindAccessRuleProblemInFile(program_ + GetParam()));
        StarterSettings starter = ReadStarterSettings(program_, "PC07");
        EXPECT_TRUE(IsAdmitted(starter, "PC07"));
        EXPECT_FALSE(IsAdmitted(starter, "PC05"));
        EXPECT_EQ(Visible(starter, "PC07"), Names{"Daily"});
    }
}

INSTANTIATE_TEST_SUITE_P(SettingsFile, SettingsBlockReadersTest,
                         ::testing::Values("Language.ini", "settings.ini"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the file names with their dots cannot be used as they
                             // are. The first letter is enough to tell the two values apart.
                             return std::string(info.param[0] == 'L' ? "LanguageIni"
                                                                     : "SettingsIni");
                         });

}  // namespace
}  // namespace halvora
