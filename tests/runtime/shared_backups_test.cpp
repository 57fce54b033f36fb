// Jobs of one script that back up into the same folder, or one into the
// other's: a synchronising job never deletes another job's backup.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/runtime/engine_test_support.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using test::Exists;
using test::ReadFile;
using test::TreeContent;
using test::WriteFile;
using Tree = std::vector<std::pair<std::string, std::string>>;
using Keys = std::vector<std::string>;

class SharedBackupsTest : public test::TreeTest {
protected:
    std::string docs_ = dir_ / "docs";
    std::string usb_ = dir_ / "usb";
    std::string bk_ = dir_ / "bk/PC";
};

TEST_F(SharedBackupsTest, ABackupNestedInASynchronisedOneIsLeftAlone) {
    // Job A backs up docs into bk/PC with /SYNC; job B backs up a USB disk
    // into a folder below it. A's source has no folder of B's name, so for
    // A that folder is an orphan.
    struct Case {
        const char* what;
        std::string nested;  // B's destination
        bool nestedFirst;    // B listed before A
        bool usbPlugged;
    } cases[] = {
        {"B first", bk_ + "/usb", true, true},
        {"A first", bk_ + "/usb", false, true},
        {"A first, USB unplugged", bk_ + "/usb", false, false},
        {"B first, USB unplugged", bk_ + "/usb", true, false},
        {"deeper, B first", bk_ + "/disks/usb", true, true},
        {"through a link, A first", dir_ / "link-to-bk/usb", false, false},
    };
    fs::create_directories(dir_ / "bk");
    fs::create_directory_symlink(bk_, dir_ / "link-to-bk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ / "bk/PC");
        fs::remove_all(usb_);
        WriteFile(docs_ + "/letter.doc", "letter");
        WriteFile(usb_ + "/photo.jpg", "photo");
        WriteFile(usb_ + "/trip/map.pdf", "map");
        // The first runs, with the disk in.
        for (int round = 0; round < 2; ++round) {
            test::EngineRun engine;
            if (c.nestedFirst) engine.AddJob(usb_, c.nested);
            engine.AddJob(docs_, bk_).SyncMode = true;
            if (!c.nestedFirst) engine.AddJob(usb_, c.nested);
            engine.Run();
            ASSERT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
        }
        // An orphan of A's own, next to B's backup, still goes.
        WriteFile(bk_ + "/old.doc", "deleted at the source");
        if (!c.usbPlugged) fs::remove_all(usb_);
        test::EngineRun engine;
        if (c.nestedFirst) engine.AddJob(usb_, c.nested);
        engine.AddJob(docs_, bk_).SyncMode = true;
        if (!c.nestedFirst) engine.AddJob(usb_, c.nested);
        engine.Run();
        EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
        EXPECT_EQ(TreeContent(c.nested), (Tree{{"photo.jpg", "photo"}, {"trip/map.pdf", "map"}}));
        EXPECT_EQ(ReadFile(bk_ + "/letter.doc"), "letter");
        EXPECT_FALSE(Exists(bk_ + "/old.doc"));
    }
}

TEST_F(SharedBackupsTest, ASynchronisingJobSharingItsDestinationDeletesNothing) {
    // The script editor's trap: a second job added after changing only the
    // source. Equal destinations, or A's inside B's: whatever A deletes
    // there may be B's backup.
    struct Case {
        const char* what;
        std::string syncing;  // A's destination
        std::string other;    // B's destination
        bool madeBefore;      // the destinations exist before the first run
    } cases[] = {
        {"the same folder", bk_, bk_, true},
        {"the same folder, made by this run", bk_, bk_, false},
        {"the same folder, spelt otherwise", bk_ + "/", dir_ / "bk/./PC", false},
        {"A inside B", bk_ + "/usb", bk_, true},
        {"A inside B, made by this run", bk_ + "/usb", bk_, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ / "bk");
        fs::remove_all(docs_);
        fs::remove_all(usb_);
        WriteFile(docs_ + "/letter.doc", "letter");
        WriteFile(docs_ + "/usb/notes.txt", "docs holds a folder named usb too");
        WriteFile(usb_ + "/photo.jpg", "photo");
        if (c.madeBefore) fs::create_directories(c.syncing);
        for (bool otherFirst : {true, false}) {
            SCOPED_TRACE(otherFirst ? "B first" : "A first");
            test::EngineRun engine;
            TJob& first =
                engine.AddJob(otherFirst ? docs_ : usb_, otherFirst ? c.other : c.syncing);
            first.SyncMode = !otherFirst;
            TJob& second =
                engine.AddJob(otherFirst ? usb_ : docs_, otherFirst ? c.syncing : c.other);
            second.SyncMode = otherFirst;
            engine.Run();
            ASSERT_EQ(engine.ErrorKeys(), Keys{"ERROR_SHARED"}) << engine.Describe();
            // Both jobs named by what they back up.
            EXPECT_EQ(engine.run.ErrorList[0].Path, usb_);
            EXPECT_EQ(engine.run.ErrorList[0].OtherPath, docs_);
            EXPECT_EQ(engine.observer.Phases(), (std::vector<int>{1, 2, 1, 2}))
                << "no synchronise phase";
            EXPECT_EQ(ReadFile(c.other + "/letter.doc"), "letter");
            EXPECT_EQ(ReadFile(c.other + "/usb/notes.txt"), "docs holds a folder named usb too");
            EXPECT_EQ(ReadFile(c.syncing + "/photo.jpg"), "photo");
        }
    }
}

}  // namespace
}  // namespace halvora
