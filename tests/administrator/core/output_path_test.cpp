/*
 * Checks the two steps between a typed file name and a written file: first the name is resolved
 * against the home folder, then the resulting path is tested for what would stop a write. The
 * first step is a plain table of strings and touches no disk. The second needs real folders and
 * files, so it builds them in a temp folder.
 */
#include "administrator/core/output_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace halvora::admin {
namespace {

TEST(ResolveOutputPath, ANameWithoutAFolderGoesIntoHome) {
    struct Case {
        const char* typed;
        const char* home;
        const char* resolved;
    };
    // A relative name with a folder in it, such as out/Backup.reg, still goes below home; only a
    // rooted one is left alone.
    for (const Case& c :
         {Case{"NetLogon.bat", "/home/ann", "/home/ann/NetLogon.bat"},
          Case{"NetLogon.bat", "/home/ann/", "/home/ann/NetLogon.bat"},
          Case{"out/Backup.reg", "/home/ann", "/home/ann/out/Backup.reg"},
          Case{"/srv/netlogon/NetLogon.bat", "/home/ann", "/srv/netlogon/NetLogon.bat"},
          Case{"", "/home/ann", ""}, Case{"NetLogon.bat", "", "NetLogon.bat"}}) {
        EXPECT_EQ(ResolveOutputPath(c.typed, c.home), c.resolved) << c.typed << " in " << c.home;
    }
}

TEST(WriteProblem, NamesWhatStandsInTheWay) {
    halvora::test::TempDir dir;
    ::mkdir((dir / "folder").c_str(), 0755);
    ::mkdir((dir / "closed").c_str(), 0555);
    halvora::test::WriteFile(dir / "file", "x");
    struct Case {
        std::string path;
        std::string problem;
    };
    std::vector<Case> cases = {
        {dir / "missing/NetLogon.bat", "No such file or directory"},
        {dir / "folder", "Is a directory"},
        {dir / "file/NetLogon.bat", "Not a directory"},
        {dir / "folder/NetLogon.bat", ""},
    };
    // Root writes into a folder without write permission all the same.
    if (::geteuid() != 0) cases.push_back({dir / "closed/NetLogon.bat", "Permission denied"});
    // EXPECT keeps the loop going after a mismatch, so the chmod below still gives the closed
    // folder its write permission back.
    for (const Case& c : cases) EXPECT_EQ(WriteProblem(c.path), c.problem) << c.path;
    ::chmod((dir / "closed").c_str(), 0755);
}

}  // namespace
}  // namespace halvora::admin
