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
        // A name made of other bytes is compared byte by byte.
        {"\xC4PC;", "\xC4pc", true},
        {"\xE4PC;", "\xC4PC", false},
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
