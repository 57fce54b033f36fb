// The logon launcher wizard's texts are all delivered.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/administrator/admin_test_support.h"
#include "tests/administrator/window_text_keys.h"

namespace halvora::admin {
namespace {

using ::testing::IsEmpty;

TEST(NetlogonTexts, EveryKeyIsInTheDeliveredLanguageFile) {
    EXPECT_THAT(test::KeysMissingFromDelivered(test::NetlogonKeys()), IsEmpty());
}

TEST(WizardFrameTexts, NameTheCaptionButtonsAndEveryStepHeader) {
    // Five keys carry the form's prefix, six WIZARD_ keys are shared by name, and then each step
    // adds two labels, so two steps give four. FORM_9 is only a prefix here: the names are
    // compared, not looked up in the language file.
    EXPECT_THAT(test::WizardFrameKeys("FORM_9", 2),
                ::testing::ElementsAre(
                    "FORM_9_TITLE", "FORM_9_BUTTON_1", "FORM_9_BUTTON_2", "FORM_9_BUTTON_DONE",
                    "FORM_9_BUTTON_CANCEL", "WIZARD_ASK_CLOSE", "WIZARD_RELATIVE_NOTE",
                    "WIZARD_WRITTEN", "WIZARD_NOT_WRITTEN", "WIZARD_REASON_UNKNOWN",
                    "WIZARD_FAILED_TITLE", "FORM_9_LABEL_1_STEP_1", "FORM_9_LABEL_2_STEP_1",
                    "FORM_9_LABEL_1_STEP_2", "FORM_9_LABEL_2_STEP_2"));
}

}  // namespace
}  // namespace halvora::admin
