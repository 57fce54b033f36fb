#include "script_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "starter_block.h"

namespace halvora {
namespace {

std::vector<std::string> Names(const std::vector<ScriptEntry>& scripts) {
    std::vector<std::string> names;
    for (const ScriptEntry& s : scripts) names.push_back(s.Name);
    return names;
}

class ScriptListTest : public ::testing::Test {
protected:
    std::string scripts() const { return block_.dir / "scripts/"; }
    void AddScripts(std::initializer_list<const char*> fileNames) {
        for (const char* name : fileNames) test::WriteFile(scripts() + name, "/S:/a /D:/b\r\n");
    }
    std::vector<std::string> Listed(const std::string& block, const char* computer = "PC07") {
        settings_ = block_.Load(block);
        return Names(ListScripts(scripts(), settings_, computer));
    }

    test::StarterBlock block_;
    StarterSettings settings_;
};

TEST(ScriptName, ExtensionWithoutRegardToCase) {
    struct Case {
        const char* file;
        const char* extension;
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

TEST_F(ScriptListTest, ListsByExtensionSortedByNameWithoutRegardToCase) {
    AddScripts({"weekly.SCRIPT", "Daily.script", "archive.Script", "Zeta.script", "notes.txt",
                "Daily.script.bak", ".script"});
    std::filesystem::create_directories(scripts() + "Folder.script");
    settings_ = block_.Load("NOT_SECURE=ALLOW\r\nSCRIPTS_EXTENSIONS=script\r\n");
    std::vector<ScriptEntry> listed = ListScripts(scripts(), settings_, "PC07");
    ASSERT_EQ(Names(listed), (std::vector<std::string>{"archive", "Daily", "weekly", "Zeta"}));
    // Started by the real file name, not one rebuilt from the name.
    EXPECT_EQ(listed[0].FileName, "archive.Script");
    EXPECT_EQ(listed[2].FileName, "weekly.SCRIPT");
}

TEST_F(ScriptListTest, DefaultExtensionIsTxt) {
    AddScripts({"b.TXT", "a.txt", "c.script"});
    EXPECT_EQ(Listed("NOT_SECURE=ALLOW\r\n"), (std::vector<std::string>{"a", "b"}));
}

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
    EXPECT_EQ(Listed(block, "PC08"), (std::vector<std::string>{"Daily", "Weekly"}));
}

TEST_F(ScriptListTest, VisibilityTable) {
    struct Case {
        const char* notSecure;
        const char* allow;  // nullptr: no key
        const char* deny;
        bool visible;
    } cases[] = {
        {"DENY", nullptr, nullptr, false},
        {"ALLOW", nullptr, nullptr, true},
        {"DENY", "PC07;", nullptr, true},
        {"ALLOW", "PC07;", "PC07;", false},  // deny before allow
        {"ALLOW", nullptr, "PC01;PC07;", false},
        // Compared as written, not upper-cased.
        {"DENY", "pc07;", nullptr, false},
        {"ALLOW", nullptr, "pc07;", true},
        // Whole entries.
        {"DENY", "XPC07;PC071;", nullptr, false},
        {"ALLOW", nullptr, "XPC07;PC071;", true},
        {"DENY", "PC07", nullptr, false},
        // A value that begins with PARROR counts as missing, wherever the name is.
        {"DENY", "PARROR;PC07;", nullptr, false},
        {"DENY", "PC07;PARROR;", nullptr, true},
        {"ALLOW", nullptr, "PARROR;PC07;", true},
        {"ALLOW", nullptr, "PC07;PARROR;", false},
        {"DENY", "", nullptr, false},
        {"ALLOW", "", "", true},
    };
    for (const Case& c : cases) {
        std::string block = std::string("NOT_SECURE=") + c.notSecure + "\r\n";
        if (c.allow != nullptr) block += std::string("SC_DAILY_ALLOW=") + c.allow + "\r\n";
        if (c.deny != nullptr) block += std::string("SC_DAILY_DENY=") + c.deny + "\r\n";
        StarterSettings settings = block_.Load(block);
        EXPECT_EQ(IsScriptVisible("Daily", settings, "PC07"), c.visible) << block;
    }
}

TEST_F(ScriptListTest, ScriptKeysComeFromTheUpperCasedName) {
    AddScripts({"daily.script", "Weekly.script"});
    const std::string block =
        "NOT_SECURE=DENY\r\nSCRIPTS_EXTENSIONS=script\r\nSC_DAILY_ALLOW=PC07;\r\n"
        "SC_Weekly_ALLOW=PC07;\r\n";  // key names match without regard to case
    EXPECT_EQ(Listed(block), (std::vector<std::string>{"daily", "Weekly"}));
}

TEST_F(ScriptListTest, MissingFolderGivesAnEmptyList) {
    settings_ = block_.Load("NOT_SECURE=ALLOW\r\n");
    EXPECT_TRUE(ListScripts(block_.dir / "nowhere/", settings_, "PC07").empty());
}

TEST_F(ScriptListTest, AnotherScriptsFolderIsListedForEveryAdmittedComputer) {
    const std::string other = block_.dir / "share/Scripts";
    test::WriteFile(other + "/Daily.script", "x\r\n");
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
        EXPECT_EQ(Names(ListScripts(settings.ScriptsFolder, settings, "PC07")),
                  (std::vector<std::string>{"Daily"}))
            << admission;
    }
}

TEST_F(ScriptListTest, DefaultScriptsFolderIsTheStartersOwn) {
    test::WriteFile(block_.program() + "Own.script", "x\r\n");
    StarterSettings settings = block_.Load("NOT_SECURE=ALLOW\r\nSCRIPTS_EXTENSIONS=script\r\n");
    EXPECT_EQ(Names(ListScripts(settings.ScriptsFolder, settings, "PC07")),
              (std::vector<std::string>{"Own"}));
}

}  // namespace
}  // namespace halvora
