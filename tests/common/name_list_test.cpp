#include "common/core/name_list.h"

#include <gtest/gtest.h>

namespace halvora {
namespace {

TEST(NameList, MembershipAsAdministratorsWriteLists) {
    struct Case {
        const char* list;
        const char* name;
        bool listed;
    } cases[] = {
        // Whole entries only.
        {"PC11;PC1;", "PC1", true},
        {"PC1;", "PC1", true},
        {"XPC1;", "PC1", false},
        {"PC11;", "PC1", false},
        {"PC1X;XPC1", "PC1", false},
        // The last entry counts with or without its ";".
        {"PC1", "PC1", true},
        {"PC08;PC07", "PC07", true},
        // Blanks around entries do not count; blanks inside an entry do.
        {"PC07 ; PC08;", "PC07", true},
        {"PC07 ; PC08;", "PC08", true},
        {" \tPC07\t ;", "PC07", true},
        {"PC 07;", "PC07", false},
        // Letter case does not count, on either side.
        {"pc07;", "PC07", true},
        {"Pc07;", "pC07", true},
        // Empty entries name nobody, not even an empty name.
        {"", "PC1", false},
        {";;", "PC1", false},
        {"; ;PC1;;", "PC1", true},
        {"PC1;", "", false},
        {";", " ", false},
        // A missing key's default text names no computer.
        {"PARROR: STARTER - SECURE_ALLOW", "PC1", false},
        {"PARROR: STARTER - SECURE_ALLOW", "PARROR", false},
        // Letters beyond a-z compare without regard to case too, in UTF-8
        // and in Windows-1252, and across the two (a file saved by a Windows
        // editor, a name from a Linux host).
        {"PC07\xC3\x89;", "pc07\xC3\xA9", true},  // PC07É / pc07é
        {"\xC4PC;", "\xE4pc", true},              // Windows-1252 Ä / ä
        {"PC07\xC9;", "pc07\xC3\xA9", true},      // 1252 É / UTF-8 é
        {"\xC5\xA0KODA;", "\xC5\xA1koda", true},  // Škoda, š
        {"\x8AKODA;", "\xC5\xA1koda", true},      // 1252 Š / UTF-8 š
        {"\xCE\xA0\xCE\x91"
         "3;",
         "\xCF\x80\xCE\xB1"
         "3",
         true},  // Greek ΠΑ3 / πα3
        {"PC07\xC3\x89;", "PC07E", false},
        {"PC07\xC3\xA0;", "PC07", false},  // à ends in the byte of a no-break space
        // No-break spaces around an entry do not count, and double quotes
        // are never part of a computer name.
        {"PC07\xC2\xA0;", "PC07", true},
        {"\xC2\xA0PC07\xC2\xA0;PC08", "PC07", true},
        {"PC07\xA0;", "PC07", true},          // Windows-1252 no-break space
        {"PC07\xE2\x80\xAF;", "PC07", true},  // narrow no-break space
        {"\"PC07\";", "PC07", true},
        {"\"PC07;PC08\"", "PC08", true},
        {"\"\";", "PC07", false},
        {"PC\xC2\xA0"
         "07;",
         "PC07", false},  // inside a name it is a character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOnNameList(c.list, c.name), c.listed)
            << '"' << c.list << "\" / \"" << c.name << '"';
    }
}

TEST(NameList, EntriesAreNormalisedInOrder) {
    EXPECT_EQ(NameListEntries(" pc01 ;PC02;; Pc03"),
              (std::vector<std::string>{"PC01", "PC02", "PC03"}));
    EXPECT_TRUE(NameListEntries("").empty());
    EXPECT_TRUE(NameListEntries(" ; ;").empty());
}

}  // namespace
}  // namespace halvora
