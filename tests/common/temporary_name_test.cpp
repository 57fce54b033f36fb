/*
 * Checks how temporary file names are made, recognised and turned into real files. Two shapes are
 * kept apart: a general name such as .hv~0123abcd.tmp, and one built around a given file's name,
 * such as .total.txt.0123abcd.tmp. The tables feed near misses to both recognisers, and a name of
 * one shape must fail the other's check. The last test creates files on disk next to an existing
 * one.
 */
#include "common/core/temporary_name.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

TEST(TemporaryName, OnlyTheEnginesOwnNamesCountAsLeftovers) {
    struct Case {
        std::string name;
        bool leftover;
    } cases[] = {
        {TemporaryName(), true},
        {".hv~0123abcd.tmp", true},
        {".hv~0123ABCD.tmp", true},
        {".hv~0123abc.tmp", false},    // a digit short
        {".hv~0123abcde.tmp", false},  // a digit too many
        {".hv~0123abcg.tmp", false},   // not hex
        {"hv~0123abcd.tmp", false},
        {".hv~0123abcd.tmp.doc", false},
        {".hv~0123abcd.TMP", false},
        {TemporaryNameFor("total.txt"), false},
        {TemporaryNameFor(".hv~0123abcd.tmp"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsTemporaryName(c.name), c.leftover) << c.name;
}

TEST(TemporaryName, NamesForAFileKeepItsNameAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string name = TemporaryNameFor("total.txt");
        EXPECT_TRUE(IsTemporaryNameFor(name, "total.txt")) << name;
        // The fixed part .total.txt. has 11 characters, then come 8 hex digits and the 4
        // characters of .tmp: 23 in all.
        EXPECT_EQ(name.size(), std::string(".total.txt.").size() + 8 + 4) << name;
        seen.insert(name);
    }
    // The set drops repeats, so up to 4 clashes in 100 names still pass.
    EXPECT_GT(seen.size(), 95u);
    struct Case {
        const char* name;
        bool matches;
    } cases[] = {
        {".total.txt.0123abcd.tmp", true}, {".total.txt.0123abcd.tmp~", false},
        {".total.txt.0123abc.tmp", false}, {".total.txt.0123abcz.tmp", false},
        {".total.txt0123abcd.tmp", false}, {".xtotal.txt.0123abcd.tmp", false},
        {"total.txt.0123abcd.tmp", false}, {".total.txt.0123abcd.tmp.tmp", false},
        {".hv~0123abcd.tmp", false},       {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTemporaryNameFor(c.name, "total.txt"), c.matches) << c.name;
}

TEST(TemporaryName, CreatedBesideTheFileAndNeverOverAnother) {
    test::TempDir dir;
    test::WriteFile(dir / "share/total.txt", "old");
    std::string first, second;
    int a = CreateTemporaryBeside(dir / "share/total.txt", 0600, first);
    // The first file is still there, so this call has to settle on another name.
    int b = CreateTemporaryBeside(dir / "share/total.txt", 0600, second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ::close(a);
    ::close(b);
    EXPECT_NE(first, second);
    for (const std::string& path : {first, second}) {
        EXPECT_EQ(std::filesystem::path(path).parent_path(), dir / "share") << path;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(test::ReadFile(dir / "share/total.txt"), "old");

    std::string none;
    EXPECT_EQ(CreateTemporaryBeside(dir / "missing/total.txt", 0600, none), -1);
    EXPECT_EQ(errno, ENOENT);
    // The root path has no file name to build on; the reason in errno is left open here.
    EXPECT_EQ(CreateTemporaryBeside("/", 0600, none), -1);
}

}  // namespace
}  // namespace halvora
