/*
 * Checks which file supplies the site's settings: settings.ini if the folder has one, otherwise
 * the block in Language.ini. LoadLanguage reads both kinds of text into shared state, after which
 * SettingText answers for settings and LangText for texts. SettingsFilePath and
 * SiteSettingsWriteTarget work from the folder alone and need no load. A settings.ini that is
 * present but unreadable makes the load fail instead of falling back.
 */
#include "common/core/site_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/core/language.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;

// A program folder whose Language.ini holds texts and a settings block.
class SiteSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteFile(dir_ / "Language.ini",
                        "[MAIN_FORM]\r\nINFO_1=Ready\r\n[STARTER]\r\nTITLE=Starter\r\n"
                        "; -- SECURITY INFORMATION --\r\n\r\nSHUTDOWN=ALLOW\r\n"
                        "NOT_SECURE=ALLOW\r\nBACKUP_COUNTER=\r\n");
    }
    // Settings are dropped along with the texts, so the next test starts with nothing loaded.
    void TearDown() override { FreeLanguage(); }
    test::TempDir dir_;
};

TEST_F(SiteSettingsTest, WithoutSettingsIniTheBlockOfLanguageIniCounts) {
    EXPECT_EQ(SettingsFilePath(dir_.path()), dir_ / "Language.ini");
    // An empty target means that there is no settings.ini to write; Language.ini is not offered
    // instead.
    EXPECT_EQ(SiteSettingsWriteTarget(dir_.path()), "");
    ASSERT_TRUE(LoadLanguage(dir_.path()));
    EXPECT_EQ(SettingText("SHUTDOWN"), "ALLOW");
    EXPECT_EQ(SettingText("BACKUP_COUNTER"), "");
    EXPECT_EQ(SettingText("SECURE_DENY"), "PARROR: STARTER - SECURE_DENY");
}

TEST_F(SiteSettingsTest, SettingsIniWinsAsAWholeAndTextsStayInLanguageIni) {
    // TITLE stands in both files, to show that LangText keeps to Language.ini even for the section
    // that settings.ini also has.
    test::WriteFile(dir_ / "settings.ini",
                    "[STARTER]\r\n; -- SECURITY INFORMATION --\r\nNOT_SECURE=DENY\r\n"
                    "BACKUP_COUNTER=NONE\r\nTITLE=not a text\r\n");
    EXPECT_EQ(SettingsFilePath(dir_.path() + "/"), dir_ / "settings.ini");
    ASSERT_TRUE(LoadLanguage(dir_.path()));
    EXPECT_EQ(SettingText("NOT_SECURE"), "DENY");
    EXPECT_EQ(SettingText("BACKUP_COUNTER"), "NONE");
    // A key the site file leaves out is missing, not taken from Language.ini:
    // the site's rules are those of one file.
    EXPECT_EQ(SettingText("SHUTDOWN"), "PARROR: STARTER - SHUTDOWN");
    EXPECT_EQ(LangText("STARTER", "TITLE"), "Starter");
    EXPECT_EQ(LangText("MAIN_FORM", "INFO_1"), "Ready");
}

TEST_F(SiteSettingsTest, SettingsIniThroughALinkIsReadAndWrittenWhereItLeads) {
    test::WriteFile(dir_ / "etc/settings.ini", "[STARTER]\r\nSHUTDOWN=DENY\r\n");
    test::WriteFile(dir_ / "program/Language.ini", "[STARTER]\r\nSHUTDOWN=ALLOW\r\n");
    fs::create_symlink(dir_ / "etc/settings.ini", dir_ / "program/settings.ini");
    ASSERT_TRUE(LoadLanguage(dir_ / "program"));
    EXPECT_EQ(SettingText("SHUTDOWN"), "DENY");
    // The target is the file behind the link, not the link's own path in the program folder.
    EXPECT_EQ(SiteSettingsWriteTarget(dir_ / "program"),
              fs::canonical(dir_ / "etc/settings.ini").string());
    // The outer folder holds only the Language.ini from SetUp, so it has no target.
    EXPECT_EQ(SiteSettingsWriteTarget(dir_.path()), "");
}

TEST_F(SiteSettingsTest, SettingsIniThatCannotBeReadStopsTheLoad) {
    // Each of these holds rules nobody can read: the block of Language.ini
    // (here one that admits everybody) must not count in their place.
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
    } cases[] = {
        {"a link that leads nowhere",
         [](const std::string& path) { fs::create_symlink(path + ".gone", path); }},
        {"a folder", [](const std::string& path) { fs::create_directory(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_ / "settings.ini";
        // Clears what the previous case made; a link is removed itself, not followed.
        fs::remove_all(path);
        c.make(path);
        // A link that leads nowhere still counts as present, so the choice cannot rest on a check
        // that follows links.
        EXPECT_EQ(SettingsFilePath(dir_.path()), path);
        EXPECT_FALSE(LoadLanguage(dir_.path()));
        EXPECT_EQ(UnreadableLanguageFile(), path);
        // Language.ini says ALLOW here, so the default text proves that the failed load left none
        // of its settings in force.
        EXPECT_EQ(SettingText("NOT_SECURE"), "PARROR: STARTER - NOT_SECURE");
    }
    // A link that leads nowhere is written where it leads.
    fs::remove_all(dir_ / "settings.ini");
    fs::create_symlink(dir_ / "etc/halvora/settings.ini", dir_ / "settings.ini");
    fs::create_directories(dir_ / "etc/halvora");
    // The folder exists but the file does not yet, so weakly_canonical is needed: canonical would
    // fail on the missing last part.
    EXPECT_EQ(SiteSettingsWriteTarget(dir_.path()),
              fs::weakly_canonical(dir_ / "etc/halvora/settings.ini").string());
}

TEST_F(SiteSettingsTest, MissingLanguageIniIsNamed) {
    // With no settings.ini either, the file named as unreadable is Language.ini.
    fs::remove(dir_ / "Language.ini");
    EXPECT_FALSE(LoadLanguage(dir_.path()));
    EXPECT_EQ(UnreadableLanguageFile(), dir_ / "Language.ini");
}

}  // namespace
}  // namespace halvora
