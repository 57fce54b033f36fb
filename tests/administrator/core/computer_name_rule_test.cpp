/*
 * Checks the rule for computer names at three levels: one name, a field of names separated by
 * semicolons, and the settings that carry such lists. The single-name table fixes which kind of
 * problem each spelling gives and what detail goes with it. The later tests show that the same
 * problems surface when the name sits inside a longer list or a script's deny list.
 */
#include "administrator/core/computer_name_rule.h"

#include <gtest/gtest.h>

#include "administrator/core/settings_block.h"

namespace halvora {
namespace {

using Kind = ComputerNameProblemKind;

TEST(ComputerNameRule, OnlyNamesAComputerCanHave) {
    struct Case {
        const char* name;
        std::optional<Kind> kind;
        const char* detail;  // the character shown, or the hint
    } cases[] = {
        {"PC07", std::nullopt, ""},
        {"pc-07_x", std::nullopt, ""},
        {"B\xC3\x9CRO-\xC3\x89", std::nullopt, ""},  // BÜRO-É: letters of any alphabet
        {"ABCDEFGHIJKLMNO", std::nullopt, ""},       // 15 characters
        {"\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89"
         "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89",
         std::nullopt, ""},  // 15 characters in 30 bytes
        {"ABCDEFGHIJKLMNOP", Kind::TooLong, ""},
        {"pc07.office.lan", Kind::NetworkName, "PC07"},
        {"PC07.OFFICE.LAN", Kind::NetworkName, "PC07"},
        {"pc07.", Kind::NetworkName, "PC07"},
        {".PC07", Kind::ForbiddenCharacter, "\".\""},
        {"\"PC07\"", Kind::ForbiddenCharacter, "\"\"\""},
        {"PC07\xC2\xA0", Kind::ForbiddenCharacter, "U+00A0"},
        {"PC07\xE2\x80\xAF", Kind::ForbiddenCharacter, "U+202F"},
        {"PC 07", Kind::ForbiddenCharacter, "U+0020"},
        {"PC\t07", Kind::ForbiddenCharacter, "U+0009"},
        {"PC\x7F", Kind::ForbiddenCharacter, "U+007F"},
        {"PC\xC2\x85", Kind::ForbiddenCharacter, "U+0085"},
        {"PC07\xA0", Kind::ForbiddenCharacter, "U+00A0"},  // Windows-1252 no-break space
        {"A\\B", Kind::ForbiddenCharacter, "\"\\\""},
        {"A/B", Kind::ForbiddenCharacter, "\"/\""},
        {"A:B", Kind::ForbiddenCharacter, "\":\""},
        {"A*", Kind::ForbiddenCharacter, "\"*\""},
        {"A?", Kind::ForbiddenCharacter, "\"?\""},
        {"<A>", Kind::ForbiddenCharacter, "\"<\""},
        {"A|B", Kind::ForbiddenCharacter, "\"|\""},
        {"A;B", Kind::ForbiddenCharacter, "\";\""},
        {"A=B", Kind::ForbiddenCharacter, "\"=\""},
    };
    for (const Case& c : cases) {
        std::optional<ComputerNameProblem> problem = CheckComputerName(c.name);
        // Stops the test on a mismatch, because the lines below dereference both optionals; a name
        // that has no problem ends its round at the continue.
        ASSERT_EQ(problem.has_value(), c.kind.has_value()) << c.name;
        if (!problem) continue;
        EXPECT_EQ(problem->Kind, *c.kind) << c.name;
        // The name comes back as typed, while the hint is changed: "pc07.office.lan" keeps its
        // small letters here and gives the hint "PC07".
        EXPECT_EQ(problem->Name, c.name);
        EXPECT_EQ(c.kind == Kind::NetworkName ? problem->Hint : problem->Character, c.detail)
            << c.name;
    }
}

// Blanks around an entry and empty entries between or after semicolons are no problem, so "PC01;
// pc02 ;;PC03;" passes.
TEST(ComputerNameRule, AFieldIsCheckedEntryByEntry) {
    EXPECT_FALSE(CheckComputerNameField(""));
    EXPECT_FALSE(CheckComputerNameField("PC01; pc02 ;;PC03;"));
    // Two entries are bad here, the dotted name and "PC1 2"; the first one in the field is
    // reported.
    std::optional<ComputerNameProblem> dns = CheckComputerNameField("PC01;pc07.office.lan;PC1 2");
    ASSERT_TRUE(dns);
    EXPECT_EQ(dns->Name, "pc07.office.lan");
    // Unlike the plain blanks around pc02 above, a no-break space at the end of an entry is not
    // trimmed away but reported.
    std::optional<ComputerNameProblem> nbsp = CheckComputerNameField("PC01;PC07\xC2\xA0;");
    ASSERT_TRUE(nbsp);
    EXPECT_EQ(nbsp->Character, "U+00A0");
}

TEST(ComputerNameRule, TheWriterRefusesListsThatNameNoComputer) {
    for (const char* list : {"\"PC07\";", "PC07.OFFICE.LAN;", "PC07\xC2\xA0;"}) {
        SecurityChoices perScript;
        TScriptSecurity daily;
        daily.ScriptName = "Daily";
        daily.DenyList = list;
        perScript.Scripts = {daily};
        std::optional<BlockProblem> problem = CheckSettingsBlock(perScript);
        ASSERT_TRUE(problem) << list;
        EXPECT_EQ(problem->Kind, BlockProblemKind::NotAComputerName);
        EXPECT_EQ(problem->Key, "SC_DAILY_DENY");
    }
    // A refused name leaves nothing in the list, and " pc07 " is stored trimmed and in capitals,
    // so the list reads "PC07;" and the block check finds no problem.
    SecurityChoices global;
    EXPECT_EQ(global.Workstations.Add("pc07.office.lan", true), WorkstationAddResult::Refused);
    EXPECT_EQ(global.Workstations.Add(" pc07 ", true), WorkstationAddResult::Added);
    EXPECT_EQ(global.Workstations.DenyList(), "PC07;");
    EXPECT_FALSE(CheckSettingsBlock(global));
}

}  // namespace
}  // namespace halvora
