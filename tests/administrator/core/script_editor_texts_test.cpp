// The script editor's texts and the cells of its job list.

#include "administrator/core/script_editor_texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/core/language.h"
#include "tests/administrator/admin_test_support.h"
#include "tests/administrator/window_text_keys.h"
#include "tests/support/process.h"

namespace halvora::admin {
namespace {

using ::testing::IsEmpty;

TEST(ScriptEditorTexts, EveryKeyIsInTheDeliveredLanguageFile) {
    EXPECT_THAT(test::KeysMissingFromDelivered(test::ScriptEditorKeys()), IsEmpty());
}

TEST(ScriptEditorTexts, CellsShowTheLoadedTexts) {
    // The language must be loaded first: the expected cell for an unset copy flag and the default
    // extensions below are read from it through AdminText.
    ASSERT_TRUE(LoadLanguage(halvora::test::SourceDir() + "/data"));
    // Invented texts, unlike the delivered ones, show that the cells are built from what the
    // caller passes in.
    EditorTexts texts{"yes!", "everything", "all but ", "only "};
    const std::string uncheck = AdminText("FORM_1_UNCHECK");
    struct Case {
        ScriptJob job;
        std::string copyCell;
        std::string filterCell;
    };
    // The first job keeps the list "doc" although all files are chosen, and its filter cell must
    // not show it. The others join note and list: "all but " and "tmp" give "all but tmp", and
    // with no extensions the note stands alone.
    const Case cases[] = {
        {{"/a", "/b", true, false, "/l", FilterChoice::AllFiles, "doc"}, "yes!", "everything"},
        {{"/a", "/b", false, true, "", FilterChoice::SkipListed, "tmp"}, uncheck, "all but tmp"},
        {{"/a", "/b", false, false, "", FilterChoice::OnlyListed, ""}, uncheck, "only "},
    };
    for (const Case& c : cases) {
        JobCells cells = CellsOf(c.job, texts);
        EXPECT_EQ(cells.Source, c.job.Source);
        EXPECT_EQ(cells.Destination, c.job.Destination);
        EXPECT_EQ(cells.LogFile, c.job.LogFile);
        EXPECT_EQ(cells.CopyAlways, c.copyCell);
        EXPECT_EQ(cells.Filter, c.filterCell);
    }
    // The notes keep their trailing blank, so a list does not run into them.
    EditorTexts delivered = LoadEditorTexts();
    EXPECT_TRUE(delivered.ExceptNote.ends_with(' '));
    EXPECT_TRUE(delivered.BackupNote.ends_with(' '));
    // Choosing all files has no list to suggest; the other two choices take theirs from the loaded
    // texts, so this has to run before FreeLanguage.
    EXPECT_EQ(DefaultExtensions(FilterChoice::AllFiles), "");
    EXPECT_EQ(DefaultExtensions(FilterChoice::SkipListed), AdminText("FORM_1_EXT_EXCEPT"));
    EXPECT_EQ(DefaultExtensions(FilterChoice::OnlyListed), AdminText("FORM_1_EXT_BACKUP"));
    FreeLanguage();
}

}  // namespace
}  // namespace halvora::admin
