/*
 * Checks the search for access rules in the [STARTER] section that cannot be read for sure: a key
 * or section given twice, a value past the length limit, a file that cannot be read. A table of
 * blocks is put behind one fixed head, so the expected line numbers count through both. The
 * remaining tests cover which key names are access rules, which places in the text do not count,
 * and the sentence that describes a problem.
 */
#include "common/core/access_rules_check.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

constexpr const char* kHead =
    "[MAIN_FORM]\r\nINFO_1=x\r\n[STARTER]\r\nTITLE=Starter\r\n; -- SECURITY INFORMATION --\r\n";

TEST(AccessRulesCheck, KnowsWhichKeysAreAccessRules) {
    for (const char* key : {"SHUTDOWN", "not_secure", " SECURE_ALLOW ", "SECURE_DENY",
                            "SCRIPTS_PATH", "SCRIPTS_EXTENSIONS", "RUNTIME_PATH", "SC_DAILY_DENY",
                            "sc_daily_allow", "SC_X_SHUTDOWN", "SC_A_B_ALLOW"}) {
        EXPECT_TRUE(IsAccessRuleKey(key)) << key;
    }
    // SC_DENY and SC__ALLOW have no script name between the prefix and the ending, so they are not
    // rules.
    for (const char* key : {"TITLE", "BACKUP_COUNTER", "CLOSE_ERRORS_DIALOG", "BACKUP_FLAG_STOP",
                            "SC__ALLOW", "SC_DENY", "SECURE_DENY2", "XSC_A_DENY"}) {
        EXPECT_FALSE(IsAccessRuleKey(key)) << key;
    }
}

TEST(AccessRulesCheck, BlocksThatCannotBeReadForSure) {
    // One character past the limit. In the quoted case substr(1) leaves 2047 characters and the
    // quotes do not count, so that list passes although its raw text is 2049 long.
    const std::string longList(2048, 'P');
    struct Case {
        const char* name;
        std::string block;
        std::optional<AccessRuleProblemKind> kind;
        std::string key;
        size_t firstLine, line;
    } cases[] = {
        {"the wizard's block", "SECURE_ALLOW=PC08;\r\nSECURE_DENY=PC07;\r\nSC_DAILY_DENY=\r\n",
         std::nullopt, "", 0, 0},
        {"deny list twice", "SECURE_DENY=\r\nSECURE_DENY=PC07;\r\n",
         AccessRuleProblemKind::KeyTwice, "SECURE_DENY", 6, 7},
        {"twice in other case and blanks", "secure_deny=\r\n  Secure_Deny =PC07;\r\n",
         AccessRuleProblemKind::KeyTwice, "SECURE_DENY", 6, 7},
        {"a script's rule twice", "SC_DAILY_DENY=PC07;\r\n\r\nsc_daily_deny=\r\n",
         AccessRuleProblemKind::KeyTwice, "SC_DAILY_DENY", 6, 8},
        {"NOT_SECURE twice", "NOT_SECURE=DENY\nNOT_SECURE=ALLOW\n", AccessRuleProblemKind::KeyTwice,
         "NOT_SECURE", 6, 7},
        {"second section", "SECURE_DENY=PC07;\r\n[starter]\r\nSECURE_DENY=\r\n",
         AccessRuleProblemKind::SectionTwice, "STARTER", 3, 7},
        {"second empty section", "[ STARTER ]\r\n", AccessRuleProblemKind::SectionTwice, "STARTER",
         3, 6},
        {"deny list past the limit", "SECURE_DENY=" + longList + "\r\n",
         AccessRuleProblemKind::ValueTooLong, "SECURE_DENY", 6, 6},
        {"quoted list at the limit", "SECURE_DENY=\"" + longList.substr(1) + "\"\r\n", std::nullopt,
         "", 0, 0},
        // Not access rules, or not read: the ordinary reader's rules hold.
        {"runtime key twice", "BACKUP_COUNTER=a\r\nBACKUP_COUNTER=b\r\n", std::nullopt, "", 0, 0},
        {"commented line", "SECURE_DENY=PC07;\r\n; SECURE_DENY=\r\n", std::nullopt, "", 0, 0},
        {"other section", "SECURE_DENY=PC07;\r\n[OTHER]\r\nSECURE_DENY=\r\n", std::nullopt, "", 0,
         0},
    };
    for (const Case& c : cases) {
        std::optional<AccessRuleProblem> problem = FindAccessRuleProblem(kHead + c.block);
        // Fatal, so that *c.kind is read only when a problem was both found and expected.
        ASSERT_EQ(problem.has_value(), c.kind.has_value()) << c.name;
        if (!problem) continue;
        EXPECT_EQ(problem->Kind, *c.kind) << c.name;
        EXPECT_EQ(problem->Key, c.key) << c.name;
        EXPECT_EQ(problem->FirstLine, c.firstLine) << c.name;
        EXPECT_EQ(problem->Line, c.line) << c.name;
    }
}

TEST(AccessRulesCheck, AKeyAboveTheSectionOrInAnotherCountsNot) {
    EXPECT_FALSE(FindAccessRuleProblem("SECURE_DENY=a\n[STARTER]\nSECURE_DENY=b\n"));
    EXPECT_FALSE(FindAccessRuleProblem("[A]\nSECURE_DENY=a\n[STARTER]\nSECURE_DENY=b\n"));
}

TEST(AccessRulesCheck, AFileThatCannotBeReadIsAProblemAndTheLineSaysWhere) {
    test::TempDir dir;
    std::optional<AccessRuleProblem> missing =
        FindAccessRuleProblemInFile(dir.path() + "/Language.ini");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->Kind, AccessRuleProblemKind::FileUnreadable);

    // The two line numbers differ, so the text must name both places.
    AccessRuleProblem twice{AccessRuleProblemKind::KeyTwice, "SECURE_DENY", 12, 40, 0};
    std::string line = DescribeAccessRuleProblem(twice, "/opt/h/Language.ini");
    for (const char* part : {"SECURE_DENY", "12", "40", "/opt/h/Language.ini", "no backup"}) {
        EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
    }
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace halvora
