#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/core/date_place.h"
#include "runtime/core/dos_time.h"
#include "runtime/core/file_filter.h"
#include "tests/runtime/engine_test_support.h"

namespace halvora {
namespace {

TEST(FileFilterTest, Extension) {
    EXPECT_EQ(FileExtension("archive.tar.gz"), "gz");
    EXPECT_EQ(FileExtension(".profile"), "profile");
    EXPECT_EQ(FileExtension("README"), "");
    EXPECT_EQ(FileExtension("notes."), "");
}

TEST(FileFilterTest, Selection) {
    struct Case {
        int kind;
        const char* list;
        const char* name;
        bool selected;
    } cases[] = {
        {0, "doc", "a.txt", true},
        {0, "", "README", true},
        // Case-sensitive: "DOC" is not in "doc".
        {2, "doc", "a.DOC", false},
        {2, "doc", "a.doc", true},
        // A plain substring of the list as written.
        {2, "docx", "b.doc", true},
        {2, "docx,xls", "b.doc", true},
        {2, "docx,xls", "b.ls", true},
        {2, "docx,xls", "b.pdf", false},
        {1, "tmp;bak", "x.tmp", false},
        {1, "tmp;bak", "x.TMP", true},
        {1, "tmp;bak", "x.txt", true},
        // No extension: never listed.
        {1, "tmp", "README", true},
        {2, "tmp", "README", false},
        {1, "tmp", "ends.", true},
        {2, "tmp", "ends.", false},
        // The last dot counts.
        {2, "gz", "archive.tar.gz", true},
        {2, "tar", "archive.tar.gz", false},
        // Unknown kinds select everything.
        {7, "doc", "a.doc", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileSelected(c.kind, c.list, c.name), c.selected)
            << c.kind << " [" << c.list << "] " << c.name;
    }
}

TEST(DosTimeTest, TwoSecondStepsInLocalTime) {
    using test::LocalTime;
    std::time_t t0 = LocalTime(2024, 3, 14, 10, 0, 0);
    EXPECT_EQ(DosDateTimeKey(t0), DosDateTimeKey(t0 + 1));
    EXPECT_NE(DosDateTimeKey(t0 + 1), DosDateTimeKey(t0 + 2));
    EXPECT_NE(DosDateTimeKey(t0), DosDateTimeKey(t0 - 1));
    EXPECT_EQ(DosRoundedTime(t0 + 1), t0);
    EXPECT_EQ(DosRoundedTime(t0), t0);
    EXPECT_EQ(DosDateTimeKey(DosRoundedTime(t0 + 1)), DosDateTimeKey(t0 + 1));
}

TEST(DosTimeTest, StepsFollowTheLocalSecondNotTheEpoch) {
    // In a zone whose offset has an odd number of seconds, the step starts
    // at an even local second, which is an odd second of the epoch.
    const char* old = std::getenv("TZ");
    std::string saved = old != nullptr ? old : "";
    ::setenv("TZ", "XST-0:00:01", 1);
    ::tzset();
    std::time_t even = 1700000000;  // local second 1 here
    EXPECT_EQ(DosRoundedTime(even), even - 1);
    EXPECT_EQ(DosDateTimeKey(even), DosDateTimeKey(even - 1));
    EXPECT_NE(DosDateTimeKey(even), DosDateTimeKey(even + 1));
    if (old != nullptr) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

TEST(DatePlaceTest, SharesGetTheDateAfterTheRenameLocalDisksOnTheOpenFile) {
    struct Case {
        const char* what;
        unsigned long type;
        DatePlace place;
    } cases[] = {
        {"FUSE (smbnetfs, sshfs)", 0x65735546, DatePlace::AfterRename},
        {"smbfs", 0x517B, DatePlace::AfterRename},
        {"cifs", 0xFF534D42, DatePlace::AfterRename},
        {"smb3", 0xFE534D42, DatePlace::AfterRename},
        {"nfs", 0x6969, DatePlace::AfterRename},
        {"ext4", 0xEF53, DatePlace::OnOpenFile},
        {"tmpfs", 0x01021994, DatePlace::OnOpenFile},
        {"xfs", 0x58465342, DatePlace::OnOpenFile},
        {"btrfs", 0x9123683E, DatePlace::OnOpenFile},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DatePlaceFor(c.type), c.place) << c.what;
    }
    // A folder whose file system cannot be asked gets the way that holds
    // everywhere.
    EXPECT_EQ(DatePlaceOf(-1), DatePlace::AfterRename);
}

}  // namespace
}  // namespace halvora
