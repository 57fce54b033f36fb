// Which /SYNC jobs could delete another job's backup: destinations compared by
// identity where they exist, name by name where they do not yet.

#include "runtime/core/destination_conflicts.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <optional>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using Relation = DestinationRelation;

std::vector<TJob> Jobs(const std::vector<std::pair<std::string, bool>>& destinations) {
    std::vector<TJob> jobs;
    for (const auto& [destination, sync] : destinations) {
        TJob job;
        job.Source = "/src";
        job.Destination = destination;
        job.SyncMode = sync;
        jobs.push_back(job);
    }
    return jobs;
}

// The relation of job 1 (/SYNC) to job 2 (a plain job), as text.
std::string RelationOf(const std::string& syncing, const std::string& other) {
    std::vector<DestinationConflict> found =
        DestinationConflicts(Jobs({{syncing, true}, {other, false}}));
    if (found.empty()) return "none";
    if (found.size() != 1 || found[0].SyncJob != 1 || found[0].OtherJob != 2) return "unexpected";
    switch (found[0].Relation) {
        case Relation::Equal:
            return "equal";
        case Relation::OtherInside:
            return "other inside";
        case Relation::InsideOfOther:
            return "inside of other";
    }
    return "unexpected";
}

TEST(DestinationConflicts, ExistingAndMissingFoldersHoweverSpelt) {
    test::TempDir dir;
    const std::string bk = dir / "bk";
    fs::create_directories(bk + "/PC/usb");
    fs::create_directories(bk + "/PCX");
    fs::create_directory_symlink(bk + "/PC", dir / "alias");
    test::WriteFile(bk + "/a-file", "a file where a folder would be");
    struct Case {
        std::string syncing;
        std::string other;
        const char* expected;
    } cases[] = {
        {bk + "/PC", bk + "/PC", "equal"},
        {bk + "/PC", bk + "/PC/", "equal"},
        {bk + "/PC", bk + "/./PC", "equal"},
        {bk + "/PC", dir / "alias", "equal"},
        {bk + "/PC", bk + "/PC/usb", "other inside"},
        {bk + "/PC", dir / "alias/usb/../usb", "other inside"},
        {bk + "/PC/usb", bk + "/PC", "inside of other"},
        {bk + "/PC/usb", dir / "alias", "inside of other"},
        {bk + "/PC", bk + "/PCX", "none"},
        {bk + "/PC/usb", bk + "/PCX", "none"},
        // Not made yet: compared name by name below the deepest existing folder.
        {bk + "/new", bk + "/new", "equal"},
        {bk + "/new", bk + "/new/", "equal"},
        {bk + "/new", dir / "alias/../new", "equal"},
        {bk + "/new", bk + "/new/usb", "other inside"},
        {bk + "/new/usb", bk + "/new", "inside of other"},
        {bk + "/new", bk + "/newer", "none"},
        {bk + "/new/a", bk + "/new/b", "none"},
        {bk + "/new/x/../a", bk + "/new/a", "equal"},
        // One made, the other not.
        {bk + "/PC", bk + "/PC/later/usb", "other inside"},
        {dir / "alias/later", bk + "/PC", "inside of other"},
        {bk + "/PC/later", bk + "/PCX/later", "none"},
        {bk + "/a-file/x", bk + "/a-file/x", "equal"},
        {bk + "/a-file/x", bk + "/PC", "none"},
        // Relative to the working folder, which is the root here.
        {(bk + "/PC").substr(1), bk + "/PC/usb", "other inside"},
    };
    fs::path working = fs::current_path();
    fs::current_path("/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.syncing + " /SYNC beside " + c.other);
        EXPECT_EQ(RelationOf(c.syncing, c.other), c.expected);
    }
    fs::current_path(working);
}

TEST(DestinationConflicts, SharePathsAreComparedByNameWithoutRegardToCase) {
    struct Case {
        std::string syncing;
        std::string other;
        const char* expected;
    } cases[] = {
        {"\\\\SRV\\Backup\\PC07", "smb://srv/backup/pc07", "equal"},
        {"\\\\srv\\backup\\PC07\\", "\\\\srv\\backup\\\\PC07", "equal"},
        {"\\\\srv\\backup", "\\\\srv\\backup\\PC07", "other inside"},
        {"smb://srv/backup/PC07/Mon", "\\\\srv\\BACKUP\\pc07", "inside of other"},
        {"\\\\srv\\backup\\PC07", "\\\\srv\\backup\\PC070", "none"},
        {"\\\\srv\\backup\\PC07", "\\\\other\\backup\\PC07", "none"},
        {"\\\\srv\\backup\\PC07", "\\\\srv\\office\\PC07", "none"},
        // The share folds case beyond ASCII too (Ä and ä are one letter there).
        {"\\\\srv\\backup\\\xC3\x84rger", "\\\\srv\\backup\\\xC3\xA4rger", "equal"},
        {"\\\\srv\\backup\\\xC3\x84rger", "\\\\srv\\backup\\\xC3\xA4rger\\x", "other inside"},
        // A share path is never a local folder of that spelling.
        {"\\\\srv\\backup\\PC07", "/srv/backup/PC07", "none"},
        {"/tmp", "smb://srv/backup", "none"},
        // A malformed share path is no place at all.
        {"\\\\srv\\backup\\..\\x", "\\\\srv\\backup", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.syncing + " /SYNC beside " + c.other);
        EXPECT_EQ(RelationOf(c.syncing, c.other), c.expected);
    }
}

TEST(DestinationConflicts, ABindMountIsTheFolderItself) {
    test::TempDir dir;
    fs::create_directories(dir / "bk/PC");
    fs::create_directories(dir / "mnt");
    std::optional<std::string> result = test::RunInChild([&] {
        if (!test::PrivateMounts()) return std::string("SKIP private mounts");
        if (::mount((dir / "bk/PC").c_str(), (dir / "mnt").c_str(), nullptr, MS_BIND, nullptr) !=
            0) {
            return std::string("SKIP bind");
        }
        return RelationOf(dir / "bk/PC", dir / "mnt") + ", " +
               RelationOf(dir / "mnt", dir / "bk/PC/usb");
    });
    ASSERT_TRUE(result);
    if (result->starts_with("SKIP")) GTEST_SKIP() << *result;
    EXPECT_EQ(*result, "equal, other inside");
}

TEST(DestinationConflicts, OnlySynchronisingJobsConflict) {
    test::TempDir dir;
    const std::string pc = dir / "bk/PC";
    // Two plain jobs may share a folder: neither deletes.
    EXPECT_TRUE(DestinationConflicts(Jobs({{pc, false}, {pc, false}})).empty());
    // Two /SYNC jobs: each could delete the other's backup.
    std::vector<DestinationConflict> both =
        DestinationConflicts(Jobs({{pc, true}, {dir / "elsewhere", false}, {pc + "/", true}}));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].SyncJob, 1);
    EXPECT_EQ(both[0].OtherJob, 3);
    EXPECT_EQ(both[1].SyncJob, 3);
    EXPECT_EQ(both[1].OtherJob, 1);
    // A job with a destination nothing can be made of is nobody's conflict.
    EXPECT_TRUE(DestinationConflicts(Jobs({{"", true}, {"", false}})).empty());
}

}  // namespace
}  // namespace halvora
