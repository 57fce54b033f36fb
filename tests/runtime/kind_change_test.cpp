// A name that was a file at the last backup and is a folder now, or the
// reverse: backed up in one run, the old kind going only once the new one is
// safe, and never when the old entry may be somebody else's.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/core/temporary_name.h"
#include "tests/runtime/engine_test_support.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TreeContent;
using test::WriteFile;
using Tree = std::vector<std::pair<std::string, std::string>>;
using Keys = std::vector<std::string>;

class KindChangeTest : public test::TreeTest {
protected:
    size_t Leftovers(const std::string& folder) {
        size_t count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (IsTemporaryName(entry.path().filename().string())) ++count;
        }
        return count;
    }
};

TEST_F(KindChangeTest, ANameThatChangedKindIsBackedUpInOneRun) {
    for (bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "/SYNC" : "plain");
        fs::remove_all(src_);
        fs::remove_all(dst_);
        WriteFile(src_ + "/report", "a file first");
        WriteFile(src_ + "/photos/a.jpg", "a");
        WriteFile(src_ + "/photos/trip/b.jpg", "b");
        {
            test::EngineRun engine;
            engine.AddJob(src_, dst_).SyncMode = sync;
            engine.Run();
            ASSERT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
        }
        fs::remove(src_ + "/report");
        WriteFile(src_ + "/report/part1.txt", "a folder now");
        fs::remove_all(src_ + "/photos");
        WriteFile(src_ + "/photos", "a file now");
        test::EngineRun engine;
        engine.AddJob(src_, dst_).SyncMode = sync;
        engine.Run();
        EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
        EXPECT_EQ(TreeContent(dst_), TreeContent(src_));
        EXPECT_EQ(engine.run.CopiedFiles, 2u);
        EXPECT_EQ(Leftovers(dst_), 0u);
    }
}

TEST_F(KindChangeTest, AFolderReplacedByAFileTheFilterSkipsGoesWithWhatItSelected) {
    // /FILES_ONLY:doc /SYNC: the file that took the folder's name is not the
    // job's to copy, so nothing replaces the folder's backup; its documents
    // go as the source's did, and what the filter never selects stays.
    WriteFile(src_ + "/minutes.txt/march.doc", "minutes");
    WriteFile(src_ + "/letter.doc", "letter");
    auto run = [&] {
        test::EngineRun engine;
        TJob& job = engine.AddJob(src_, dst_);
        job.SyncMode = true;
        job.FilterKind = kOnlyListed;
        job.FilterList = "doc";
        engine.Run();
        EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
    };
    run();
    WriteFile(dst_ + "/minutes.txt/photo.jpg", "another job's");
    fs::remove_all(src_ + "/minutes.txt");
    WriteFile(src_ + "/minutes.txt", "a plain file now");
    run();
    EXPECT_EQ(TreeContent(dst_),
              (Tree{{"letter.doc", "letter"}, {"minutes.txt/photo.jpg", "another job's"}}));
    fs::remove(dst_ + "/minutes.txt/photo.jpg");
    WriteFile(dst_ + "/minutes.txt/april.doc", "old");
    run();
    EXPECT_EQ(TreeContent(dst_), (Tree{{"letter.doc", "letter"}}));
}

TEST_F(KindChangeTest, AFailedCopyLeavesTheOldKindInPlace) {
    // Reading /proc/self/mem at its start fails for real.
    fs::create_directories(src_);
    fs::create_symlink("/proc/self/mem", src_ + "/photos");
    WriteFile(dst_ + "/photos/a.jpg", "the last good backup");
    test::EngineRun engine;
    engine.AddJob(src_, dst_).SyncMode = true;
    engine.Run();
    EXPECT_EQ(engine.ErrorKeys(), Keys{"ERROR_4"}) << engine.Describe();
    EXPECT_EQ(TreeContent(dst_), (Tree{{"photos/a.jpg", "the last good backup"}}));
}

TEST_F(KindChangeTest, WhatMayBeSomebodyElsesIsNeverReplaced) {
    // The source holds a file "photos" and a folder "report"; the backup
    // holds the other kinds, which belong to another job or to the run.
    struct Case {
        const char* what;
        std::function<void(test::EngineRun&)> setUp;
        Keys errors;
        Tree left;
    } cases[] = {
        {"another job's destination",
         [&](test::EngineRun& engine) {
             WriteFile(dir_ / "usb/b.jpg", "usb");
             engine.AddJob(dir_ / "usb", dst_ + "/photos");
         },
         Keys{"ERROR_3"}, Tree{{"photos/b.jpg", "usb"}, {"report/part1.txt", "a folder now"}}},
        {"the run's own log",
         [&](test::EngineRun& engine) {
             engine.run.Jobs[0].LogOn = true;
             engine.run.Jobs[0].LogFile = dst_ + "/report";
         },
         Keys{"ERROR_1"}, Tree{}},
        {"a destination another job writes into too",
         [&](test::EngineRun& engine) {
             fs::create_directories(dir_ / "other");
             engine.AddJob(dir_ / "other", dst_);
         },
         Keys{"ERROR_1", "ERROR_3", "ERROR_SHARED"},
         Tree{{"photos/b.jpg", "old photo"}, {"report", "old report"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(src_);
        fs::remove_all(dst_);
        WriteFile(src_ + "/photos", "a file now");
        WriteFile(src_ + "/report/part1.txt", "a folder now");
        WriteFile(dst_ + "/photos/b.jpg", "old photo");
        WriteFile(dst_ + "/report", "old report");
        test::EngineRun engine;
        engine.AddJob(src_, dst_).SyncMode = true;
        c.setUp(engine);
        engine.Run();
        std::vector<std::string> keys = engine.ErrorKeys();
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.errors) << engine.Describe();
        if (!c.left.empty()) {
            EXPECT_EQ(TreeContent(dst_), c.left);
        }
        EXPECT_TRUE(fs::is_directory(dst_ + "/report") ||
                    ReadFile(dst_ + "/report").starts_with("old report"));
    }
}

}  // namespace
}  // namespace halvora
