/*
 * Runs settings blocks through IsAdmitted and compares the answer for one computer name.
 * StarterBlock writes each row's text into a temporary Language.ini and loads it, so a row tests
 * the reading of the settings as well as the decision. The rows fix the precedence: a deny entry
 * beats everything, an allow entry admits despite NOT_SECURE=DENY, and with neither list set only
 * the value ALLOW admits.
 */
#include "starter/core/admission.h"

#include <gtest/gtest.h>

#include "tests/starter/starter_block.h"

namespace halvora {
namespace {

TEST(Admission, Table) {
    // Example of a row: "PC 07;;" on the deny list keeps its inner blank and so does not equal
    // PC07; no other rule denies, and NOT_SECURE=ALLOW admits.
    struct Case {
        const char* block;
        const char* computer;
        bool admitted;
    } cases[] = {
        // The deny list is tested first, whatever else admits.
        {"NOT_SECURE=ALLOW\r\nSECURE_ALLOW=PC07;\r\nSECURE_DENY=PC07;\r\n", "PC07", false},
        {"NOT_SECURE=ALLOW\r\nSECURE_DENY=PC01;PC07;\r\n", "PC07", false},
        {"NOT_SECURE=ALLOW\r\nSECURE_DENY=pc07;\r\n", "PC07", false},  // lists are upper-cased
        {"NOT_SECURE=DENY\r\nSECURE_ALLOW=\r\nSECURE_DENY=\r\n", "PC07", false},
        {"NOT_SECURE=DENY\r\nSECURE_ALLOW=PC08;\r\n", "PC07", false},
        {"NOT_SECURE=DENY\r\nSECURE_ALLOW=PC01;PC07;\r\n", "PC07", true},
        {"NOT_SECURE=DENY\r\nSECURE_ALLOW=pc07;\r\n", "PC07", true},
        {"SECURE_ALLOW=PC07;\r\n", "PC07", true},
        {"NOT_SECURE=allow\r\n", "PC07", true},
        {"NOT_SECURE=YES\r\n", "PC07", false},
        // Entries are compared whole.
        {"NOT_SECURE=DENY\r\nSECURE_ALLOW=PC11;PC1;\r\n", "PC1", true},
        {"NOT_SECURE=DENY\r\nSECURE_ALLOW=XPC1;PC11;\r\n", "PC1", false},
        {"NOT_SECURE=DENY\r\nSECURE_ALLOW=PC11;PC1X;PC\r\n", "PC1", false},
        // Lists as administrators write them by hand: the last entry counts
        // without its ";", blanks around entries and letter case do not count.
        {"NOT_SECURE=ALLOW\r\nSECURE_DENY=PC08;PC07\r\n", "PC07", false},
        {"NOT_SECURE=ALLOW\r\nSECURE_DENY=PC07 ; PC08;\r\n", "PC07", false},
        {"NOT_SECURE=ALLOW\r\nSECURE_DENY=PC07 ; PC08;\r\n", "PC08", false},
        {"NOT_SECURE=ALLOW\r\nSECURE_DENY=pc08;\tpc07\r\n", "PC07", false},
        {"NOT_SECURE=ALLOW\r\nSECURE_DENY=PC07;\r\n", "pc07", false},
        {"NOT_SECURE=ALLOW\r\nSECURE_ALLOW=PC07;\r\nSECURE_DENY= PC07\r\n", "PC07", false},
        {"NOT_SECURE=DENY\r\nSECURE_ALLOW=PC1\r\n", "PC1", true},
        {"NOT_SECURE=DENY\r\nSECURE_ALLOW=PC08 ; pc07\r\n", "PC07", true},
        {"NOT_SECURE=ALLOW\r\nSECURE_DENY=PC 07;;\r\n", "PC07", true},
        {"NOT_SECURE=ALLOW\r\nSECURE_DENY=XPC1;PC11;\r\n", "PC1", true},
        {"NOT_SECURE=ALLOW\r\nSECURE_DENY=PC11;PC1;\r\n", "PC1", false},
        {"", "PC07", false},
        {"NOT_SECURE=DENY\r\nSECURE_ALLOW=ERROR_TAMSEL;\r\n", "ERROR_TAMSEL", true},
    };
    for (const Case& c : cases) {
        // A new block for each row: its destructor frees the loaded language, so no row is judged
        // by the settings of the row before. Load keeps its default name PC07; the name under test
        // goes to IsAdmitted alone.
        test::StarterBlock block;
        EXPECT_EQ(IsAdmitted(block.Load(c.block), c.computer), c.admitted)
            << c.computer << " with\n"
            << c.block;
    }
}

}  // namespace
}  // namespace halvora
