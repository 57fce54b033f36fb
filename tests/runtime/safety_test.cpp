// The safety rules of the copy engine: a job never damages its own source,
// never empties a backup because the source is unreachable, never follows a
// link out of its trees, and never takes a failed read for a copy.

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "tests/runtime/engine_test_support.h"
#include "tests/support/process.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using test::Exists;
using test::ReadFile;
using test::TreeContent;
using test::WriteFile;
using Tree = std::vector<std::pair<std::string, std::string>>;
using Keys = std::vector<std::string>;

class SafetyTest : public test::TreeTest {
protected:
    void MakeSource() {
        WriteFile(src_ + "/a.txt", "alpha");
        WriteFile(src_ + "/docs/b.txt", "beta");
        test::SetModified(src_ + "/a.txt", 1600000001);
    }
    // A fingerprint of a tree: contents and modification times.
    std::vector<std::string> Snapshot(const std::string& folder) {
        std::vector<std::string> out;
        for (const auto& [path, content] : TreeContent(folder)) {
            out.push_back(path + "=" + content + "@" +
                          std::to_string(test::Modified(folder + "/" + path)));
        }
        return out;
    }
};

TEST_F(SafetyTest, DestinationInsideTheSourceIsSkippedByTheSourceWalks) {
    MakeSource();
    std::string inside = src_ + "/backup";
    for (int round = 0; round < 2; ++round) {
        test::EngineRun engine;
        engine.AddJob(src_, inside).SyncMode = true;
        engine.Run();
        EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
        EXPECT_EQ(engine.run.CopiedFiles, round == 0 ? 2u : 0u);
        EXPECT_EQ(engine.run.Jobs[0].TotalBytes, 9u) << "the backup is not measured";
        EXPECT_EQ(TreeContent(inside), (Tree{{"a.txt", "alpha"}, {"docs/b.txt", "beta"}}));
    }
    EXPECT_FALSE(Exists(inside + "/backup"));
    EXPECT_EQ(ReadFile(src_ + "/a.txt"), "alpha");
}

TEST_F(SafetyTest, SourceInsideItsDestinationIsRefused) {
    // Backing "data/docs" up into "data" would overwrite data/docs/a.txt
    // with data/docs/docs/a.txt: the copy would write into its own source.
    std::string data = dir_ / "data";
    WriteFile(data + "/docs/a.txt", "docs a");
    WriteFile(data + "/docs/docs/a.txt", "docs/docs a");
    WriteFile(data + "/docs/docs/deeper/b.txt", "deeper b");
    WriteFile(data + "/orphan.txt", "not in the source");
    fs::create_directory_symlink(data, dir_ / "alias");
    std::vector<std::string> before = Snapshot(data);
    struct Case {
        std::string source;
        std::string destination;
        bool sync;
    } cases[] = {
        {data + "/docs", data, false},
        {data + "/docs", data, true},
        {data + "/docs/docs", data, false},
        {data + "/docs/docs", data, true},
        {data + "/docs/docs/deeper", dir_ / "alias/docs", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.destination + (c.sync ? " /SYNC" : ""));
        test::EngineRun engine;
        engine.AddJob(c.source, c.destination).SyncMode = c.sync;
        engine.Run();
        ASSERT_EQ(engine.ErrorKeys(), Keys{"ERROR_9"}) << engine.Describe();
        EXPECT_EQ(engine.run.ErrorList[0].Path, c.source);
        EXPECT_EQ(engine.run.ErrorList[0].OtherPath, c.destination);
        EXPECT_EQ(engine.run.CopiedFiles, 0u);
        EXPECT_EQ(Snapshot(data), before);
        EXPECT_EQ(engine.observer.Phases(), (std::vector<int>{1, 2})) << "no synchronise phase";
    }
}

TEST_F(SafetyTest, SynchroniseNeverRunsWithoutItsSource) {
    WriteFile(dst_ + "/a.txt", "backup");
    WriteFile(dst_ + "/docs/b.txt", "backup");
    WriteFile(dir_ / "a-file", "the source root is a file");
    std::vector<std::string> before = Snapshot(dst_);
    for (const std::string& source : {dir_ / "unplugged", dir_ / "a-file"}) {
        test::EngineRun engine;
        engine.AddJob(source, dst_).SyncMode = true;
        engine.Run();
        ASSERT_EQ(engine.ErrorKeys(), Keys{"ERROR_2"}) << source;
        EXPECT_EQ(engine.run.ErrorList[0].Path, source);
        EXPECT_EQ(engine.run.ErrorList[0].OtherPath, dst_);
        EXPECT_EQ(Snapshot(dst_), before) << source;
        EXPECT_EQ(engine.observer.Phases(), (std::vector<int>{1, 2})) << "no synchronise phase";
    }
}

TEST_F(SafetyTest, ASourceNamedByASharePathIsAnErrorAndDeletesNothing) {
    // The runtime reads sources only from local or mounted folders; read as
    // a local path a share path names nothing, which for a source would
    // mean "copy nothing" without a word.
    WriteFile(dst_ + "/a.txt", "backup");
    std::vector<std::string> before = Snapshot(dst_);
    for (const std::string source : {"\\\\server\\office\\docs", "smb://server/office/docs"}) {
        test::EngineRun engine;
        engine.AddJob(source, dst_).SyncMode = true;
        engine.Run();
        ASSERT_EQ(engine.ErrorKeys(), Keys{"ERROR_SHARE_SOURCE"}) << source;
        EXPECT_EQ(engine.run.ErrorList[0].Path, source);
        EXPECT_EQ(engine.run.ErrorList[0].OtherPath, dst_);
        EXPECT_EQ(Snapshot(dst_), before) << source;
        EXPECT_EQ(engine.observer.Phases(), (std::vector<int>{1, 2})) << "no synchronise phase";
    }
}

TEST_F(SafetyTest, UnlistableSourceRootNeverEmptiesTheBackup) {
    MakeSource();
    WriteFile(dst_ + "/a.txt", "backup");
    std::vector<std::string> before = Snapshot(dst_);
    std::optional<std::string> result = test::RunInChild([&] {
        if (!test::DropFilePermissionOverrides()) return std::string("SKIP");
        ::chmod(src_.c_str(), 0);
        test::EngineRun engine;
        engine.AddJob(src_, dst_).SyncMode = true;
        engine.Run();
        std::string keys;
        for (const std::string& k : engine.ErrorKeys()) keys += k + " ";
        return keys + "| " + engine.run.ErrorList.at(0).Path;
    });
    ::chmod(src_.c_str(), 0755);
    ASSERT_TRUE(result);
    if (*result == "SKIP") GTEST_SKIP() << "cannot drop the permission capabilities";
    EXPECT_EQ(*result, "ERROR_2 | " + src_);
    EXPECT_EQ(Snapshot(dst_), before);
}

TEST_F(SafetyTest, FolderLinksAreNeverFollowedByTheWalks) {
    MakeSource();
    fs::create_directory_symlink(".", src_ + "/loop");
    fs::create_directory_symlink("..", src_ + "/docs/up");
    WriteFile(dir_ / "elsewhere/secret.txt", "not part of the job");
    fs::create_directory_symlink(dir_ / "elsewhere", src_ + "/escape");
    fs::create_symlink(src_ + "/a.txt", src_ + "/file-link.txt");
    test::EngineRun engine;
    engine.AddJob(src_, dst_).SyncMode = true;
    engine.Run();
    EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
    // A link to a file is copied as the file it names.
    EXPECT_EQ(TreeContent(dst_),
              (Tree{{"a.txt", "alpha"}, {"docs/b.txt", "beta"}, {"file-link.txt", "alpha"}}));
    EXPECT_EQ(engine.run.Jobs[0].TotalBytes, 14u);
}

TEST_F(SafetyTest, EntriesTheWalksSkipKeepTheirBackup) {
    MakeSource();
    WriteFile(dir_ / "elsewhere/inner.txt", "not part of the job");
    // In the source: a link to a folder, dangling links, a pipe; in the
    // backup, what those names held before they became what they are.
    fs::create_directory_symlink(dir_ / "elsewhere", src_ + "/folder-link");
    fs::create_symlink(dir_ / "nowhere", src_ + "/dangling.txt");
    fs::create_symlink(dir_ / "nowhere", src_ + "/docs/never-backed-up.txt");
    ASSERT_EQ(::mkfifo((src_ + "/pipe").c_str(), 0644), 0);
    WriteFile(dst_ + "/folder-link/old.txt", "backup of the folder");
    WriteFile(dst_ + "/dangling.txt", "backup of what the link named");
    WriteFile(dst_ + "/pipe", "backup of a file once named so");
    WriteFile(dst_ + "/orphan.txt", "deleted");
    for (int round = 0; round < 2; ++round) {
        test::EngineRun engine;
        engine.AddJob(src_, dst_).SyncMode = true;
        engine.Run();
        // A dangling link names nothing to back up: no error, so a clean run
        // stays possible where such links are normal.
        EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
        EXPECT_EQ(TreeContent(dst_), (Tree{{"a.txt", "alpha"},
                                           {"dangling.txt", "backup of what the link named"},
                                           {"docs/b.txt", "beta"},
                                           {"folder-link/old.txt", "backup of the folder"},
                                           {"pipe", "backup of a file once named so"}}));
    }
    EXPECT_TRUE(fs::is_symlink(src_ + "/dangling.txt"));
}

TEST_F(SafetyTest, DeletionRemovesLinksNeverWhatTheyPointTo) {
    WriteFile(src_ + "/kept.txt", "k");
    WriteFile(dir_ / "outside/precious.txt", "must survive");
    WriteFile(dir_ / "outside/sub/more.txt", "must survive too");
    fs::create_directories(dst_ + "/orphan");
    fs::create_directory_symlink(dir_ / "outside", dst_ + "/orphan/link-to-folder");
    fs::create_directory_symlink(dir_ / "outside", dst_ + "/link-to-folder");
    fs::create_symlink(dir_ / "outside/precious.txt", dst_ + "/link-to-file");
    fs::create_symlink(dir_ / "nowhere", dst_ + "/dangling");
    std::vector<std::string> outside = Snapshot(dir_ / "outside");

    test::EngineRun engine;
    engine.AddJob(src_, dst_).SyncMode = true;
    engine.Run();
    EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
    EXPECT_EQ(TreeContent(dst_), (Tree{{"kept.txt", "k"}}));
    EXPECT_EQ(Snapshot(dir_ / "outside"), outside);
}

TEST_F(SafetyTest, DeletionNeverEntersAnotherMount) {
    WriteFile(src_ + "/kept.txt", "k");
    WriteFile(dir_ / "elsewhere/precious.txt", "must survive");
    WriteFile(dst_ + "/orphan/plain.txt", "deleted");
    fs::create_directories(dst_ + "/orphan/mounted");
    std::optional<std::string> result = test::RunInChild([&] {
        // A bind mount of a folder of the same file system, seen only here.
        if (::unshare(CLONE_NEWNS) != 0) return std::string("SKIP unshare");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("SKIP private");
        }
        std::string target = dst_ + "/orphan/mounted";
        if (::mount((dir_ / "elsewhere").c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return std::string("SKIP bind");
        }
        test::EngineRun engine;
        engine.AddJob(src_, dst_).SyncMode = true;
        engine.Run();
        std::string keys;
        for (const std::string& k : engine.ErrorKeys()) keys += k + " ";
        return keys + "| " +
               (test::Exists(dst_ + "/orphan/plain.txt") ? "plain kept" : "plain gone");
    });
    ASSERT_TRUE(result);
    if (result->starts_with("SKIP")) GTEST_SKIP() << "no mount namespace: " << *result;
    EXPECT_EQ(*result, "ERROR_7 | plain gone");
    EXPECT_EQ(ReadFile(dir_ / "elsewhere/precious.txt"), "must survive");
}

TEST_F(SafetyTest, CopiesNeverWriteThroughTheDestination) {
    WriteFile(src_ + "/a.txt", "new");
    WriteFile(src_ + "/b.txt", "source b");
    WriteFile(dir_ / "outside/target.txt", "must survive");
    fs::create_directories(dst_);
    // A link in the backup is replaced by the copy, not written through.
    fs::create_symlink(dir_ / "outside/target.txt", dst_ + "/a.txt");
    // A hard link to the source is the source itself.
    fs::create_hard_link(src_ + "/b.txt", dst_ + "/b.txt");
    test::EngineRun engine;
    engine.AddJob(src_, dst_).CopyAlways = true;
    engine.Run();
    EXPECT_EQ(engine.ErrorKeys(), Keys{"ERROR_3"}) << engine.Describe();
    EXPECT_EQ(engine.run.ErrorList.at(0).Path, src_ + "/b.txt");
    EXPECT_EQ(ReadFile(dir_ / "outside/target.txt"), "must survive");
    EXPECT_FALSE(fs::is_symlink(dst_ + "/a.txt"));
    EXPECT_EQ(ReadFile(dst_ + "/a.txt"), "new");
    EXPECT_EQ(ReadFile(src_ + "/b.txt"), "source b");
}

TEST_F(SafetyTest, FailedReadIsNeverACompletedCopy) {
    // Reading /proc/self/mem at its start fails for real (EIO).
    fs::create_directories(src_);
    fs::create_symlink("/proc/self/mem", src_ + "/unreadable.bin");
    fs::create_symlink("/proc/self/mem", src_ + "/fresh.bin");
    WriteFile(dst_ + "/unreadable.bin", "last good backup");
    test::EngineRun engine;
    TJob& job = engine.AddJob(src_, dst_);
    job.LogOn = true;
    job.LogFile = dir_ / "read.log";
    engine.Run();
    EXPECT_EQ(engine.ErrorKeys(), (Keys{"ERROR_4", "ERROR_4"})) << engine.Describe();
    EXPECT_EQ(engine.run.CopiedFiles, 0u);
    EXPECT_EQ(ReadFile(dst_ + "/unreadable.bin"), "last good backup");
    EXPECT_FALSE(Exists(dst_ + "/fresh.bin"));
    EXPECT_EQ(TreeContent(dst_).size(), 1u) << "no temporary file is left";
    std::string log = ReadFile(dir_ / "read.log");
    EXPECT_EQ(log.find("Copied"), std::string::npos) << log;
    EXPECT_NE(log.find("Done with errors. Errors: 2"), std::string::npos) << log;
}

TEST_F(SafetyTest, NothingIsWrittenThroughAFolderLinkInTheDestination) {
    WriteFile(src_ + "/docs/report.txt", "new report");
    WriteFile(src_ + "/docs/sub/deep.txt", "deep");
    WriteFile(src_ + "/other/report.txt", "the source's other report");
    WriteFile(src_ + "/top.txt", "top");
    WriteFile(dir_ / "outside/report.txt", "outside, must survive");
    struct Case {
        const char* what;
        std::string target;
    } cases[] = {
        {"pointing outside", dir_ / "outside"},
        {"pointing into the source", src_ + "/other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dst_);
        fs::create_directories(dst_);
        fs::create_directory_symlink(c.target, dst_ + "/docs");
        std::vector<std::string> source = Snapshot(src_);
        std::vector<std::string> outside = Snapshot(dir_ / "outside");
        test::EngineRun engine;
        TJob& job = engine.AddJob(src_, dst_);
        job.LogOn = true;
        job.LogFile = dir_ / "links.log";
        engine.Run();
        ASSERT_EQ(engine.ErrorKeys(), Keys{"ERROR_1"}) << engine.Describe();
        EXPECT_EQ(engine.run.ErrorList[0].Path, src_ + "/docs");
        EXPECT_EQ(engine.run.ErrorList[0].OtherPath, dst_ + "/docs");
        EXPECT_EQ(Snapshot(src_), source);
        EXPECT_EQ(Snapshot(dir_ / "outside"), outside);
        EXPECT_FALSE(Exists(dir_ / "outside/sub"));
        // The rest of the job is backed up, and the log claims no copy that
        // went elsewhere.
        EXPECT_EQ(ReadFile(dst_ + "/other/report.txt"), "the source's other report");
        EXPECT_EQ(ReadFile(dst_ + "/top.txt"), "top");
        std::string log = ReadFile(dir_ / "links.log");
        EXPECT_EQ(log.find("Copied " + src_ + "/docs/"), std::string::npos) << log;
        fs::remove(dir_ / "links.log");
    }
}

TEST_F(SafetyTest, SynchroniseNeverDeletesInAnotherMount) {
    WriteFile(src_ + "/kept.txt", "k");
    WriteFile(src_ + "/walked-into/kept.txt", "k");
    WriteFile(dir_ / "elsewhere/precious.txt", "outside the destination");
    fs::create_directories(dst_ + "/tmpfs-orphan");
    fs::create_directories(dst_ + "/bind-orphan");
    fs::create_directories(dst_ + "/walked-into");
    std::optional<std::string> result = test::RunInChild([&] {
        if (!test::PrivateMounts()) return std::string("SKIP private mounts");
        // A tmpfs and a bind mount where the source has nothing, and a bind
        // mount where the source has a folder of that name.
        if (::mount("tmpfs", (dst_ + "/tmpfs-orphan").c_str(), "tmpfs", 0, "size=1m") != 0 ||
            ::mount((dir_ / "elsewhere").c_str(), (dst_ + "/bind-orphan").c_str(), nullptr, MS_BIND,
                    nullptr) != 0 ||
            ::mount((dir_ / "elsewhere").c_str(), (dst_ + "/walked-into").c_str(), nullptr, MS_BIND,
                    nullptr) != 0) {
            return std::string("SKIP mount");
        }
        WriteFile(dst_ + "/tmpfs-orphan/on-tmpfs.txt", "on the tmpfs");
        test::EngineRun engine;
        engine.AddJob(src_, dst_).SyncMode = true;
        engine.Run();
        std::string kept =
            Exists(dst_ + "/tmpfs-orphan/on-tmpfs.txt") ? "tmpfs kept" : "tmpfs gone";
        return test::ErrorsText(engine) + " | " + kept;
    });
    ASSERT_TRUE(result);
    if (result->starts_with("SKIP")) GTEST_SKIP() << *result;
    // Not ours: left whole, without an error.
    EXPECT_EQ(*result, "files 2 | tmpfs kept");
    EXPECT_EQ(ReadFile(dir_ / "elsewhere/precious.txt"), "outside the destination");
}

TEST_F(SafetyTest, EmptySourceNeverEmptiesTheBackup) {
    fs::create_directories(src_);  // an unplugged disk's empty mount point
    WriteFile(dst_ + "/a.txt", "backup");
    WriteFile(dst_ + "/docs/b.txt", "backup");
    std::vector<std::string> before = Snapshot(dst_);
    test::EngineRun engine;
    TJob& job = engine.AddJob(src_, dst_);
    job.SyncMode = true;
    job.LogOn = true;
    job.LogFile = dir_ / "empty.log";
    engine.Run();
    ASSERT_EQ(engine.ErrorKeys(), Keys{"ERROR_10"}) << engine.Describe();
    EXPECT_EQ(engine.run.ErrorList[0].Path, src_);
    EXPECT_EQ(engine.run.ErrorList[0].OtherPath, dst_);
    EXPECT_EQ(Snapshot(dst_), before);
    EXPECT_NE(ReadFile(dir_ / "empty.log").find("<E10> " + src_ + " -> " + dst_),
              std::string::npos);

    // An empty source with an empty backup is nothing to worry about.
    test::EngineRun both;
    both.AddJob(src_, dir_ / "empty-backup").SyncMode = true;
    fs::create_directories(dir_ / "empty-backup");
    both.Run();
    EXPECT_TRUE(both.run.ErrorList.empty()) << both.Describe();
}

TEST_F(SafetyTest, SourceUnmountedBeforeSynchronisingDeletesNothing) {
    WriteFile(dst_ + "/a.txt", "old backup of a");
    WriteFile(dst_ + "/docs/b.txt", "old backup of b");
    WriteFile(dst_ + "/orphan.txt", "an orphan, but not on this evidence");
    fs::create_directories(src_);
    std::optional<std::string> result = test::RunInChild([&] {
        if (!test::PrivateMounts()) return std::string("SKIP private mounts");
        if (::mount("tmpfs", src_.c_str(), "tmpfs", 0, "size=1m") != 0) {
            return std::string("SKIP mount");
        }
        WriteFile(src_ + "/a.txt", "a");
        WriteFile(src_ + "/docs/b.txt", "b");
        test::EngineRun engine;
        engine.AddJob(src_, dst_).SyncMode = true;
        // The share goes away between the copy and the synchronise phase:
        // its mount point, now empty, stays where it was.
        engine.InstallHooks().beforeSynchronise = [&] { ::umount2(src_.c_str(), MNT_DETACH); };
        engine.Run();
        return test::ErrorsText(engine);
    });
    ASSERT_TRUE(result);
    if (result->starts_with("SKIP")) GTEST_SKIP() << *result;
    EXPECT_EQ(*result, "ERROR_11 " + src_ + " | " + dst_ + "\nfiles 2");
    EXPECT_EQ(TreeContent(dst_), (Tree{{"a.txt", "a"},
                                       {"docs/b.txt", "b"},
                                       {"orphan.txt", "an orphan, but not on this evidence"}}));
}

TEST_F(SafetyTest, FailedListingIsAnErrorAndDeletesNothingThere) {
    // A real file system with a damaged folder block: an ext4 image whose
    // folder "big" lists part of its 600 files, then fails.
    std::string tree = dir_ / "tree";
    for (int i = 0; i < 600; ++i) {
        WriteFile(tree + "/big/a-file-with-a-rather-long-name-" + std::to_string(i) + ".txt", "x");
    }
    WriteFile(tree + "/fine/kept.txt", "kept");
    std::string image = dir_ / "disk.img";
    if (!test::RunQuietly({"mkfs.ext4", "-q", "-F", "-b", "1024", "-O", "metadata_csum,dir_index",
                           "-d", tree, image, "8M"})) {
        GTEST_SKIP() << "no mkfs.ext4";
    }
    // Files added at creation are listed plainly; indexing the folders puts
    // the names in hashed blocks, of which one is then damaged.
    test::RunProcess({"e2fsck", "-fyD", image});
    test::ProcessResult htree = test::RunProcess({"debugfs", "-R", "htree /big", image});
    size_t entry = htree.standardOutput.find("Entry #18:");
    size_t block = htree.standardOutput.find("block ", entry);
    if (htree.exitCode != 0 || entry == std::string::npos || block == std::string::npos) {
        GTEST_SKIP() << "no debugfs";
    }
    std::string logical = std::to_string(std::stoul(htree.standardOutput.substr(block + 6)));
    test::ProcessResult bmap = test::RunProcess({"debugfs", "-R", "bmap /big " + logical, image});
    ASSERT_EQ(bmap.exitCode, 0);
    std::uint64_t physical = std::stoull(bmap.standardOutput);
    {
        std::fstream disk(image, std::ios::in | std::ios::out | std::ios::binary);
        disk.seekp(static_cast<std::streamoff>(physical * 1024));
        std::string garbage(1024, '\x5a');
        disk.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    for (int i = 0; i < 5; ++i) {
        WriteFile(dst_ + "/big/orphan-" + std::to_string(i) + ".txt", "kept: the listing failed");
    }
    WriteFile(dst_ + "/fine/orphan.txt", "deleted");
    std::string mounted = dir_ / "mnt";
    fs::create_directories(mounted);
    std::optional<std::string> result = test::RunInChild([&] {
        if (!test::PrivateMounts()) return std::string("SKIP private mounts");
        if (!test::RunQuietly({"mount", "-o", "loop,ro", image, mounted})) {
            return std::string("SKIP loop mount");
        }
        test::EngineRun engine;
        engine.AddJob(mounted, dst_).SyncMode = true;
        engine.Run();
        std::string text = test::ErrorsText(engine);
        ::umount2(mounted.c_str(), MNT_DETACH);
        return text;
    });
    ASSERT_TRUE(result);
    if (result->starts_with("SKIP")) GTEST_SKIP() << *result;
    EXPECT_TRUE(result->starts_with("ERROR_2 " + mounted + "/big | " + dst_ + "/big\n")) << *result;
    long copied = std::stol(result->substr(result->rfind("files ") + 6));
    EXPECT_GT(copied, 1);
    EXPECT_LT(copied, 600);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Exists(dst_ + "/big/orphan-" + std::to_string(i) + ".txt"));
    EXPECT_FALSE(Exists(dst_ + "/fine/orphan.txt")) << "the synchronise phase ran elsewhere";
}

TEST_F(SafetyTest, TheRunsOwnFilesAreNeverDeleted) {
    MakeSource();
    // The source has a folder of that name too, so the walk enters it.
    WriteFile(src_ + "/counts/readme.txt", "counts");
    WriteFile(dst_ + "/orphan.txt", "deleted");
    for (int round = 0; round < 2; ++round) {
        test::EngineRun engine;
        engine.run.Settings.CounterFile = dst_ + "/counts/total.txt";
        engine.run.Settings.FlagFolder = dst_ + "/flags/";
        WriteFile(dst_ + "/counts/total.txt", "1\r\n2\r\n");
        // The lock another workstation holds this moment: a folder with its
        // holder; in the first round the lock file an older version left.
        std::filesystem::remove_all(dst_ + "/counts/total.txt.lock");
        WriteFile(dst_ + (round == 0 ? "/counts/total.txt.lock" : "/counts/total.txt.lock/holder"),
                  "PC07\r\n123\r\n0\r\n");
        WriteFile(dst_ + "/flags/hv_ok.flag", "");
        TJob& job = engine.AddJob(src_, dst_);
        job.SyncMode = true;
        job.LogOn = true;
        job.LogFile = dst_ + "/logs/backup.log";
        // Another job's log in this destination counts too.
        TJob& other = engine.AddJob(src_, dir_ / "second");
        other.LogOn = true;
        other.LogFile = dst_ + "/second.log";
        WriteFile(dst_ + "/second.log", "earlier run\r\n");
        engine.Run();
        EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
        for (const char* own :
             {"/logs/backup.log", "/second.log", "/counts/total.txt",
              round == 0 ? "/counts/total.txt.lock" : "/counts/total.txt.lock/holder",
              "/flags/hv_ok.flag"}) {
            EXPECT_TRUE(Exists(dst_ + own)) << own << " round " << round;
        }
        EXPECT_FALSE(Exists(dst_ + "/orphan.txt"));
    }
}

TEST_F(SafetyTest, CopiesAreNeverMoreReadableThanTheirSource) {
    ::umask(022);
    struct Case {
        const char* name;
        mode_t source;
        mode_t expected;
    } files[] = {
        {"private.txt", 0600, 0600}, {"group.txt", 0640, 0640},     {"program.sh", 0755, 0755},
        {"setuid.bin", 04755, 0755}, {"read-only.txt", 0444, 0444},
    };
    for (const Case& c : files) {
        WriteFile(src_ + "/new/" + c.name, "new");
        WriteFile(src_ + "/replaced/" + c.name, "replaced");
        WriteFile(dst_ + "/replaced/" + c.name, "old copy, readable by all");
        ::chmod((dst_ + "/replaced/" + c.name).c_str(), 0644);
        ::chmod((src_ + "/new/" + c.name).c_str(), c.source);
        ::chmod((src_ + "/replaced/" + c.name).c_str(), c.source);
    }
    // The backup's read-only copy is replaced like any other.
    ::chmod((dst_ + "/replaced/read-only.txt").c_str(), 0444);
    ::chmod((src_ + "/new").c_str(), 0700);
    ::chmod((src_ + "/replaced").c_str(), 0750);
    WriteFile(src_ + "/read-only-folder/a.txt", "a");
    ::chmod((src_ + "/read-only-folder").c_str(), 0555);
    auto mode = [](const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 07777;
    };
    test::EngineRun engine;
    engine.AddJob(src_, dst_);
    engine.Run();
    ::chmod((src_ + "/read-only-folder").c_str(), 0755);
    EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
    for (const Case& c : files) {
        EXPECT_EQ(mode(dst_ + "/new/" + c.name), c.expected) << "new " << c.name;
        EXPECT_EQ(mode(dst_ + "/replaced/" + c.name), c.expected) << "replaced " << c.name;
        EXPECT_EQ(ReadFile(dst_ + "/replaced/" + c.name), "replaced") << c.name;
    }
    // A new folder: its source folder's bits, plus the owner's rwx.
    EXPECT_EQ(mode(dst_ + "/new"), 0700u);
    EXPECT_EQ(mode(dst_ + "/read-only-folder"), 0755u);
    EXPECT_EQ(mode(dst_ + "/replaced"), 0750u) << "an existing folder follows its source";
}

TEST_F(SafetyTest, NoPartOfACopyEverShowsUnderItsNameAfterAKill) {
    // Killed in the middle of a large file, as by a power loss. A new copy
    // is written without a name and leaves nothing; a replaced backup keeps
    // its old content; a folder the run made has no final name yet. What
    // the killed run left is cleared by the next run, plain as that run is.
    struct Case {
        const char* what;
        const char* big;        // where the large file is
        const char* oldBackup;  // nullptr: none yet
        size_t leftovers;
    } cases[] = {{"a new copy", "big.bin", nullptr, 0},
                 {"a replaced backup", "big.bin", "old backup", 1},
                 {"a copy in a new folder", "new/big.bin", nullptr, 1}};
    const size_t size = 8 << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(src_);
        fs::remove_all(dst_);
        const std::string big = std::string("/") + c.big;
        WriteFile(src_ + big, std::string(size, 'b'));
        WriteFile(src_ + "/small.txt", "small");
        if (c.oldBackup != nullptr) WriteFile(dst_ + big, c.oldBackup);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            // The kill skips every destructor: the child's own temporary
            // folders go inside this test's folder, which the parent removes.
            fs::create_directories(dir_ / "child-tmp");
            ::setenv("TMPDIR", (dir_ / "child-tmp").c_str(), 1);
            test::EngineRun engine(65536);
            engine.AddJob(src_, dst_);
            engine.observer.onProgress = [&] {
                if (engine.thread->CurrentFileSize() == size &&
                    engine.thread->CurrentFileDone() > 0 &&
                    engine.thread->CurrentFileDone() < size) {
                    (void)!::write(ready[1], "k", 1);
                    while (true) ::pause();
                }
            };
            engine.Run();
            _exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        ssize_t got = ::read(ready[0], &byte, 1);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(ready[0]);
        ASSERT_EQ(got, 1) << "the copy never reached the large file";
        if (c.oldBackup == nullptr) {
            EXPECT_FALSE(Exists(dst_ + big)) << "a partial file under the final name";
        } else {
            EXPECT_EQ(ReadFile(dst_ + big), c.oldBackup);
        }
        EXPECT_FALSE(Exists(dst_ + "/new")) << "a new folder named before its files were written";
        size_t leftovers = 0;
        for (const auto& entry : fs::directory_iterator(dst_)) {
            if (entry.path().filename().string().starts_with(".hv~")) ++leftovers;
        }
        EXPECT_EQ(leftovers, c.leftovers);

        test::EngineRun again;
        again.AddJob(src_, dst_);
        again.Run();
        EXPECT_TRUE(again.run.ErrorList.empty()) << again.Describe();
        EXPECT_EQ(TreeContent(dst_), TreeContent(src_));
    }
}

TEST_F(SafetyTest, AStopInANewFolderKeepsItsWholeCopiesUnderTheirNames) {
    // Stopped while a large file of a folder the run made is copied: the
    // folder takes its name with what was complete, the unfinished copy is
    // gone, and nothing waits under a temporary name.
    const size_t size = 8 << 20;
    for (int i = 0; i < 5; ++i) WriteFile(src_ + "/new/small" + std::to_string(i), "small");
    WriteFile(src_ + "/new/big.bin", std::string(size, 'b'));
    test::EngineRun engine(65536);
    engine.AddJob(src_, dst_).LogOn = true;
    bool stopped = false;
    engine.observer.onProgress = [&] {
        if (!stopped && engine.thread->CurrentFileSize() == size &&
            engine.thread->CurrentFileDone() > 0) {
            stopped = true;
            engine.gate.Stop();
        }
    };
    engine.Run();
    ASSERT_TRUE(stopped) << "the copy never reached the large file";
    EXPECT_FALSE(Exists(dst_ + "/new/big.bin"));
    size_t logged = 0;
    for (const TLogEntry& entry : engine.log.LogEntries()) logged += entry.Action == "Copied";
    const Tree copied = TreeContent(dst_);
    EXPECT_EQ(copied.size(), logged) << "every copy told is a backup under its name";
    for (const auto& [path, content] : copied) {
        EXPECT_TRUE(path.starts_with("new/small")) << path;
        EXPECT_EQ(content, "small") << path;
    }
    for (const auto& entry : fs::recursive_directory_iterator(dst_)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".hv~")) << entry.path();
    }
}

TEST_F(SafetyTest, AFolderOfTheSameNameThatAnotherRunMadeMeanwhileTakesTheCopies) {
    // Two computers backing up into one folder make the same new folder at
    // the same time; the other one names its folder first. This run's
    // copies go into that folder and the run goes on there, without errors.
    for (int i = 0; i < 12; ++i) {
        WriteFile(src_ + "/new/f" + std::to_string(i), "ours " + std::to_string(i));
    }
    WriteFile(src_ + "/new/f0", "ours 0, newer");
    WriteFile(dst_ + "/keep.txt", "kept");
    test::EngineRun engine;
    engine.AddJob(src_, dst_).LogOn = true;
    bool theirsMade = false;
    engine.gate.SetPassedHook([&] {
        if (theirsMade) return;
        for (const auto& entry : fs::directory_iterator(dst_)) {
            if (!entry.path().filename().string().starts_with(".hv~")) continue;
            if (std::distance(fs::directory_iterator(entry.path()), fs::directory_iterator()) < 4) {
                return;
            }
            // Their copies: one of a name this run already wrote, and one of
            // its own.
            WriteFile(dst_ + "/new/f0", "theirs");
            WriteFile(dst_ + "/new/theirs.txt", "theirs");
            theirsMade = true;
        }
    });
    engine.Run();
    ASSERT_TRUE(theirsMade) << "the folder never waited for its name";
    EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
    Tree expected = TreeContent(src_);
    expected.emplace_back("keep.txt", "kept");
    expected.emplace_back("new/theirs.txt", "theirs");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TreeContent(dst_), expected);
    for (const auto& entry : fs::directory_iterator(dst_)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".hv~")) << entry.path();
    }
}

TEST_F(SafetyTest, AFolderAKilledRunLeftWithoutItsNameGoesOnlyWhenItHoldsOnlyFiles) {
    // A killed run leaves a folder it made under a temporary name, holding
    // the files it wrote there (the last one perhaps a part). The next run
    // removes it; one of such a name that holds anything else is not a
    // run's and stays whole, and a source folder of such a name is backed
    // up like any other.
    WriteFile(src_ + "/a.txt", "alpha");
    WriteFile(src_ + "/.hv~0000000d.tmp/doc.txt", "a folder of the user's");
    WriteFile(dst_ + "/.hv~0000000a.tmp/whole.txt", "whole");
    WriteFile(dst_ + "/.hv~0000000a.tmp/part.bin", "par");
    WriteFile(dst_ + "/.hv~0000000b.tmp/file.txt", "kept");
    WriteFile(dst_ + "/.hv~0000000b.tmp/inner/file.txt", "kept");
    fs::create_directories(dst_ + "/.hv~0000000c.tmp");
    fs::create_symlink(src_ + "/a.txt", dst_ + "/.hv~0000000c.tmp/link");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        test::EngineRun engine;
        engine.AddJob(src_, dst_);
        engine.Run();
        EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
        EXPECT_FALSE(Exists(dst_ + "/.hv~0000000a.tmp"));
        EXPECT_EQ(ReadFile(dst_ + "/.hv~0000000b.tmp/file.txt"), "kept");
        EXPECT_EQ(ReadFile(dst_ + "/.hv~0000000b.tmp/inner/file.txt"), "kept");
        EXPECT_TRUE(fs::is_symlink(dst_ + "/.hv~0000000c.tmp/link"));
        EXPECT_EQ(ReadFile(dst_ + "/.hv~0000000d.tmp/doc.txt"), "a folder of the user's");
        EXPECT_EQ(ReadFile(dst_ + "/a.txt"), "alpha");
    }
}

TEST_F(SafetyTest, AFileChangedWhileItIsCopiedIsNeverBackedUpHalfOldHalfNew) {
    // The source changes after the copy's first block, as when a program
    // saves while the backup runs. The copy is thrown away and made once
    // more; a file that changes during that copy too is an error of its own,
    // and its last good backup stays.
    const size_t size = 4 << 20;  // several kernel blocks at this buffer size
    using Change = std::function<void(const std::string&)>;
    Change rewrite = [&](const std::string& path) {
        std::string text = ReadFile(path);
        WriteFile(path, std::string(text.size(), static_cast<char>(text[0] + 1)));
    };
    Change truncate = [&](const std::string& path) {
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(fs::file_size(path) / 3)), 0);
    };
    Change replace = [&](const std::string& path) {
        WriteFile(path + ".new", std::string(size, 'n'));
        fs::rename(path + ".new", path);
    };
    Change recreate = [&](const std::string& path) {
        fs::remove(path);
        WriteFile(path, std::string(size, 'n'));
    };
    struct Case {
        const char* what;
        Change change;
        int changes;  // how many copies of the file see a change
        const char* oldBackup;
    } cases[] = {
        {"rewritten once", rewrite, 1, "old backup"},
        {"rewritten at every copy", rewrite, 2, "old backup"},
        {"cut short at every copy", truncate, 2, "old backup"},
        {"replaced by a new file at every copy", replace, 2, "old backup"},
        {"deleted and written anew at every copy", recreate, 2, "old backup"},
        {"rewritten at every copy, no backup yet", rewrite, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(src_);
        fs::remove_all(dst_);
        WriteFile(src_ + "/report.doc", std::string(size, 'a'));
        if (c.oldBackup != nullptr) WriteFile(dst_ + "/report.doc", c.oldBackup);
        test::EngineRun engine(65536);
        engine.AddJob(src_, dst_);
        test::HookedCopy& hooked = engine.InstallHooks();
        int changed = 0;
        hooked.kernelCopy = [&](int in, int out, size_t block) {
            // At the second block of a copy: its start is then old content.
            bool secondBlock = ::lseek(in, 0, SEEK_CUR) == 1 << 20 && ::lseek(out, 0, SEEK_CUR) > 0;
            if (secondBlock && changed < c.changes) {
                ++changed;
                // Past the clock's tick, so the change shows in the dates.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                c.change(src_ + "/report.doc");
            }
            return hooked.RealKernelCopy(in, out, block);
        };
        engine.Run();
        EXPECT_EQ(changed, c.changes);
        if (c.changes == 1) {
            EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
            EXPECT_EQ(engine.run.CopiedFiles, 1u);
            EXPECT_EQ(TreeContent(dst_), TreeContent(src_));
            continue;
        }
        ASSERT_EQ(engine.ErrorKeys(), Keys{"ERROR_CHANGED"}) << engine.Describe();
        EXPECT_EQ(engine.run.ErrorList[0].Path, src_ + "/report.doc");
        EXPECT_EQ(engine.run.ErrorList[0].OtherPath, dst_ + "/report.doc");
        EXPECT_EQ(engine.run.CopiedFiles, 0u);
        if (c.oldBackup != nullptr) {
            EXPECT_EQ(TreeContent(dst_), (Tree{{"report.doc", c.oldBackup}}));
        } else {
            EXPECT_TRUE(TreeContent(dst_).empty()) << "a copy no version ever held";
        }
    }
}

TEST_F(SafetyTest, SparseFilesStaySparse) {
    // 16 MiB that hold 1 MiB and a few bytes of data, with a hole at the end:
    // the backup needs as little room as the source, whether the kernel
    // copies or the engine reads and writes.
    const off_t size = 16 << 20;
    std::string data(1 << 20, 'd');
    struct Case {
        const char* what;
        bool kernelCopies;
    } cases[] = {{"copied by the kernel", true}, {"read and written", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(src_);
        fs::remove_all(dst_);
        fs::create_directories(src_);
        std::string file = src_ + "/disk.img";
        {
            std::ofstream out(file, std::ios::binary);
            out << "head";
            out.seekp(5 << 20);
            out << data;
        }
        ASSERT_EQ(::truncate(file.c_str(), size), 0);
        struct stat source {};
        ASSERT_EQ(::stat(file.c_str(), &source), 0);
        if (source.st_blocks * 512 >= size) GTEST_SKIP() << "no holes on this file system";
        test::EngineRun engine(65536);
        engine.AddJob(src_, dst_);
        test::HookedCopy& hooked = engine.InstallHooks();
        hooked.kernelCopy = [&](int in, int out, size_t block) -> ssize_t {
            if (c.kernelCopies) return hooked.RealKernelCopy(in, out, block);
            errno = EXDEV;
            return -1;
        };
        engine.Run();
        EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
        EXPECT_EQ(engine.run.Jobs[0].DoneBytes, static_cast<std::uint64_t>(size));
        struct stat copy {};
        ASSERT_EQ(::stat((dst_ + "/disk.img").c_str(), &copy), 0);
        EXPECT_EQ(copy.st_size, size);
        EXPECT_LE(copy.st_blocks, source.st_blocks + 64) << "holes filled with zeros";
        EXPECT_TRUE(ReadFile(dst_ + "/disk.img") == ReadFile(file)) << "content differs";
    }
}

TEST_F(SafetyTest, PermissionChangesReachUnchangedBackups) {
    // A chmod at the source changes neither size nor date: the files are
    // skipped as unchanged, and their backup must still follow.
    ::umask(022);
    WriteFile(src_ + "/pw.txt", "secret");
    WriteFile(src_ + "/tool.sh", "run");
    WriteFile(src_ + "/private/notes.txt", "mine");
    WriteFile(src_ + "/sealed/old.txt", "kept");
    WriteFile(src_ + "/theirs.txt", "backup owned by another user");
    auto mode = [](const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 07777;
    };
    test::EngineRun first;
    first.AddJob(src_, dst_);
    first.Run();
    ASSERT_TRUE(first.run.ErrorList.empty()) << first.Describe();
    ASSERT_EQ(mode(dst_ + "/pw.txt"), 0644u);
    ASSERT_EQ(::chown((dst_ + "/theirs.txt").c_str(), 65534, 65534), 0);

    struct Case {
        const char* path;
        mode_t source;
        mode_t backup;
    } cases[] = {
        {"/pw.txt", 0600, 0600},     {"/tool.sh", 04755, 0755},  // never setuid in the backup
        {"/private", 0700, 0700},                                // a folder made private
        {"/sealed", 01555, 0755},     // a folder keeps its owner's rwx, no sticky bit
        {"/theirs.txt", 0600, 0644},  // cannot be changed: an error, not a silence
    };
    for (const Case& c : cases) ASSERT_EQ(::chmod((src_ + c.path).c_str(), c.source), 0);
    std::optional<std::string> result = test::RunInChild([&] {
        if (!test::DropFilePermissionOverrides()) return std::string("SKIP");
        test::EngineRun again;
        again.AddJob(src_, dst_);
        again.Run();
        return test::ErrorsText(again);
    });
    ::chmod((src_ + "/sealed").c_str(), 0755);
    ASSERT_TRUE(result);
    if (*result == "SKIP") GTEST_SKIP() << "cannot drop the permission capabilities";
    EXPECT_EQ(*result,
              "ERROR_PERMISSIONS " + src_ + "/theirs.txt | " + dst_ + "/theirs.txt\nfiles 0");
    for (const Case& c : cases) EXPECT_EQ(mode(dst_ + c.path), c.backup) << c.path;
}

}  // namespace
}  // namespace halvora
