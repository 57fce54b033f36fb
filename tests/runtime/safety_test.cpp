// The safety rules of the copy engine: a job never damages its own source,
// never empties a backup because the source is unreachable, never follows a
// link out of its trees, and never takes a failed read for a copy.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine_test_support.h"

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

TEST_F(SafetyTest, SourceInsideTheDestinationSurvivesSynchronising) {
    MakeSource();
    // The backup of "data/src" goes into "data", the folder that holds it.
    std::string data = dir_ / "data";
    std::string source = data + "/src";
    fs::create_directories(data);
    fs::rename(src_, source);
    WriteFile(data + "/orphan.txt", "deleted");
    std::vector<std::string> before = Snapshot(source);
    for (int round = 0; round < 2; ++round) {
        test::EngineRun engine;
        engine.AddJob(source, data).SyncMode = true;
        engine.Run();
        EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
        EXPECT_EQ(Snapshot(source), before);
        EXPECT_EQ(ReadFile(data + "/a.txt"), "alpha");
        EXPECT_FALSE(Exists(data + "/orphan.txt"));
    }
}

TEST_F(SafetyTest, FolderThatHoldsTheSourceIsNeverDeleted) {
    std::string data = dir_ / "data";
    std::string source = data + "/X/Y/src";
    WriteFile(source + "/a.txt", "alpha");
    WriteFile(data + "/X/other.txt", "beside the source");
    std::vector<std::string> before = Snapshot(data + "/X");
    test::EngineRun engine;
    engine.AddJob(source, data).SyncMode = true;
    engine.Run();
    EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
    // X is not in the source, but deleting it would delete the source.
    std::vector<std::string> after = Snapshot(data + "/X");
    EXPECT_EQ(after, before);
    EXPECT_EQ(ReadFile(data + "/a.txt"), "alpha");
}

TEST_F(SafetyTest, SameFolderCopiesAndDeletesNothing) {
    MakeSource();
    fs::create_symlink(src_, dir_ / "alias");
    std::vector<std::string> before = Snapshot(src_);
    for (const std::string& dest : {src_, src_ + "/", dir_ / "alias", dir_ / "src/../src"}) {
        test::EngineRun engine;
        TJob& job = engine.AddJob(src_, dest);
        job.CopyAlways = true;  // /A:TRUE
        job.SyncMode = true;
        engine.Run();
        ASSERT_EQ(engine.ErrorKeys(), Keys{"ERROR_3"}) << dest << "\n" << engine.Describe();
        EXPECT_EQ(engine.run.ErrorList[0].Path, src_);
        EXPECT_EQ(engine.run.ErrorList[0].OtherPath, dest);
        EXPECT_EQ(engine.run.CopiedFiles, 0u);
        EXPECT_EQ(engine.run.CopiedBytes, 0u);
        EXPECT_EQ(Snapshot(src_), before) << dest;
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

TEST_F(SafetyTest, DanglingLinkInTheSourceIsReportedAndKept) {
    MakeSource();
    fs::create_symlink(dir_ / "nowhere", src_ + "/dangling.txt");
    fs::create_symlink(dir_ / "nowhere", src_ + "/docs/never-backed-up.txt");
    WriteFile(dst_ + "/dangling.txt", "backup of what the link named");
    test::EngineRun engine;
    engine.AddJob(src_, dst_).SyncMode = true;
    engine.Run();
    ASSERT_EQ(engine.ErrorKeys(), (Keys{"ERROR_2", "ERROR_2"})) << engine.Describe();
    EXPECT_TRUE(fs::is_symlink(src_ + "/dangling.txt"));
    EXPECT_TRUE(fs::is_symlink(src_ + "/docs/never-backed-up.txt"));
    // The source still has an entry of that name: its backup is kept.
    EXPECT_EQ(ReadFile(dst_ + "/dangling.txt"), "backup of what the link named");
}

TEST_F(SafetyTest, DeletionRemovesLinksNeverWhatTheyPointTo) {
    fs::create_directories(src_);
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
    EXPECT_TRUE(fs::is_empty(dst_));
    EXPECT_EQ(Snapshot(dir_ / "outside"), outside);
}

TEST_F(SafetyTest, DeletionNeverEntersAnotherMount) {
    fs::create_directories(src_);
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

}  // namespace
}  // namespace halvora
