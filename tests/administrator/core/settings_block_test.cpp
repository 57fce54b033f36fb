// The settings block as the security wizard writes it, and the workstation
// list and per-script fields that feed it.

#include "administrator/core/settings_block.h"

#include <gtest/gtest.h>

#include "common/core/ini_file.h"

namespace halvora {
namespace {

using Lines = std::vector<std::string>;

// Compares the exact lines that SettingsBlockLines makes from a SecurityChoices, and checks the
// helpers that feed it, NameListFromField and WorkstationList, as well as the values
// CheckSettingsBlock refuses. Everything happens in memory; no file is read or written. Positions
// matter: in these tests the block has fifteen lines for the site and then four for each script
// that gets lines, so some checks pick lines by index. Script builds one script entry and stores
// its lists exactly as given, so a caller that wants the closing semicolon adds it or uses
// NameListFromField.
TScriptSecurity Script(std::string name, std::string allow = "", std::string deny = "",
                       bool shutdown = false) {
    TScriptSecurity s;
    s.ScriptName = std::move(name);
    s.AllowList = std::move(allow);
    s.DenyList = std::move(deny);
    s.ShutdownAllowed = shutdown;
    return s;
}

TEST(SettingsBlock, EmptyWizardWritesEveryKeyWithItsDefault) {
    SecurityChoices choices;  // the wizard as it opens
    // Keys without a choice are written with nothing after the equals sign instead of being left
    // out. With no scripts the block ends at its fifteenth line, which is empty.
    EXPECT_EQ(SettingsBlockLines(choices), (Lines{
                                               "",
                                               "SHUTDOWN=ALLOW",
                                               "NOT_SECURE=ALLOW",
                                               "CLOSE_ERRORS_DIALOG=30",
                                               "SECURE_ALLOW=",
                                               "SECURE_DENY=",
                                               "",
                                               "SCRIPTS_EXTENSIONS=script",
                                               "SCRIPTS_PATH=",
                                               "RUNTIME_PATH=",
                                               "BACKUP_COUNTER=",
                                               "BACKUP_FLAG_FILE=",
                                               "BACKUP_FLAG_STOP=TRUE",
                                               "BACKUP_FLAG_CREATE_ALL=FALSE",
                                               "",
                                           }));
}

TEST(SettingsBlock, FilledWizardWritesEachChoiceInItsPlace) {
    SecurityChoices c;
    c.ShutdownAllowed = false;
    c.NotSecureAllowed = false;
    c.CloseErrorsSeconds = 120;
    // The flag picks the list: pc01 and PC02 end up in SECURE_ALLOW as PC01;PC02; and Pc09 goes to
    // SECURE_DENY as PC09;.
    ASSERT_EQ(c.Workstations.Add("pc01", false), WorkstationAddResult::Added);
    ASSERT_EQ(c.Workstations.Add("Pc09", true), WorkstationAddResult::Added);
    ASSERT_EQ(c.Workstations.Add("PC02", false), WorkstationAddResult::Added);
    c.ScriptExtension = "bkp";
    c.ScriptsFolder = "/srv/share/scripts";
    c.RuntimePath = "/srv/share/halvora";
    // Per-script lists keep the case they were typed in.
    c.Scripts = {Script("Daily", NameListFromField("pc01;PC02"), NameListFromField(""), true),
                 Script("weekly")};
    c.CounterFile = "/srv/share/total.txt";
    c.UseFlagFiles = true;
    c.FlagFolder = "/srv/share/flags";
    c.FlagStop = false;
    c.FlagCreateAll = true;
    // Script names are upper-cased inside the keys, so weekly gives SC_WEEKLY_ALLOW. Each script
    // adds its three keys and an empty line, and keeps its place from Scripts.
    EXPECT_EQ(SettingsBlockLines(c), (Lines{
                                         "",
                                         "SHUTDOWN=DENY",
                                         "NOT_SECURE=DENY",
                                         "CLOSE_ERRORS_DIALOG=120",
                                         "SECURE_ALLOW=PC01;PC02;",
                                         "SECURE_DENY=PC09;",
                                         "",
                                         "SCRIPTS_EXTENSIONS=bkp",
                                         "SCRIPTS_PATH=/srv/share/scripts",
                                         "RUNTIME_PATH=/srv/share/halvora",
                                         "BACKUP_COUNTER=/srv/share/total.txt",
                                         "BACKUP_FLAG_FILE=/srv/share/flags",
                                         "BACKUP_FLAG_STOP=FALSE",
                                         "BACKUP_FLAG_CREATE_ALL=TRUE",
                                         "",
                                         "SC_DAILY_ALLOW=pc01;PC02;",
                                         "SC_DAILY_DENY=",
                                         "SC_DAILY_SHUTDOWN=TRUE",
                                         "",
                                         "SC_WEEKLY_ALLOW=",
                                         "SC_WEEKLY_DENY=",
                                         "SC_WEEKLY_SHUTDOWN=FALSE",
                                         "",
                                     }));
}

TEST(SettingsBlock, SwitchedOffOptionsStillWriteTheirKeys) {
    SecurityChoices c;
    c.CloseErrorsDialog = false;
    c.CloseErrorsSeconds = 45;
    c.UseFlagFiles = false;
    c.FlagFolder = "/kept/in/the/box";
    c.FlagStop = true;
    c.FlagCreateAll = true;
    c.ScriptExtension = "";
    Lines lines = SettingsBlockLines(c);
    // The switched-off dialog wins over the 45 seconds that are still held in the choices.
    EXPECT_EQ(lines.at(3), "CLOSE_ERRORS_DIALOG=0");
    // An empty extension is replaced by the default, so the key is never written without a value
    // here.
    EXPECT_EQ(lines.at(7), "SCRIPTS_EXTENSIONS=script");
    // The folder is left out while UseFlagFiles is off, but the two flag options after it are
    // still written from their own values.
    EXPECT_EQ(lines.at(11), "BACKUP_FLAG_FILE=");
    EXPECT_EQ(lines.at(12), "BACKUP_FLAG_STOP=TRUE");
    EXPECT_EQ(lines.at(13), "BACKUP_FLAG_CREATE_ALL=TRUE");

    c.CloseErrorsDialog = true;
    c.CloseErrorsSeconds = 0;
    // Zero seconds passes through unchanged and so gives the same line as a dialog that is
    // switched off.
    EXPECT_EQ(SettingsBlockLines(c).at(3), "CLOSE_ERRORS_DIALOG=0");
    c.CloseErrorsSeconds = 5000;  // the spin box stops at 1000
    EXPECT_EQ(SettingsBlockLines(c).at(3), "CLOSE_ERRORS_DIALOG=1000");
}

TEST(SettingsBlock, ScriptsThatCannotCarryRulesGetNoLines) {
    SecurityChoices c;
    // A key made from this name would break in two, and the second half would start with
    // SC_DAILY_ALLOW=PC08; and so read as a rule for Daily.
    TScriptSecurity hostile = Script("A\nSC_DAILY_ALLOW=PC08;", "PC08;");
    // Set by hand, because this entry does not come from a folder scan.
    hostile.Problem = ScriptNameProblem::BreaksKeyLine;
    c.Scripts = {hostile, Script("Daily", "PC07;")};
    Lines lines = SettingsBlockLines(c);
    // Fifteen site lines, then three keys and an empty line for Daily; the other script adds
    // nothing, not even an empty line. ASSERT_EQ stops the test on any other size, before a line
    // is picked by index.
    ASSERT_EQ(lines.size(), 15u + 4u);
    EXPECT_EQ(lines.at(15), "SC_DAILY_ALLOW=PC07;");
    for (const std::string& line : lines) EXPECT_EQ(line.find("PC08"), std::string::npos) << line;
}

TEST(NameListField, SemicolonIsAddedOnceAndOnlyToText) {
    struct Case {
        const char* typed;
        const char* list;
    };
    // Text gets a closing semicolon if it lacks one, so PC1 becomes PC1; while PC1;PC2; and a lone
    // semicolon stay as they are. Empty text stays empty, and case is kept: upper-casing is left
    // to WorkstationList.
    for (const Case& c : {Case{"", ""}, Case{"PC1", "PC1;"}, Case{"PC1;PC2", "PC1;PC2;"},
                          Case{"PC1;PC2;", "PC1;PC2;"}, Case{"pc01", "pc01;"}, Case{";", ";"}}) {
        EXPECT_EQ(NameListFromField(c.typed), c.list) << c.typed;
    }
}

TEST(WorkstationList, NamesAreUpperCasedAndSortedIntoTheirList) {
    WorkstationList list;
    struct Case {
        const char* typed;
        bool denied;
        WorkstationAddResult result;
    };
    // The rows build up one list, so the checks after the loop depend on all of them. Empty text
    // is ignored, not refused; a semicolon, an equals sign, a space or a tab gets the whole name
    // refused.
    for (const Case& c : {
             Case{"pc01", false, WorkstationAddResult::Added},
             Case{"", false, WorkstationAddResult::Ignored},
             Case{"PC;02", false, WorkstationAddResult::Refused},
             Case{"PC=02", true, WorkstationAddResult::Refused},
             Case{"PC 02", true, WorkstationAddResult::Refused},
             Case{"PC\t02", true, WorkstationAddResult::Refused},
             Case{"pc-ü9", true, WorkstationAddResult::Added},
             Case{"PC01", true, WorkstationAddResult::Added},  // both lists: as typed
             Case{"pc03", false, WorkstationAddResult::Added},
         }) {
        EXPECT_EQ(list.Add(c.typed, c.denied), c.result) << c.typed;
    }
    EXPECT_EQ(list.AllowList(), "PC01;PC03;");
    // Upper-casing changes ASCII letters only, so pc-ü9 becomes PC-ü9 with its ü as typed.
    EXPECT_EQ(list.DenyList(), "PC-ü9;PC01;");
    // Index 0 is PC01 on the allow list, the first name added; 99 is past the end and changes
    // nothing. Four names were accepted above, so three are left.
    list.Remove(0);
    list.Remove(99);
    EXPECT_EQ(list.AllowList(), "PC03;");
    EXPECT_EQ(list.Items().size(), 3u);
}

TEST(SettingsBlockCheck, ListsTheReaderWouldCutAreNamed) {
    // Builds a list of exactly the given length: whole names while five more characters fit, then
    // X for the rest. A length of 12 gives PC01;PC01;XX.
    auto longList = [](size_t length) {
        std::string list;
        while (list.size() + 5 <= length) list += "PC01;";
        list.append(length - list.size(), 'X');
        return list;
    };
    SecurityChoices fits;
    // The limit is inclusive: a value of exactly kMaxValueLength passes, and the cases below start
    // at one character more.
    fits.Scripts = {Script("Daily", longList(IniFile::kMaxValueLength))};
    EXPECT_FALSE(CheckSettingsBlock(fits));

    struct Case {
        const char* key;
        // A plain function pointer, so the lambdas in the table cannot capture anything and get
        // what they need as arguments.
        void (*fill)(SecurityChoices&, const std::string&);
    };
    const std::string tooLong = longList(IniFile::kMaxValueLength + 1);
    for (const Case& c : {
             Case{"SECURE_ALLOW",
                  [](SecurityChoices&s, const std::string&v) {
                      // Workstations are added one by one, so the long value is only used for its
                      // size. Each name takes seven characters with its semicolon, as in PC1000;,
                      // so a size of 100 gives 21 names and 147 characters, well over the size
                      // asked for. Counting up keeps the names distinct.
                      for (size_t i = 0; i < v.size() / 5 + 1; ++i) {
                          s.Workstations.Add("PC" + std::to_string(1000 + i), false);
                      }
                  }},
             Case{"SECURE_DENY",
                  [](SecurityChoices&s, const std::string&v) {
                      for (size_t i = 0; i < v.size() / 5 + 1; ++i) {
                          s.Workstations.Add("PC" + std::to_string(1000 + i), true);
                      }
                  }},
             Case{"SC_WEEKLY_DENY",
                  [](SecurityChoices&s, const std::string&v) {
                      // Daily comes first with empty lists, so the key reported shows that the
                      // check goes on to later scripts and looks at deny lists too.
                      s.Scripts = {Script("Daily"), Script("Weekly", "", v)};
                  }},
             Case{"SC_DAILY_ALLOW",
                  [](SecurityChoices&s, const std::string&v) { s.Scripts = {Script("Daily", v)}; }},
         }) {
        SecurityChoices choices;
        c.fill(choices, tooLong);
        std::optional<BlockProblem> problem = CheckSettingsBlock(choices);
        ASSERT_TRUE(problem) << c.key;
        EXPECT_EQ(problem->Kind, BlockProblemKind::ValueTooLong);
        EXPECT_EQ(problem->Key, c.key);
        // Only a lower bound is checked, because the workstation cases overshoot the limit by more
        // than one character.
        EXPECT_GT(problem->Length, IniFile::kMaxValueLength);
    }
}

TEST(SettingsBlockCheck, LineBreakInAValueIsRefused) {
    SecurityChoices c;
    // Written as it stands, this value would end the SCRIPTS_PATH line early and add a
    // NOT_SECURE=ALLOW line that nobody chose.
    c.ScriptsFolder = "/srv/scripts\r\nNOT_SECURE=ALLOW";
    std::optional<BlockProblem> problem = CheckSettingsBlock(c);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->Kind, BlockProblemKind::LineBreakInValue);
    EXPECT_EQ(problem->Key, "SCRIPTS_PATH");
}

}  // namespace
}  // namespace halvora
