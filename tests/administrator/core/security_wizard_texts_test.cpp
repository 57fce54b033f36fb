// The security wizard's texts are all delivered.

#include "administrator/core/security_wizard_texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/core/ascii.h"
#include "tests/administrator/admin_test_support.h"
#include "tests/administrator/window_text_keys.h"

namespace halvora::admin {
namespace {

using ::testing::IsEmpty;

TEST(SecurityWizardTexts, EveryKeyIsDelivered) {
    EXPECT_THAT(test::KeysMissingFromDelivered(test::SecurityWizardKeys()), IsEmpty());
}

TEST(SecurityWizardTexts, DeliveredTemplateHasItsMarkerInSectionStarter) {
    // The delivered Language.ini is the wizard's default template: a text
    // holding the marker anywhere before [STARTER] would cut the file there.
    std::string ini = UpperCase(test::DeliveredLanguageIni());
    size_t starter = ini.find("[STARTER]");
    size_t marker = ini.find("-- SECURITY INFORMATION --");
    ASSERT_NE(starter, std::string::npos);
    EXPECT_GT(marker, starter);
    EXPECT_EQ(ini.find("\n[", starter + 1), std::string::npos) << "a section after [STARTER]";
}

}  // namespace
}  // namespace halvora::admin
