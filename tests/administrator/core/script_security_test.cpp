// The script list of the security wizard: which files are scripts, in which
// order, and which names cannot carry rules of their own.

#include "administrator/core/script_security.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using P = ScriptNameProblem;

// Reduces a scan to name and problem so that whole lists can be compared. On the way it checks
// that a scan brings no rules with it: both lists are empty and shutdown is not allowed.
std::vector<std::pair<std::string, ScriptNameProblem>> Listed(
    const std::vector<TScriptSecurity>& scripts) {
    std::vector<std::pair<std::string, ScriptNameProblem>> out;
    for (const TScriptSecurity& s : scripts) {
        out.emplace_back(s.ScriptName, s.Problem);
        EXPECT_EQ(s.AllowList, "");
        EXPECT_EQ(s.DenyList, "");
        EXPECT_FALSE(s.ShutdownAllowed);
    }
    return out;
}

TEST(ScriptFolderScan, RegularScriptFilesSortedWithoutRegardToCase) {
    test::TempDir dir;
    const std::string f = dir.path();
    // The extension matches in any case, so weekly.SCRIPT counts. The file named just .script has
    // no name left once the extension is gone, and Daily.script.bak ends in another extension.
    for (const char* name : {"weekly.SCRIPT", "Daily.script", "monthly.script", "notes.txt",
                             ".script", "Daily.script.bak", "zeta.script"}) {
        test::WriteFile(f + "/" + name, "/S:/a /D:/b\r\n");
    }
    // What counts is what an entry leads to: a folder with the right ending is left out, a link to
    // a regular file is listed under its own name, and a link to nothing is left out.
    fs::create_directories(f + "/Folder.script");
    fs::create_symlink(f + "/Daily.script", f + "/Linked.script");
    fs::create_symlink(f + "/gone", f + "/Dangling.script");
    EXPECT_EQ(Listed(ScanScriptFolder(f, "script")),
              (std::vector<std::pair<std::string, ScriptNameProblem>>{{"Daily", P::None},
                                                                      {"Linked", P::None},
                                                                      {"monthly", P::None},
                                                                      {"weekly", P::None},
                                                                      {"zeta", P::None}}));
    // A folder that does not exist and an empty folder name both give an empty list instead of an
    // exception.
    EXPECT_TRUE(ScanScriptFolder(f + "/none", "script").empty());
    EXPECT_TRUE(ScanScriptFolder("", "script").empty());
}

TEST(ScriptFolderScan, NamesThatWouldBreakOrShareKeysAreMarked) {
    test::TempDir dir;
    const std::string f = dir.path();
    // An equals sign, a line break, a tab or a square bracket in a name is marked as breaking the
    // key line, while a plain blank as in "my daily" is fine.
    for (const char* name :
         {"DAILY_ALLOW=PC08;.script", "A\nSC_DAILY_ALLOW=PC08;.script", "Bad[1].script",
          "tab\tname.script", "for $COMPUTERNAME$.script", "Case.script", "CASE.script",
          "Daily.script", "my daily.script", "$computername$.script"}) {
        test::WriteFile(f + "/" + name, "x");
    }
    // Daily stands before DAILY_ALLOW=PC08; only because case is ignored; by bytes it would be the
    // other way round. CASE and Case are equal in that order, and then the bytes decide. Both of
    // them are marked, not just the second. The placeholder is matched in its exact case, so
    // $computername$ passes.
    EXPECT_EQ(Listed(ScanScriptFolder(f, "script")),
              (std::vector<std::pair<std::string, ScriptNameProblem>>{
                  {"$computername$", P::None},
                  {"A\nSC_DAILY_ALLOW=PC08;", P::BreaksKeyLine},
                  {"Bad[1]", P::BreaksKeyLine},
                  {"CASE", P::SameNameInOtherCase},
                  {"Case", P::SameNameInOtherCase},
                  {"Daily", P::None},
                  {"DAILY_ALLOW=PC08;", P::BreaksKeyLine},
                  {"for $COMPUTERNAME$", P::HoldsComputerName},
                  {"my daily", P::None},
                  {"tab\tname", P::BreaksKeyLine},
              }));
}

// An empty setting stands for "script"; any other value is used as it is.
TEST(ScriptFolderScan, ExtensionIsTheEffectiveOne) {
    EXPECT_EQ(EffectiveScriptExtension(""), "script");
    EXPECT_EQ(EffectiveScriptExtension("bkp"), "bkp");
}

}  // namespace
}  // namespace halvora
