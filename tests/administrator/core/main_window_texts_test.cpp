// The main window's texts: every key it reads is delivered, and the helpers
// it shares with the wizards.

#include "administrator/core/main_window_texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "administrator/core/admin_texts.h"
#include "tests/administrator/admin_test_support.h"

namespace halvora::admin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(MainWindowTexts, EveryKeyIsInTheDeliveredLanguageFile) {
    EXPECT_THAT(test::KeysMissingFromDelivered(MainWindowKeys()), IsEmpty());
}

TEST(MainWindowTexts, HintKeysAreTheButtonKeys) {
    for (int button = 1; button <= 5; ++button) {
        std::string key = ButtonHintKey(button);
        EXPECT_EQ(key, "BUTTON_" + std::to_string(button));
        EXPECT_THAT(test::KeysMissingFromDelivered({key}), IsEmpty());
    }
}

TEST(AdminTexts, MissingKeysAreFoundInTheAdministratorSectionOnly) {
    const std::string ini =
        "[STARTER]\r\nTITLE=Starter\r\nONLY_STARTER=x\r\n"
        "[administrator]\r\ntitle=Admin\r\nEMPTY=\r\nQUOTED=\" \"\r\n";
    EXPECT_THAT(KeysMissingFrom(ini, {"TITLE", "ONLY_STARTER", "EMPTY", "QUOTED", "NONE"}),
                ElementsAre("ONLY_STARTER", "EMPTY", "NONE"));
}

TEST(AdminTexts, LookupsAreNoted) {
    ForgetKeysLookedUp();
    AdminText("TITLE");
    AdminText("BUTTON_2");
    AdminText("TITLE");
    EXPECT_THAT(KeysLookedUp(), ElementsAre("BUTTON_2", "TITLE"));
    ForgetKeysLookedUp();
    EXPECT_THAT(KeysLookedUp(), IsEmpty());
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
        EXPECT_EQ(HelpPagePath(c.folder, "index.htm"), c.expected) << c.folder;
    }
}

}  // namespace
}  // namespace halvora::admin
