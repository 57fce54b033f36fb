// What the synchronise phase deletes from a folder whose source is gone, and
// what it leaves where the source could not be listed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tests/runtime/engine_test_support.h"
#include "tests/support/child_process.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using test::Exists;
using test::TreeContent;
using test::WriteFile;
using Tree = std::vector<std::pair<std::string, std::string>>;
using Keys = std::vector<std::string>;

class SyncDeletionsTest : public test::TreeTest {};

TEST_F(SyncDeletionsTest, AFilterDecidesWhatGoesWithAnOrphanedFolder) {
    // The source folder "old" is gone. The backup's folder holds what this
    // job put there and what it never selects (another job's pictures).
    struct Case {
        const char* what;
        std::int32_t kind;
        const char* list;
        // The files that remain in the backup. With all but jpg, for example, the three doc files
        // and plan.pdf are selected by the job and go, while both pic.jpg stay, along with the
        // folders that hold them.
        Tree left;
    } cases[] = {
        {"only doc", kOnlyListed, "doc",
         Tree{{"kept.doc", "k"},
              {"old/pic.jpg", "j"},
              {"old/sub/pic.jpg", "j"},
              {"old/sub/plan.pdf", "p"}}},
        {"all but jpg", kSkipListed, "jpg",
         Tree{{"kept.doc", "k"}, {"old/pic.jpg", "j"}, {"old/sub/pic.jpg", "j"}}},
        {"all but pdf", kSkipListed, "pdf", Tree{{"kept.doc", "k"}, {"old/sub/plan.pdf", "p"}}},
        {"all files", kAllFiles, "", Tree{{"kept.doc", "k"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(src_);
        fs::remove_all(dst_);
        // The source holds kept.doc and nothing else, so everything below old in the backup is an
        // orphan and the filter alone decides what goes.
        WriteFile(src_ + "/kept.doc", "k");
        WriteFile(dst_ + "/kept.doc", "k");
        WriteFile(dst_ + "/old/a.doc", "a");
        WriteFile(dst_ + "/old/pic.jpg", "j");
        WriteFile(dst_ + "/old/sub/b.doc", "b");
        WriteFile(dst_ + "/old/sub/pic.jpg", "j");
        WriteFile(dst_ + "/old/only-docs/c.doc", "c");
        WriteFile(dst_ + "/old/sub/plan.pdf", "p");
        // An empty folder holds no file that a filter could protect.
        fs::create_directories(dst_ + "/old/empty");
        test::EngineRun engine;
        TJob& job = engine.AddJob(src_, dst_);
        job.SyncMode = true;
        job.FilterKind = c.kind;
        job.FilterList = c.list;
        job.LogOn = true;
        job.LogFile = dir_ / "sync.log";
        engine.Run();
        EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
        EXPECT_EQ(TreeContent(dst_), c.left);
        // The folder that held the deleted folder is named, as always.
        EXPECT_NE(test::ReadFile(dir_ / "sync.log").find("Deleted " + dst_ + " "),
                  std::string::npos);
        // The next case writes to the same path. A line left from this one could satisfy its
        // search even if that run logged nothing.
        fs::remove(dir_ / "sync.log");
    }
}

TEST_F(SyncDeletionsTest, AFolderWhoseListingCannotStartIsAnErrorAndKeepsItsBackup) {
    WriteFile(src_ + "/a.txt", "a");
    WriteFile(src_ + "/locked/b.txt", "b");
    WriteFile(dst_ + "/locked/orphan.txt", "not deleted on the strength of no listing");
    WriteFile(dst_ + "/orphan.txt", "deleted");
    test::EngineRun engine;
    engine.AddJob(src_, dst_).SyncMode = true;
    test::HookedCopy& hooks = engine.InstallHooks();
    // The hook gets only a descriptor, so the folder's path is looked up through /proc/self/fd.
    // Only the source folder locked fails; the others are listed for real, which keeps the rest of
    // the run ordinary.
    hooks.startListing = [&](int fd) -> DIR* {
        std::error_code ec;
        // With the error code given, a failed lookup yields an empty path instead of throwing, and
        // an empty path matches no folder.
        fs::path folder = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
        if (folder == fs::path(src_ + "/locked")) {
            // A null result says only that the listing failed; the reason travels in errno, so it
            // is set right before returning.
            errno = ENOMEM;
            return nullptr;
        }
        return hooks.RealStartListing(fd);
    };
    engine.Run();
    ASSERT_EQ(engine.ErrorKeys(), Keys{"ERROR_2"}) << engine.Describe();
    EXPECT_EQ(engine.run.ErrorList[0].Path, src_ + "/locked");
    EXPECT_EQ(engine.run.ErrorList[0].OtherPath, dst_ + "/locked");
    // The orphan at the top is gone, because the top folder was listed. In locked the orphan stays
    // and b.txt was not copied, since nothing there became known.
    EXPECT_EQ(
        TreeContent(dst_),
        (Tree{{"a.txt", "a"}, {"locked/orphan.txt", "not deleted on the strength of no listing"}}));
}

TEST_F(SyncDeletionsTest, ABackupFileThatCannotBeReadIsAnErrorAndStays) {
    WriteFile(src_ + "/kept.txt", "k");
    WriteFile(dst_ + "/kept.txt", "k");
    WriteFile(dst_ + "/locked.txt", "an orphan nobody may read");
    WriteFile(dst_ + "/orphan.txt", "deleted");
    // Dropped capabilities would stay dropped for the tests that follow, so this part runs in a
    // child process and reports back as text.
    std::optional<std::string> result = test::RunInChild([&] {
        // Root's capabilities override file modes, and a file of mode 0 would then be readable
        // after all. The child can only return the word; the skip itself has to happen in the
        // parent.
        if (!test::DropFilePermissionOverrides()) return std::string("SKIP");
        ::chmod((dst_ + "/locked.txt").c_str(), 0);
        test::EngineRun engine;
        engine.AddJob(src_, dst_).SyncMode = true;
        engine.Run();
        return test::ErrorsText(engine);
    });
    ::chmod((dst_ + "/locked.txt").c_str(), 0644);
    ASSERT_TRUE(result);
    if (*result == "SKIP") GTEST_SKIP() << "cannot drop the permission capabilities";
    // The error names the backup file first and then the place its source would have, although no
    // such file exists there.
    EXPECT_EQ(*result, "ERROR_2 " + dst_ + "/locked.txt | " + src_ + "/locked.txt\nfiles 0");
    // orphan.txt is gone, so one unreadable file does not stop the other deletions. The mode was
    // put back above, which lets the content be compared here.
    EXPECT_EQ(TreeContent(dst_),
              (Tree{{"kept.txt", "k"}, {"locked.txt", "an orphan nobody may read"}}));
}

}  // namespace
}  // namespace halvora
