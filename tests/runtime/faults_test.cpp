// Faults produced for real on real trees: every error key of the copy engine.
// Faults that need root's permission overrides gone, a small disk or a file
// size limit run in a child process that has them.

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>

#include "tests/runtime/engine_test_support.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using test::Exists;
using test::ReadFile;
using test::TreeContent;
using test::WriteFile;
using Keys = std::vector<std::string>;

using test::ErrorsText;

// Provokes faults of the copy engine on real folder trees and checks which error keys come out,
// which paths they carry, what was counted and what is left in the destination. A test fills the
// source and destination trees, adds a job to an EngineRun, sets hooks or callbacks where the
// fault has to strike in the middle, and only then calls Run and reads the results from run.
// Faults that change capabilities, limits or mounts happen inside RunInChild, so the test process
// keeps its own. The child can hand back only text, so it packs errors and counters into one
// string for the parent to compare. A string beginning with SKIP means the fault could not be set
// up on this machine, which is not a failure.
class FaultsTest : public test::TreeTest {};

TEST_F(FaultsTest, DestinationFolderCannotBeCreated) {
    WriteFile(src_ + "/sub/a.txt", "a");
    // A file that this job's filter does not select is never replaced.
    WriteFile(dst_ + "/sub", "a file where the folder should be");
    test::EngineRun engine;
    TJob& job = engine.AddJob(src_, dst_);
    // "sub" has no extension, so a filter for listed extensions leaves it out and protects it,
    // while a.txt is selected and needs a folder of that name.
    job.FilterKind = kOnlyListed;
    job.FilterList = "txt";
    engine.Run();
    // An ASSERT, because the lines below index ErrorList[0], which does not exist when the list is
    // empty.
    ASSERT_EQ(engine.ErrorKeys(), Keys{"ERROR_1"});
    // It is the folder that cannot be made, but the entry names the file that needed it, on both
    // sides.
    EXPECT_EQ(engine.run.ErrorList[0].Path, src_ + "/sub/a.txt");
    EXPECT_EQ(engine.run.ErrorList[0].OtherPath, dst_ + "/sub/a.txt");
    EXPECT_EQ(engine.run.CopiedFiles, 0u);
    EXPECT_EQ(ReadFile(dst_ + "/sub"), "a file where the folder should be");
}

TEST_F(FaultsTest, DestinationFileCannotBeCreated) {
    WriteFile(src_ + "/a.txt", "a");
    WriteFile(src_ + "/b.txt", "b");
    // A folder holding what this job's filter does not select is never
    // replaced.
    WriteFile(dst_ + "/a.txt/inside.jpg", "a folder where the file should be");
    test::EngineRun engine;
    TJob& job = engine.AddJob(src_, dst_);
    // inside.jpg is listed and therefore not selected, which protects the folder a.txt around it;
    // a.txt and b.txt of the source still pass the filter.
    job.FilterKind = kSkipListed;
    job.FilterList = "jpg";
    engine.Run();
    ASSERT_EQ(engine.ErrorKeys(), Keys{"ERROR_3"});
    EXPECT_EQ(engine.run.ErrorList[0].Path, src_ + "/a.txt");
    EXPECT_EQ(engine.run.ErrorList[0].OtherPath, dst_ + "/a.txt");
    EXPECT_EQ(engine.run.CopiedFiles, 1u);  // the walk went on
    EXPECT_EQ(ReadFile(dst_ + "/b.txt"), "b");
}

TEST_F(FaultsTest, SourceVanishesBeforeTheCopy) {
    WriteFile(src_ + "/gone.txt", "soon gone");
    WriteFile(dst_ + "/gone.txt", "old backup");
    test::EngineRun engine;
    engine.AddJob(src_, dst_);
    // The source disappears from inside the hook, later than in
    // SourceVanishesBeforeTheReadabilityTest, where it is gone before its turn comes. The later
    // moment gives ERROR_5, the earlier one ERROR_2.
    engine.InstallHooks().afterReadabilityTest = [](const std::string& path) {
        ::unlink(path.c_str());
    };
    engine.Run();
    ASSERT_EQ(engine.ErrorKeys(), Keys{"ERROR_5"});
    EXPECT_EQ(engine.run.ErrorList[0].Path, src_ + "/gone.txt");
    EXPECT_EQ(engine.run.ErrorList[0].OtherPath, dst_ + "/gone.txt");
    // A copy that fails must leave the previous backup as it was, neither removed nor emptied.
    EXPECT_EQ(ReadFile(dst_ + "/gone.txt"), "old backup");
}

TEST_F(FaultsTest, ANameThatAppearsWhileANewCopyIsWrittenIsReplacedLikeABackup) {
    // The files after the first go into a folder the run has just made, so
    // they are copied without looking at the destination first; something
    // that takes the name meanwhile is replaced when the copy gets its name.
    WriteFile(src_ + "/a.txt", "alpha");
    WriteFile(src_ + "/b.txt", "beta");
    test::EngineRun engine;
    engine.AddJob(src_, dst_);
    int intruders = 0;
    engine.InstallHooks().afterReadabilityTest = [&](const std::string& path) {
        // For the first file the destination folder does not exist yet, so nothing is planted. For
        // the second it does, so the intruder takes that file's name and the count ends at 1.
        if (!Exists(dst_)) return;
        WriteFile(dst_ + "/" + fs::path(path).filename().string(), "intruder");
        ++intruders;
    };
    engine.Run();
    EXPECT_EQ(intruders, 1);
    EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
    EXPECT_EQ(engine.run.CopiedFiles, 2u);
    // Names and contents are both compared, so a leftover temporary file would show as an extra
    // entry and a surviving intruder as wrong content.
    EXPECT_EQ(TreeContent(dst_), TreeContent(src_)) << "no intruder and no temporary file left";
}

TEST_F(FaultsTest, SourceVanishesBeforeTheReadabilityTest) {
    WriteFile(src_ + "/a.txt", "a");
    WriteFile(src_ + "/b.txt", "b");
    test::EngineRun engine;
    // With no interval between reports, the callback is not held back and can remove the second
    // file before the run gets to it.
    engine.thread->SetPathReportInterval(std::chrono::milliseconds(0));
    engine.AddJob(src_, dst_);
    // The window's path report comes after the listing: remove the other file.
    engine.observer.onPath = [&](const std::string& path) {
        // The listing may give either file first, so the one to remove is chosen from the path
        // reported: a.txt removes b.txt, and b.txt removes a.txt.
        std::string other = path == src_ + "/a.txt" ? src_ + "/b.txt" : src_ + "/a.txt";
        ::unlink(other.c_str());
    };
    engine.Run();
    // Whichever file comes second is gone when its readability is tested.
    ASSERT_EQ(engine.ErrorKeys(), Keys{"ERROR_2"}) << engine.Describe();
    EXPECT_EQ(engine.run.CopiedFiles, 1u);
    // The order is unknown, so the error is checked by its effect: the path it names must be the
    // file that is gone.
    EXPECT_FALSE(Exists(engine.run.ErrorList[0].Path));
}

TEST_F(FaultsTest, UnreadableSourceFile) {
    // A file that is copied is tested by its open, one whose backup is
    // current by a permission test: neither is ever counted as backed up.
    struct Case {
        const char* what;
        bool backupsCurrent;
    } cases[] = {{"no backup yet", false}, {"backups up to date", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The modes set in the child are changes on disk and outlast it, so both trees are built
        // anew for the next case.
        fs::remove_all(src_);
        fs::remove_all(dst_);
        std::vector<std::pair<std::string, std::string>> files = {
            {"locked.txt", "secret"},
            {"later.txt", "becomes unreadable during the copy"},
            {"ok.txt", "ok"}};
        for (const auto& [name, content] : files) {
            WriteFile(src_ + "/" + name, content);
            // The source and its backup get the same content and the same time, which is what
            // makes the backup current in the second case.
            test::SetModified(src_ + "/" + name, test::LocalTime(2024, 5, 2, 9, 0, 0));
            if (!c.backupsCurrent) continue;
            WriteFile(dst_ + "/" + name, content);
            test::SetModified(dst_ + "/" + name, test::LocalTime(2024, 5, 2, 9, 0, 0));
        }
        std::optional<std::string> result = test::RunInChild([&] {
            // Root may read a file of mode 0, so the chmod below denies nothing until these
            // overrides are dropped. Doing it in the child leaves the parent able to clean up.
            if (!test::DropFilePermissionOverrides()) return std::string("SKIP");
            ::chmod((src_ + "/locked.txt").c_str(), 0);
            test::EngineRun engine;
            engine.AddJob(src_, dst_);
            // locked.txt is unreadable from the start, later.txt only once the run has reached it.
            // Both have to end as ERROR_2.
            engine.InstallHooks().afterReadabilityTest = [&](const std::string& path) {
                if (path == src_ + "/later.txt") ::chmod(path.c_str(), 0);
            };
            engine.Run();
            return ErrorsText(engine);
        });
        ASSERT_TRUE(result);
        // GTEST_SKIP returns from the whole test, so the remaining case is not tried either; it
        // would need the same capabilities dropped.
        if (*result == "SKIP") GTEST_SKIP() << "cannot drop the permission capabilities";
        // The two errors are searched for one by one because the order in which the folder lists
        // its files is not fixed.
        EXPECT_NE(result->find("ERROR_2 " + src_ + "/locked.txt | " + dst_ + "/locked.txt\n"),
                  std::string::npos)
            << *result;
        EXPECT_NE(result->find("ERROR_2 " + src_ + "/later.txt | " + dst_ + "/later.txt\n"),
                  std::string::npos)
            << *result;
        // Only ok.txt can be copied: it counts as 1 without backups and as 0 when its backup is
        // already current.
        EXPECT_TRUE(result->ends_with(c.backupsCurrent ? "files 0" : "files 1")) << *result;
        // The locked files exist in the destination exactly when they had a backup before: no
        // empty file is created for them and no old backup is removed.
        EXPECT_EQ(Exists(dst_ + "/locked.txt"), c.backupsCurrent);
        EXPECT_EQ(Exists(dst_ + "/later.txt"), c.backupsCurrent);
        EXPECT_EQ(ReadFile(dst_ + "/ok.txt"), "ok");
    }
}

TEST_F(FaultsTest, UnreadableSourceFolderIsReportedAndItsBackupKept) {
    WriteFile(src_ + "/locked/a.txt", "a");
    WriteFile(src_ + "/ok.txt", "ok");
    WriteFile(dst_ + "/locked/a.txt", "backup of a");
    std::optional<std::string> result = test::RunInChild([&] {
        if (!test::DropFilePermissionOverrides()) return std::string("SKIP");
        ::chmod((src_ + "/locked").c_str(), 0);
        test::EngineRun engine;
        // Sync mode deletes backups whose source is missing. The contents of an unreadable folder
        // are unknown, not missing, so a.txt must not be taken for an orphan.
        engine.AddJob(src_, dst_).SyncMode = true;
        engine.Run();
        return ErrorsText(engine);
    });
    ::chmod((src_ + "/locked").c_str(), 0755);
    ASSERT_TRUE(result);
    if (*result == "SKIP") GTEST_SKIP() << "cannot drop the permission capabilities";
    EXPECT_EQ(*result, "ERROR_2 " + src_ + "/locked | " + dst_ + "/locked\nfiles 1");
    EXPECT_EQ(ReadFile(dst_ + "/locked/a.txt"), "backup of a");
}

TEST_F(FaultsTest, DeletionFails) {
    // The folder exists on both sides, so only the file inside it is an orphan to delete.
    fs::create_directories(src_ + "/ro");
    WriteFile(dst_ + "/ro/orphan.txt", "cannot be deleted");
    std::optional<std::string> result = test::RunInChild([&] {
        // Deleting a file needs write permission on its folder, not on the file, so mode 0555 on
        // the folder stops the deletion once root's override is gone.
        if (!test::DropFilePermissionOverrides()) return std::string("SKIP");
        ::chmod((dst_ + "/ro").c_str(), 0555);
        test::EngineRun engine;
        engine.AddJob(src_, dst_).SyncMode = true;
        engine.Run();
        return ErrorsText(engine);
    });
    ::chmod((dst_ + "/ro").c_str(), 0755);
    ASSERT_TRUE(result);
    if (*result == "SKIP") GTEST_SKIP() << "cannot drop the permission capabilities";
    // A deletion has no second path, so nothing follows the bar.
    EXPECT_EQ(*result, "ERROR_7 " + dst_ + "/ro/orphan.txt | \nfiles 0");
    EXPECT_TRUE(Exists(dst_ + "/ro/orphan.txt"));
}

TEST_F(FaultsTest, FileSizeLimitCutsTheCopyShort) {
    WriteFile(src_ + "/big.bin", std::string(300000, 'b'));
    WriteFile(src_ + "/new.bin", std::string(300000, 'n'));
    WriteFile(dst_ + "/big.bin", "last good backup");
    std::optional<std::string> result = test::RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write beyond the limit fails with EFBIG; by default the signal
        // would kill the child before the engine could report anything.
        rlimit limit{100000, 100000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("SKIP");
        test::EngineRun engine;
        engine.AddJob(src_, dst_);
        engine.Run();
        return ErrorsText(engine) + " bytes " + std::to_string(engine.run.CopiedBytes);
    });
    ASSERT_TRUE(result);
    if (*result == "SKIP") GTEST_SKIP() << "cannot set a file size limit";
    EXPECT_NE(result->find("ERROR_4 " + src_ + "/big.bin | " + dst_ + "/big.bin\n"),
              std::string::npos)
        << *result;
    EXPECT_NE(result->find("ERROR_4 " + src_ + "/new.bin | " + dst_ + "/new.bin\n"),
              std::string::npos)
        << *result;
    EXPECT_NE(result->find("files 0"), std::string::npos) << *result;
    // Both copies stopped before 100,000 bytes: only whole blocks counted.
    long long bytes = std::stoll(result->substr(result->find(" bytes ") + 7));
    EXPECT_LT(bytes, 200000);
    EXPECT_EQ(ReadFile(dst_ + "/big.bin"), "last good backup");
    // Only the old big.bin may remain: neither a partial new.bin nor a temporary file of either
    // copy.
    EXPECT_EQ(TreeContent(dst_).size(), 1u);
}

TEST_F(FaultsTest, FullDisk) {
    std::string disk = dir_ / "small-disk";
    fs::create_directories(disk);
    // The disk below holds 128k, or 131,072 bytes. The 40,000 bytes of a.bin fit, the 200,000 of
    // b.bin never do. If b.bin is copied first, its partial copy has to go before a.bin finds
    // room.
    WriteFile(src_ + "/a.bin", std::string(40000, 'a'));
    WriteFile(src_ + "/b.bin", std::string(200000, 'b'));
    std::optional<std::string> result = test::RunInChild([&] {
        // A small tmpfs of our own, seen only by this child.
        if (::unshare(CLONE_NEWNS) != 0) return std::string("SKIP unshare");
        // Mounts may be shared between namespaces, so without making them private first the tmpfs
        // could also appear outside the child.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("SKIP private");
        }
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=128k") != 0) {
            return std::string("SKIP mount");
        }
        test::EngineRun engine;
        engine.AddJob(src_, disk + "/backup");
        engine.Run();
        // The tree is listed here because the parent cannot see this tmpfs, and it is gone once
        // the child ends.
        std::string left;
        for (const auto& [path, content] : TreeContent(disk + "/backup")) {
            left += " " + path + ":" + std::to_string(content.size());
        }
        return ErrorsText(engine) + " left" + left;
    });
    ASSERT_TRUE(result);
    if (result->starts_with("SKIP")) GTEST_SKIP() << "no tmpfs of our own: " << *result;
    EXPECT_NE(result->find("ERROR_4 " + src_ + "/b.bin | " + disk + "/backup/b.bin\n"),
              std::string::npos)
        << *result;
    EXPECT_NE(result->find("files 1"), std::string::npos) << *result;
    // The complete copy stays, the incomplete one is not left looking like a backup.
    EXPECT_TRUE(result->ends_with(" left a.bin:40000")) << *result;
}

TEST_F(FaultsTest, FolderThatTakesNoNewFileKeepsItsBackupFilesWhole) {
    // A copy is made beside its backup and named over it. Where the folder
    // takes no new file, the backup file is never rewritten in place (a stop,
    // a kill or a full disk would tear it): it keeps its last good content,
    // whether it may be written or belongs to someone else.
    WriteFile(src_ + "/a.txt", "new content");
    WriteFile(src_ + "/b.txt", "a new file");
    WriteFile(src_ + "/c.txt", "new content of another's file");
    WriteFile(dst_ + "/a.txt", "old");
    WriteFile(dst_ + "/c.txt", "old of another");
    ASSERT_EQ(::chmod((dst_ + "/a.txt").c_str(), 0666), 0);
    ASSERT_EQ(::chown((dst_ + "/c.txt").c_str(), 65534, 65534), 0);
    // The file belongs to another user but anyone may write it, so rewriting it in place would be
    // possible; the test shows that the engine does not.
    ASSERT_EQ(::chmod((dst_ + "/c.txt").c_str(), 0666), 0);
    std::optional<std::string> result = test::RunInChild([&] {
        if (!test::DropFilePermissionOverrides()) return std::string("SKIP");
        ::chmod(dst_.c_str(), 0555);
        test::EngineRun engine;
        engine.AddJob(src_, dst_);
        engine.Run();
        std::vector<std::string> lines;
        for (const TErrorEntry& e : engine.run.ErrorList) {
            lines.push_back(e.Message + " " + fs::path(e.Path).filename().string() + "\n");
        }
        std::sort(lines.begin(), lines.end());  // the listing's order is not ours
        std::string text;
        for (const std::string& line : lines) text += line;
        return text + "files " + std::to_string(engine.run.CopiedFiles);
    });
    ::chmod(dst_.c_str(), 0755);
    ASSERT_TRUE(result);
    if (*result == "SKIP") GTEST_SKIP() << "cannot drop the permission capabilities";
    // b.txt has no backup and gets the message for a file that cannot be created, the other two
    // the one for a folder that takes no new file. After sorting, <E3> comes first because '3' is
    // before 'N'.
    EXPECT_EQ(*result, "<E3> b.txt\n<ENO_NEW_FILE> a.txt\n<ENO_NEW_FILE> c.txt\nfiles 0");
    EXPECT_EQ(ReadFile(dst_ + "/a.txt"), "old");
    EXPECT_EQ(ReadFile(dst_ + "/c.txt"), "old of another");
    EXPECT_EQ(TreeContent(dst_).size(), 2u);
}

TEST_F(FaultsTest, DateThatDoesNotStickIsAnError) {
    WriteFile(src_ + "/a.txt", "new content");
    struct Case {
        const char* what;
        std::function<std::string()> run;
    } cases[] = {
        {"the file system keeps another time: ext4 with small inodes ends in 2038",
         [&] {
             std::string image = dir_ / "small-inodes.img";
             // Inodes of 128 bytes have no room for ext4's extra time bits, so seconds are kept in
             // 32 bits and end in January 2038. The 2040 date set below cannot be stored.
             if (!test::RunQuietly({"mkfs.ext4", "-q", "-F", "-I", "128", image, "4M"})) {
                 return std::string("SKIP mkfs");
             }
             if (!test::PrivateMounts()) return std::string("SKIP private mounts");
             if (!test::RunQuietly({"mount", "-o", "loop", image, dst_})) {
                 return std::string("SKIP loop mount");
             }
             test::SetModified(src_ + "/a.txt", test::LocalTime(2040, 6, 1, 12, 0, 0));
             test::EngineRun engine;
             engine.AddJob(src_, dst_);
             engine.Run();
             // The copy lives on the mounted image, so it has to be read before the unmount.
             std::string text = ErrorsText(engine) + " | " + ReadFile(dst_ + "/a.txt");
             ::umount2(dst_.c_str(), MNT_DETACH);
             return text;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dst_);
        std::filesystem::create_directories(dst_);
        std::optional<std::string> result = test::RunInChild(c.run);
        ::chmod(dst_.c_str(), 0755);
        ASSERT_TRUE(result);
        if (result->starts_with("SKIP")) {
            // One case that cannot be set up is only noted, since GTEST_SKIP would end the loop
            // over the table.
            std::cout << "skipped: " << *result << "\n";
            continue;
        }
        // Only the beginning is compared, as the child appends the content of the copy. A copy
        // with the wrong date is not counted, hence files 0.
        EXPECT_TRUE(
            result->starts_with("ERROR_12 " + src_ + "/a.txt | " + dst_ + "/a.txt\nfiles 0"))
            << *result;
    }
}

TEST_F(FaultsTest, KernelCopyStoppingShortContinuesWithReadAndWrite) {
    const std::int64_t buffer = 4096;
    std::string content;
    // The letters repeat every 26 bytes, which does not divide the block size: the block at offset
    // 4096 starts with 'o', as 4096 % 26 is 14. A lost, repeated or shifted block therefore
    // changes the content.
    for (int i = 0; i < 100000; ++i) content += static_cast<char>('a' + i % 26);
    WriteFile(src_ + "/a.bin", content);
    struct Case {
        const char* what;
        ssize_t result;
        int error;
    } cases[] = {
        {"the kernel copies nothing more", 0, 0},
        {"the kernel cannot copy between these files any more", -1, EOPNOTSUPP},
        {"the kernel cannot copy across these file systems any more", -1, EXDEV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dst_);
        test::EngineRun engine(buffer);
        engine.AddJob(src_, dst_);
        test::HookedCopy& hooked = engine.InstallHooks();
        int calls = 0;
        // Half of the first block goes through the kernel, then it stops
        // short in the middle of the block.
        hooked.kernelCopy = [&](int in, int out, size_t size) -> ssize_t {
            // For a request of 4096 bytes the kernel really copies 2048, and later calls get the
            // case's result. Read and write must go on from byte 2048, not from the start or the
            // end of the block.
            if (calls++ == 0) return hooked.RealKernelCopy(in, out, size / 2);
            errno = c.error;
            return c.result;
        };
        engine.Run();
        EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
        // The second call is the one that stops short; with fewer calls the fallback would not
        // have been tested.
        EXPECT_GE(calls, 2);
        EXPECT_EQ(engine.run.CopiedFiles, 1u);
        // Bytes moved by the kernel and bytes moved by read and write add up to the file size,
        // with none counted twice.
        EXPECT_EQ(engine.run.CopiedBytes, content.size());
        EXPECT_EQ(ReadFile(dst_ + "/a.bin"), content);
    }
}

TEST_F(FaultsTest, RunningOutOfFileHandlesSaysSo) {
    // A deep tree holds a handle per level on both sides; with the process's
    // limit just above what it holds already, some open fails for want of
    // handles. Whichever it is, the error says so, never that a folder or a
    // file of the backup cannot be created.
    WriteFile(src_ + "/1/2/3/4/5/6/7/8/deep.txt", "deep");
    WriteFile(src_ + "/top.txt", "top");
    std::optional<std::string> result = test::RunInChild([&] {
        std::string seen;
        // Each round leaves a little more room, so the shortage strikes at a different open, from
        // the first ones to those deep in the tree.
        for (int spare = 1; spare <= 24; ++spare) {
            fs::remove_all(dst_);
            test::EngineRun engine;
            engine.AddJob(src_, dst_);
            int open = 0;
            for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
                (void)entry;
                ++open;
            }
            // Opens fail at the soft limit. The hard limit stays higher so that the soft one can
            // be raised again after the run without any privilege.
            rlimit limit{static_cast<rlim_t>(open + spare), static_cast<rlim_t>(open + 64)};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("SKIP rlimit");
            engine.Run();
            // Without the room back, clearing the destination and listing the handles in the next
            // round could fail for want of handles themselves.
            limit.rlim_cur = limit.rlim_max;
            (void)::setrlimit(RLIMIT_NOFILE, &limit);
            for (const std::string& key : engine.ErrorKeys()) seen += key + " ";
        }
        return seen;
    });
    ASSERT_TRUE(result);
    if (result->starts_with("SKIP")) GTEST_SKIP() << *result;
    EXPECT_NE(result->find("ERROR_TOO_MANY_FILES"), std::string::npos) << *result;
    // The keys are joined with a space after each, and searching with that space keeps ERROR_1
    // from matching ERROR_12.
    EXPECT_EQ(result->find("ERROR_1 "), std::string::npos) << *result;
    EXPECT_EQ(result->find("ERROR_3 "), std::string::npos) << *result;
}

}  // namespace
}  // namespace halvora
