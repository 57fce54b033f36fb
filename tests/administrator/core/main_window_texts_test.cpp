// The main window's texts: every key it reads is delivered, and the helpers
// it shares with the wizards.

#include "administrator/core/main_window_texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "administrator/core/admin_texts.h"
#include "tests/administrator/admin_test_support.h"
#include "tests/administrator/window_text_keys.h"
#include "tests/support/temp_dir.h"

namespace halvora::admin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The helper hands back the absent keys rather than a yes or no, so a failure prints their names.
TEST(MainWindowTexts, EveryKeyIsInTheDeliveredLanguageFile) {
    EXPECT_THAT(test::KeysMissingFromDelivered(test::MainWindowKeys()), IsEmpty());
}

TEST(MainWindowTexts, HintKeysAreTheButtonKeys) {
    // The hint key is checked twice, once for its exact form (button 3 gives BUTTON_3) and once
    // for being delivered.
    for (int button = 1; button <= 5; ++button) {
        std::string key = ButtonHintKey(button);
        EXPECT_EQ(key, "BUTTON_" + std::to_string(button));
        EXPECT_THAT(test::KeysMissingFromDelivered({key}), IsEmpty());
    }
}

TEST(AdminTexts, MissingKeysAreFoundInTheAdministratorSectionOnly) {
    // The wanted section stands in lower case and so does its title key, yet TITLE must be found
    // there. EMPTY has nothing after the equals sign and counts as missing, while the quoted blank
    // of QUOTED counts as a text.
    const std::string ini =
        "[STARTER]\r\nTITLE=Starter\r\nONLY_STARTER=x\r\n"
        "[administrator]\r\ntitle=Admin\r\nEMPTY=\r\nQUOTED=\" \"\r\n";
    // ElementsAre compares the order too, so the missing keys must come back in the order they
    // were asked for.
    EXPECT_THAT(test::KeysMissingFrom(ini, {"TITLE", "ONLY_STARTER", "EMPTY", "QUOTED", "NONE"}),
                ElementsAre("ONLY_STARTER", "EMPTY", "NONE"));
}

// The window tests' language file: what a window reads beyond its list is
// missing, the rest of the delivered texts stay.
TEST(AdminTexts, AFileOfListedTextsOnlyLacksEveryOtherKeyOfTheSection) {
    halvora::test::TempDir folder;
    // One key is given in lower case on purpose: button_2 must keep BUTTON_2 in the file.
    ASSERT_TRUE(test::LoadListedTextsOnly({"TITLE", "button_2"}, folder.path()));
    const std::string delivered = test::DeliveredLanguageIni();
    EXPECT_THAT(test::KeysMissingFrom(test::DeliveredWithListedTextsOnly({"TITLE", "button_2"}),
                                      {"TITLE", "BUTTON_2", "BUTTON_1", "BUTTON_1_A"}),
                ElementsAre("BUTTON_1", "BUTTON_1_A"));
    EXPECT_EQ(AdminText("TITLE"), *IniFile::Parse(delivered).Value(kAdminSection, "TITLE"));
    EXPECT_EQ(AdminText("BUTTON_2"), *IniFile::Parse(delivered).Value(kAdminSection, "BUTTON_2"));
    // A missing key does not give an empty text but one that starts with PARROR; rfind with
    // position 0 tests just the start.
    EXPECT_EQ(AdminText("BUTTON_1").rfind("PARROR", 0), 0u) << AdminText("BUTTON_1");
    EXPECT_EQ(LangText("MAIN_FORM", "INFO_1"),
              *IniFile::Parse(delivered).Value("MAIN_FORM", "INFO_1"));
    // AdminText and LangText take no language argument, so the loaded texts are shared state and
    // are released only after the last read.
    FreeLanguage();
}

TEST(AdminTexts, HelpPagePathAddsOneSeparator) {
    struct Case {
        std::string folder;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{
             {"/opt/halvora/", "/opt/halvora/HELP/index.htm"},
             {"/opt/halvora", "/opt/halvora/HELP/index.htm"},
             {"/", "/HELP/index.htm"},
         }) {
        // The folder "/" is the edge case: it already is a separator, so the result must not start
        // with two.
        EXPECT_EQ(HelpPagePath(c.folder, "index.htm"), c.expected) << c.folder;
    }
}

}  // namespace
}  // namespace halvora::admin
