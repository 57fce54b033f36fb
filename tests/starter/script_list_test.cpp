/*
 * Checks which script files a computer gets to see, from a single file name up to the finished
 * list. Tests put files into a temporary folder, load a settings block through StarterBlock and
 * call ListScripts, which returns the visible scripts along with text lines about files left out
 * because of their names. The steps ScriptNameOf, IsScriptVisible and UnlistableNameReason are
 * also called directly with tables, so a wrong list can be traced to one of them.
 */
#include "starter/core/script_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/starter/starter_block.h"

namespace halvora {
namespace {

// Keeps the order of the list, so comparing the result checks the sorting too.
std::vector<std::string> Names(const std::vector<ScriptEntry>& scripts) {
    std::vector<std::string> names;
    for (const ScriptEntry& s : scripts) names.push_back(s.Name);
    return names;
}

// Holds one temporary folder tree and the settings last loaded by Listed. The language texts are
// global; block_ frees them in its destructor, at the end of each test.
class ScriptListTest : public ::testing::Test {
protected:
    // A folder beside the Starter's program folder, ending in "/" because file names are appended
    // to it directly. Tests pass it to ListScripts themselves, so their blocks need no
    // SCRIPTS_PATH.
    std::string scripts() const { return block_.dir / "scripts/"; }
    void AddScripts(std::initializer_list<const char*> fileNames) {
        for (const char* name : fileNames) test::WriteFile(scripts() + name, "/S:/a /D:/b\r\n");
    }
    // Loads the block under the default name PC07 and gives the asked computer to ListScripts
    // only. That is enough for blocks without $COMPUTERNAME$; a test of the placeholder has to
    // hand the name to Load as well.
    std::vector<std::string> Listed(const std::string& block, const char* computer = "PC07") {
        settings_ = block_.Load(block);
        return Names(ListScripts(scripts(), settings_, computer).Scripts);
    }

    test::StarterBlock block_;
    StarterSettings settings_;
};

TEST(ScriptName, ExtensionWithoutRegardToCase) {
    struct Case {
        const char* file;
        const char* extension;
        // An empty name means that the file is no script. Only the last extension is taken off, so
        // "a.b.script" gives "a.b", while "Daily.script.bak" ends in another extension and gives
        // nothing.
        const char* name;
    } cases[] = {
        {"Daily.script", "SCRIPT", "Daily"},
        {"Weekly.SCRIPT", "SCRIPT", "Weekly"},
        {"daily.Script", "SCRIPT", "daily"},
        {"a.b.script", "SCRIPT", "a.b"},
        {"Daily.script.bak", "SCRIPT", ""},
        {"Daily.scripts", "SCRIPT", ""},
        {"Dailyscript", "SCRIPT", ""},
        {".script", "SCRIPT", ""},  // no name: no script
        {"script", "SCRIPT", ""},
        {"notes.txt", "TXT", "notes"},
    };
    for (const Case& c : cases) EXPECT_EQ(ScriptNameOf(c.file, c.extension), c.name) << c.file;
}

// Plain byte order would put capitals first and give Daily, Zeta, archive, weekly; the expected
// order shows that letter case is ignored.
TEST_F(ScriptListTest, ListsByExtensionSortedByNameWithoutRegardToCase) {
    AddScripts({"weekly.SCRIPT", "Daily.script", "archive.Script", "Zeta.script", "notes.txt",
                "Daily.script.bak", ".script"});
    // A folder whose name ends like a script; it must not turn up in the list.
    std::filesystem::create_directories(scripts() + "Folder.script");
    settings_ = block_.Load("NOT_SECURE=ALLOW\r\nSCRIPTS_EXTENSIONS=script\r\n");
    std::vector<ScriptEntry> listed = ListScripts(scripts(), settings_, "PC07").Scripts;
    ASSERT_EQ(Names(listed), (std::vector<std::string>{"archive", "Daily", "weekly", "Zeta"}));
    // Started by the real file name, not one rebuilt from the name.
    EXPECT_EQ(listed[0].FileName, "archive.Script");
    // The extension keeps its capitals. On a file system that tells letter case apart,
    // "weekly.script" would name a file that does not exist.
    EXPECT_EQ(listed[2].FileName, "weekly.SCRIPT");
}

TEST_F(ScriptListTest, DefaultExtensionIsTxt) {
    AddScripts({"b.TXT", "a.txt", "c.script"});
    EXPECT_EQ(Listed("NOT_SECURE=ALLOW\r\n"), (std::vector<std::string>{"a", "b"}));
}

// SECURE_ALLOW admits the computer to the Starter but opens no script: Weekly has no allow key of
// its own and stays hidden under NOT_SECURE=DENY.
TEST_F(ScriptListTest, OnlyTheScriptThatNamesTheComputerWhenNotSecureIsDeny) {
    AddScripts({"Daily.script", "Weekly.script"});
    const std::string block =
        "NOT_SECURE=DENY\r\nSECURE_ALLOW=PC07;\r\nSCRIPTS_EXTENSIONS=script\r\n"
        "SC_DAILY_ALLOW=PC07;\r\n";
    EXPECT_EQ(Listed(block), (std::vector<std::string>{"Daily"}));
}

TEST_F(ScriptListTest, ScriptDenyListHidesItFromThatComputerOnly) {
    AddScripts({"Daily.script", "Weekly.script"});
    const std::string block =
        "NOT_SECURE=ALLOW\r\nSCRIPTS_EXTENSIONS=script\r\nSC_WEEKLY_DENY=PC07;\r\n";
    EXPECT_EQ(Listed(block, "PC07"), (std::vector<std::string>{"Daily"}));
    // The same files and rules for another computer: a deny list that does not name it changes
    // nothing, and NOT_SECURE=ALLOW shows both scripts.
    EXPECT_EQ(Listed(block, "PC08"), (std::vector<std::string>{"Daily", "Weekly"}));
}

TEST_F(ScriptListTest, VisibilityTable) {
    struct Case {
        const char* notSecure;
        // nullptr leaves the key out of the block, while "" writes the key with an empty value.
        // Both must end the same way, with NOT_SECURE deciding.
        const char* allow;  // nullptr: no key
        const char* deny;
        // The place of PARROR matters in an allow list: "PARROR;PC07;" begins with it and counts
        // as missing, so DENY hides the script, but "PC07;PARROR;" is read as a list and shows it.
        bool visible;
    } cases[] = {
        {"DENY", nullptr, nullptr, false},
        {"ALLOW", nullptr, nullptr, true},
        {"DENY", "PC07;", nullptr, true},
        {"ALLOW", "PC07;", "PC07;", false},  // deny before allow
        {"ALLOW", nullptr, "PC01;PC07;", false},
        // Written as administrators type them: any letter case, blanks
        // around entries, the last ";" left out.
        {"DENY", "pc07;", nullptr, true},
        {"ALLOW", nullptr, "pc07;", false},
        {"ALLOW", nullptr, "Pc07", false},
        {"ALLOW", nullptr, "PC08;PC07", false},
        {"ALLOW", nullptr, "PC07 ; PC08;", false},
        {"ALLOW", nullptr, "PC08 ;  pc07 ", false},
        {"DENY", "PC08; pc07", nullptr, true},
        {"DENY", "PC07", nullptr, true},
        // Whole entries.
        {"DENY", "XPC07;PC071;", nullptr, false},
        {"ALLOW", nullptr, "XPC07;PC071;", true},
        {"DENY", "PC 07;", nullptr, false},
        // An allow value that begins with PARROR counts as missing.
        {"DENY", "PARROR;PC07;", nullptr, false},
        {"DENY", "PC07;PARROR;", nullptr, true},
        // A deny list never: it denies whom it names.
        {"ALLOW", nullptr, "PARROR;PC07;", false},
        {"ALLOW", nullptr, "PC07;PARROR;", false},
        {"ALLOW", nullptr, "PARROR;PC08;", true},
        {"DENY", "", nullptr, false},
        {"ALLOW", "", "", true},
    };
    for (const Case& c : cases) {
        std::string block = std::string("NOT_SECURE=") + c.notSecure + "\r\n";
        if (c.allow != nullptr) block += std::string("SC_DAILY_ALLOW=") + c.allow + "\r\n";
        if (c.deny != nullptr) block += std::string("SC_DAILY_DENY=") + c.deny + "\r\n";
        StarterSettings settings = block_.Load(block);
        // Asks about the name alone; no script file is created for this table.
        EXPECT_EQ(IsScriptVisible("Daily", settings, "PC07"), c.visible) << block;
    }
}

// The file is called "daily", yet its rule stands under SC_DAILY_ALLOW, and the list still shows
// the name as the file spells it.
TEST_F(ScriptListTest, ScriptKeysComeFromTheUpperCasedName) {
    AddScripts({"daily.script", "Weekly.script"});
    const std::string block =
        "NOT_SECURE=DENY\r\nSCRIPTS_EXTENSIONS=script\r\nSC_DAILY_ALLOW=PC07;\r\n"
        "SC_Weekly_ALLOW=PC07;\r\n";  // key names match without regard to case
    EXPECT_EQ(Listed(block), (std::vector<std::string>{"daily", "Weekly"}));
}

TEST(UnlistableName, NamesThatCannotCarryTheirOwnKeys) {
    struct Case {
        const char* name;
        // A part of the reason rather than the whole sentence, so its wording can change as long
        // as it names the character or word that is to blame.
        const char* reasonHolds;  // nullptr: the name may be listed
    } cases[] = {
        {"a=b", "\"=\""},
        {"a;b", "\";\""},
        {";", "\";\""},
        {"[Daily", "\"[\""},
        {"Daily]", "\"]\""},
        {"tab\there", "control character"},
        {"line\nbreak", "control character"},
        {"cr\r", "control character"},
        {"del\x7F", "control character"},
        {"\x01", "control character"},
        {"$COMPUTERNAME$", "$COMPUTERNAME$"},
        {"daily-$COMPUTERNAME$-x", "$COMPUTERNAME$"},
        // The runtime replaces the placeholder in capitals only.
        {"$computername$", nullptr},
        {"$COMPUTERNAME", nullptr},
        {"Daily", nullptr},
        {"my backup 2", nullptr},
        {"a.b", nullptr},
        {"Daily (old)", nullptr},
        {"\xC4rger", nullptr},  // 8-bit letters are not control characters
    };
    for (const Case& c : cases) {
        std::string reason = UnlistableNameReason(c.name);
        // A name that may be listed gives an empty reason, which callers can use as the yes-or-no
        // answer.
        if (c.reasonHolds == nullptr) {
            EXPECT_EQ(reason, "") << c.name;
        } else {
            EXPECT_NE(reason.find(c.reasonHolds), std::string::npos) << c.name << ": " << reason;
        }
    }
}

// The keys SC_A=B_DENY=PC07; cannot deny a script named a=b: the line is
// split at the first "=", so the rule would belong to a key SC_A.
TEST_F(ScriptListTest, ScriptsWhoseNamesCannotCarryRulesAreNeverListed) {
    // The escape in "c\x01.script" ends at the dot, so that name holds one control character.
    // PC07.script is an ordinary name; its deny key names PC08 only and leaves it visible here.
    // With PC07 put in for the placeholder, the key of "$COMPUTERNAME$.script" would read
    // SC_PC07_DENY, the key of this other script.
    AddScripts({"a=b.script", "x;y.script", "[z].script", "c\x01.script", "$COMPUTERNAME$.script",
                "PC07.script", "Daily.script"});
    ScriptListing listing = ListScripts(
        scripts(),
        block_.Load("NOT_SECURE=ALLOW\r\nSCRIPTS_EXTENSIONS=script\r\n"
                    "SC_A=B_DENY=PC07;\r\nSC_$COMPUTERNAME$_DENY=\r\nSC_PC07_DENY=PC08;\r\n"),
        "PC07");
    EXPECT_EQ(Names(listing.Scripts), (std::vector<std::string>{"Daily", "PC07"}));
    // Seven files in all: two are listed and five are reported, so no file disappears without a
    // line.
    ASSERT_EQ(listing.Unlisted.size(), 5u);
    // The names as they must appear in the lines: in quotes, with the control character spelled
    // out as the four characters \x01.
    for (const char* named : {"\"a=b.script\"", "\"x;y.script\"", "\"[z].script\"",
                              "\"c\\x01.script\"", "\"$COMPUTERNAME$.script\""}) {
        bool found = false;
        // The order of the lines is left open, so each name is searched for in all of them.
        for (const std::string& line : listing.Unlisted) {
            if (line.find(named) == std::string::npos) continue;
            found = true;
            EXPECT_NE(line.find("not listed"), std::string::npos) << line;
            EXPECT_NE(line.find("its name holds"), std::string::npos) << line;
        }
        EXPECT_TRUE(found) << named;
    }
    for (const std::string& line : listing.Unlisted) {
        EXPECT_EQ(line.find('\x01'), std::string::npos) << "raw control character in a line";
    }
}

// Daily, daily and Daily.SCRIPT all read SC_DAILY_...: rules written for one
// must not decide for another, so none of them is listed.
TEST_F(ScriptListTest, NamesEqualWithoutRegardToCaseAreNeverListed) {
    // These are six separate files only where the file system tells letter case apart; elsewhere
    // later writes would replace earlier ones and no group would form.
    AddScripts({"Daily.script", "daily.script", "Daily.SCRIPT", "Weekly.script", "hidden.script",
                "HIDDEN.script"});
    const std::string block =
        "NOT_SECURE=DENY\r\nSCRIPTS_EXTENSIONS=script\r\nSC_DAILY_ALLOW=PC07;\r\n"
        "SC_WEEKLY_ALLOW=PC07;\r\nSC_HIDDEN_ALLOW=PC08;\r\n"
        // What the wizard wrote for the second "daily" is never read.
        "SC_DAILY_DENY=\r\nSC_DAILY_ALLOW=\r\nSC_DAILY_DENY=PC07;\r\n";
    ScriptListing listing = ListScripts(scripts(), block_.Load(block), "PC07");
    EXPECT_EQ(Names(listing.Scripts), (std::vector<std::string>{"Weekly"}));
    // SC_HIDDEN_ALLOW names PC08 only, yet PC07 gets the line about that pair as well: equal names
    // are reported before visibility is asked.
    ASSERT_EQ(listing.Unlisted.size(), 2u);
    // One line per group, naming all of its files, whoever may see them.
    const std::string& daily = listing.Unlisted[0];
    // Within a line the files stand in byte order, capitals before small letters, so the text does
    // not depend on the order in which the folder is read.
    EXPECT_TRUE(daily.starts_with(
        "scripts \"Daily.SCRIPT\", \"Daily.script\", \"daily.script\" are not listed"))
        << daily;
    EXPECT_TRUE(listing.Unlisted[1].starts_with(
        "scripts \"HIDDEN.script\", \"hidden.script\" are not listed"))
        << listing.Unlisted[1];
    EXPECT_NE(daily.find("letter case"), std::string::npos) << daily;
    EXPECT_NE(daily.find("SC_DAILY_"), std::string::npos) << daily;
}

// Per-computer script folders: the folder listed is the one the runtime
// will read its script from.
TEST_F(ScriptListTest, ComputerNameInTheScriptsFolderIsReplacedBeforeListing) {
    test::WriteFile(block_.dir / "share/PC07/Own.script", "x\r\n");
    test::WriteFile(block_.dir / "share/PC08/Other.script", "x\r\n");
    const std::string block = "NOT_SECURE=ALLOW\r\nSCRIPTS_EXTENSIONS=script\r\nSCRIPTS_PATH=" +
                              (block_.dir / "share/$COMPUTERNAME$") + "\r\n";
    for (const char* computer : {"PC07", "PC08"}) {
        // The computer name has to go to Load, because ScriptsFolder already comes back with the
        // placeholder replaced. The block gives the path without a final "/", and the settings add
        // it.
        StarterSettings settings = block_.Load(block, computer);
        EXPECT_EQ(settings.ScriptsFolder, block_.dir / ("share/" + std::string(computer) + "/"));
        EXPECT_EQ(Names(ListScripts(settings.ScriptsFolder, settings, computer).Scripts),
                  (std::vector<std::string>{std::string(computer) == "PC07" ? "Own" : "Other"}));
    }
}

// A folder that cannot be found is no error at this level: there are no scripts and no lines about
// left-out files either.
TEST_F(ScriptListTest, MissingFolderGivesAnEmptyList) {
    settings_ = block_.Load("NOT_SECURE=ALLOW\r\n");
    ScriptListing listing = ListScripts(block_.dir / "nowhere/", settings_, "PC07");
    EXPECT_TRUE(listing.Scripts.empty());
    EXPECT_TRUE(listing.Unlisted.empty());
}

TEST_F(ScriptListTest, AnotherScriptsFolderIsListedForEveryAdmittedComputer) {
    const std::string other = block_.dir / "share/Scripts";
    test::WriteFile(other + "/Daily.script", "x\r\n");
    // Local.script and Own.script are decoys in two folders that the block does not name. Either
    // of them in the list would mean that SCRIPTS_PATH was not followed.
    AddScripts({"Local.script"});
    test::WriteFile(block_.program() + "Own.script", "x\r\n");
    for (const char* admission :
         {"NOT_SECURE=ALLOW\r\n", "NOT_SECURE=DENY\r\nSECURE_ALLOW=PC07;\r\n"}) {
        // A computer on the allow list still needs the script's own list.
        std::string block = std::string(admission) +
                            "SCRIPTS_EXTENSIONS=script\r\nSCRIPTS_PATH=" + other +
                            "\r\nSC_DAILY_ALLOW=PC07;\r\n";
        StarterSettings settings = block_.Load(block);
        EXPECT_EQ(settings.ScriptsFolder, other + "/");
        EXPECT_EQ(Names(ListScripts(settings.ScriptsFolder, settings, "PC07").Scripts),
                  (std::vector<std::string>{"Daily"}))
            << admission;
    }
}

TEST_F(ScriptListTest, DefaultScriptsFolderIsTheStartersOwn) {
    // The block has no SCRIPTS_PATH, so the folder that holds Language.ini is listed; the .ini
    // file stays out because of its extension.
    test::WriteFile(block_.program() + "Own.script", "x\r\n");
    StarterSettings settings = block_.Load("NOT_SECURE=ALLOW\r\nSCRIPTS_EXTENSIONS=script\r\n");
    EXPECT_EQ(Names(ListScripts(settings.ScriptsFolder, settings, "PC07").Scripts),
              (std::vector<std::string>{"Own"}));
}

}  // namespace
}  // namespace halvora
