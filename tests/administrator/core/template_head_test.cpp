// Where the security wizard's block goes in a template, and which lines of
// the template could take its place.

#include "administrator/core/template_head.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "administrator/core/settings_file_writer.h"
#include "common/core/ini_file.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

using Lines = std::vector<std::string>;

// Checks ReadTemplateHead, which returns a template's lines up to and including the marker line
// and turns settings found above it into comments. The marker counts only inside the first
// [STARTER] section, on a line that is neither a key line nor a section header; blanks and case do
// not matter. The first two tests pass the template as text, and the last one goes through
// WriteSettingsFile and IniFile to show that the values of the new block are the ones read back.
TEST(TemplateHead, TheMarkerIsALineOfItsOwnInTheStarterSection) {
    struct Case {
        const char* name;
        const char* content;
        Lines head;  // empty: no marker
    } cases[] = {
        {"a text that quotes the marker is no marker",
         "[ADMINISTRATOR]\r\nFORM_3_LB_3_STEP_1=\"; -- Security Information --\"\r\n"
         "[STARTER]\r\nTITLE=x\r\n; -- SECURITY INFORMATION --\r\nOLD=1\r\n",
         {"[ADMINISTRATOR]", "FORM_3_LB_3_STEP_1=\"; -- Security Information --\"", "[STARTER]",
          "TITLE=x", "; -- SECURITY INFORMATION --"}},
        {"a quoting key line inside STARTER is no marker either",
         "[STARTER]\r\nHELP=see -- Security Information --\r\n  ;  -- security information --  "
         "\r\n",
         {"[STARTER]", "HELP=see -- Security Information --", "  ;  -- security information --  "}},
        {"a marker line in another section is copied as any line",
         "[MAIN_FORM]\r\n; -- SECURITY INFORMATION --\r\nA=1\r\n[STARTER]\r\n"
         "; -- SECURITY INFORMATION --\r\n",
         {"[MAIN_FORM]", "; -- SECURITY INFORMATION --", "A=1", "[STARTER]",
          "; -- SECURITY INFORMATION --"}},
        {"a section header holding the text is no marker",
         "[STARTER]\r\n[-- SECURITY INFORMATION --]\r\n",
         {}},
        {"only quoted", "[STARTER]\r\nT=\"-- SECURITY INFORMATION --\"\r\n", {}},
        {"a marker in a second STARTER section only",
         "[STARTER]\r\nT=1\r\n[A]\r\n[STARTER]\r\n"
         "; -- SECURITY INFORMATION --\r\n",
         {}},
    };
    // An empty expected head stands for two things: MarkerFound is false, and no lines are
    // returned although the template has some.
    for (const Case& c : cases) {
        TemplateHeadResult head = ReadTemplateHead(c.content);
        EXPECT_EQ(head.MarkerFound, !c.head.empty()) << c.name;
        EXPECT_EQ(head.Lines, c.head) << c.name;
    }
}

TEST(TemplateHead, SettingsAboveTheMarkerAreCommentedOutAndReported) {
    const char* content =
        "[MAIN_FORM]\r\nSECURE_DENY=elsewhere\r\n"  // another section: read by nobody as a setting
        "[STARTER]\r\nTITLE=Starter\r\n  secure_deny =\r\nNOT_SECURE=ALLOW\r\n"
        "SC_DAILY_DENY=\r\n; SECURE_ALLOW=already a comment\r\nBACKUP_COUNTER=x\r\n"
        "SC_DAILY_TEXT=not a setting\r\n; -- SECURITY INFORMATION --\r\nSECURE_DENY=old\r\n";
    TemplateHeadResult head = ReadTemplateHead(content);
    ASSERT_TRUE(head.MarkerFound);
    // A semicolon and a blank are put before each setting and the rest is kept, so the two leading
    // blanks of secure_deny become three. Existing comments stay as they are, and so does
    // SC_DAILY_TEXT, whose ending is not that of a script setting.
    EXPECT_EQ(head.Lines,
              (Lines{"[MAIN_FORM]", "SECURE_DENY=elsewhere", "[STARTER]", "TITLE=Starter",
                     ";   secure_deny =", "; NOT_SECURE=ALLOW",
                     "; SC_DAILY_DENY=", "; SECURE_ALLOW=already a comment", "; BACKUP_COUNTER=x",
                     "SC_DAILY_TEXT=not a setting", "; -- SECURITY INFORMATION --"}));
    // The numbers are places in the whole template counted from 1, other sections included:
    // [STARTER] is 3, TITLE is 4 and secure_deny is 5. Place 8 is missing because it was a comment
    // already. Keys are reported trimmed and in upper case.
    EXPECT_EQ(
        head.CommentedOut,
        (std::vector<CommentedOutKey>{
            {5, "SECURE_DENY"}, {6, "NOT_SECURE"}, {7, "SC_DAILY_DENY"}, {9, "BACKUP_COUNTER"}}));
}

TEST(TemplateHead, TheWrittenBlockIsWhatTheReadersGet) {
    test::TempDir dir;
    // The same three keys stand above the marker with other values than the block will give them.
    // Left active, each would occur twice in the section, with the template's line first.
    test::WriteFile(dir / "tpl.ini",
                    "[STARTER]\r\nSECURE_DENY=\r\nNOT_SECURE=ALLOW\r\nSC_DAILY_DENY=\r\n"
                    "; -- SECURITY INFORMATION --\r\n");
    SecurityChoices choices;
    choices.NotSecureAllowed = false;
    ASSERT_EQ(choices.Workstations.Add("PC07", true), WorkstationAddResult::Added);
    TScriptSecurity daily;
    daily.ScriptName = "Daily";
    // Assigned directly and not through NameListFromField, so the closing semicolon has to be
    // typed here.
    daily.DenyList = "PC08;";
    choices.Scripts = {daily};
    SettingsFileOutcome outcome = WriteSettingsFile(dir / "tpl.ini", dir / "out.ini", choices);
    ASSERT_TRUE(outcome.ok());
    // One for each of the three template settings; the caller learns through the outcome that they
    // were turned into comments.
    EXPECT_EQ(outcome.CommentedOut.size(), 3u);
    std::optional<IniFile> ini = IniFile::Load(dir / "out.ini");
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->Value("STARTER", "SECURE_DENY"), "PC07;");
    EXPECT_EQ(ini->Value("STARTER", "NOT_SECURE"), "DENY");
    EXPECT_EQ(ini->Value("STARTER", "SC_DAILY_DENY"), "PC08;");
}

}  // namespace
}  // namespace halvora
