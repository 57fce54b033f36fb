/*
 * Checks joining a folder and a name into a path and splitting a path back into the two, with
 * tables of inputs run through one loop each.
 */
#include "common/core/path_parts.h"

#include <gtest/gtest.h>

namespace halvora {
namespace {

TEST(PathParts, JoinPutsOneSlashBetween) {
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;
    } cases[] = {
        {"/srv/backup", "a.txt", "/srv/backup/a.txt"},
        {"/srv/backup/", "a.txt", "/srv/backup/a.txt"},
        {"/", "etc", "/etc"},
        {"", "etc", "/etc"},
        {"rel", "x", "rel/x"},
        // A name is taken as it is: the caller decides what a name may hold.
        {"/d", " blank ", "/d/ blank "},
    };
    for (const Case& c : cases) {
        // An empty folder still gets the slash, so "" and "etc" give the absolute "/etc".
        EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
    }
}

TEST(PathParts, SplitGivesFolderAndLastName) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"/srv/backup/a.txt", "/srv/backup", "a.txt"},
        {"/srv/backup/", "/srv", "backup"},
        {"/srv//", "/", "srv"},
        {"/etc", "/", "etc"},
        {"a.txt", ".", "a.txt"},
        {"rel/x", "rel", "x"},
        {"/", "/", ""},
        {"", ".", ""},
    };
    for (const Case& c : cases) {
        // Trailing slashes do not count: "/srv//" splits like "/srv", into "/" and "srv". Without
        // any slash the folder is ".", and only the root and the empty path have no name.
        PathParts parts = SplitPath(c.path);
        EXPECT_EQ(parts.Folder, c.folder) << c.path;
        EXPECT_EQ(parts.Name, c.name) << c.path;
    }
}

}  // namespace
}  // namespace halvora
