// The destination seam on a real share through libsmbclient: what a run
// writes, names, dates and removes there, hostile names, and the faults of
// a share that cannot be used.

#include "runtime/core/smb_destination.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/samba_share.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

using test::SambaShare;

class SmbDestinationTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = SambaShare::Unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
        share_ = std::make_unique<SambaShare>(dir_ / "smb");
        // libsmbclient reads its configuration from HOME once per process.
        ASSERT_EQ(::setenv("HOME", share_->ClientHome("PC07").c_str(), 1), 0);
    }
    std::string Root(const std::string& below) const {
        return "\\\\" + SambaShare::ServerName() + "\\" + SambaShare::ShareName() + below;
    }
    std::string Served(const std::string& below) const { return share_->servedFolder() + below; }

    test::TempDir dir_;
    std::unique_ptr<SambaShare> share_;
};

int WriteNamed(SmbDestination& dest, int folder, const std::string& temporary,
               const std::string& name, const std::string& content) {
    int file = dest.CreateFile(folder, temporary.c_str(), 0600);
    if (file < 0) return errno;
    if (dest.Write(file, content.data(), content.size()) != content.size()) return errno;
    if (!dest.Close(file)) return errno;
    if (!dest.Rename(folder, temporary.c_str(), name.c_str())) return errno;
    return 0;
}

TEST_F(SmbDestinationTest, AGuestRunWritesNamesDatesAndRemovesOnTheShare) {
    SmbDestination dest(std::nullopt);
    bool created = false;
    int root = dest.OpenRoot(Root("\\PC07\\Wednesday"), true, 0755, created);
    ASSERT_GE(root, 0) << std::strerror(errno);
    EXPECT_TRUE(created);
    EXPECT_EQ(dest.Fault(), ShareFault::None);
    // A handle is never a descriptor: a system call given one by mistake fails.
    struct stat st;
    EXPECT_NE(::fstat(root, &st), 0);
    int again = dest.OpenRoot(Root("\\PC07\\Wednesday"), true, 0755, created);
    ASSERT_GE(again, 0);
    EXPECT_FALSE(created);
    dest.CloseFolder(again);

    int sub = dest.MakeFolder(root, "Docs", 0755);
    ASSERT_GE(sub, 0) << std::strerror(errno);
    EXPECT_EQ(dest.MakeFolder(root, "Docs", 0755), -1);
    EXPECT_EQ(errno, EEXIST);

    // '%' and '#' mean something in a URL, and are plain characters here.
    const std::string name = "Report 100% #1 &co.txt";
    ASSERT_EQ(WriteNamed(dest, sub, "tmp-1", name, "first"), 0);
    EXPECT_EQ(test::ReadFile(Served("/PC07/Wednesday/Docs/" + name)), "first");
    EXPECT_FALSE(test::Exists(Served("/PC07/Wednesday/Docs/tmp-1")));
    // A new file never takes an existing name; a rename replaces the backup.
    EXPECT_EQ(dest.CreateFile(sub, name.c_str(), 0600), -1);
    EXPECT_EQ(errno, EEXIST);
    ASSERT_EQ(WriteNamed(dest, sub, "tmp-2", name, "second, longer"), 0);
    EXPECT_EQ(test::ReadFile(Served("/PC07/Wednesday/Docs/" + name)), "second, longer");

    EXPECT_EQ(dest.DatePlaceIn(sub), DatePlace::AfterRename);
    const timespec times[2] = {{1700000000, 0}, {1709630106, 0}};
    ASSERT_TRUE(dest.SetTimesAt(sub, name.c_str(), times));
    ASSERT_TRUE(dest.Look(sub, name.c_str(), st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mtime, 1709630106);
    EXPECT_EQ(st.st_size, 14);
    struct stat served;
    ASSERT_EQ(::stat(Served("/PC07/Wednesday/Docs/" + name).c_str(), &served), 0);
    EXPECT_EQ(served.st_mtime, 1709630106);

    std::vector<std::string> names;
    ASSERT_TRUE(dest.List(sub, names));
    EXPECT_EQ(names, std::vector<std::string>{name});
    ASSERT_TRUE(dest.Look(root, "Docs", st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_FALSE(dest.Look(sub, "missing", st));
    EXPECT_EQ(errno, ENOENT);

    ASSERT_TRUE(dest.Remove(sub, name.c_str()));
    EXPECT_FALSE(test::Exists(Served("/PC07/Wednesday/Docs/" + name)));
    names.clear();
    ASSERT_TRUE(dest.List(sub, names));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(dest.Flush(sub));
    dest.CloseFolder(sub);
    dest.CloseFolder(root);
}

// The synchronise walk decides by what a listing says of each name and
// recognises folders by the file id a look gives: both must tell the same.
TEST_F(SmbDestinationTest, AListingTellsWhatALookTellsAndFoldersGoOnlyWhenEmpty) {
    test::WriteFile(Served("/PC07/Old/a.txt"), "four");
    test::WriteFile(Served("/PC07/Old/Sub/b.txt"), "b");
    SmbDestination dest(std::nullopt);
    bool created = false;
    int root = dest.OpenRoot(Root("\\PC07"), false, 0755, created);
    ASSERT_GE(root, 0) << std::strerror(errno);
    int old = dest.OpenFolder(root, "Old");
    ASSERT_GE(old, 0) << std::strerror(errno);
    std::vector<ListedName> entries;
    ASSERT_TRUE(dest.ListLooked(old, entries));
    std::sort(entries.begin(), entries.end(),
              [](const ListedName& a, const ListedName& b) { return a.name < b.name; });
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Sub");
    EXPECT_TRUE(S_ISDIR(entries[0].st.st_mode));
    EXPECT_EQ(entries[1].name, "a.txt");
    EXPECT_TRUE(S_ISREG(entries[1].st.st_mode));
    EXPECT_EQ(entries[1].st.st_size, 4);
    for (const ListedName& entry : entries) {
        struct stat looked;
        ASSERT_TRUE(dest.Look(old, entry.name.c_str(), looked)) << entry.name;
        EXPECT_EQ(looked.st_dev, entry.st.st_dev) << entry.name;
        EXPECT_EQ(looked.st_ino, entry.st.st_ino) << entry.name;
    }
    EXPECT_TRUE(dest.CanRead(old, "a.txt"));
    EXPECT_FALSE(dest.MountAt(old, "Sub"));

    // The listing that tells no ids tells the rest as the one that does: in
    // a folder opened, the root, and a folder made now (a file in it read
    // only, one hidden).
    test::WriteFile(Served("/PC07/Old/Sub/ro.txt"), "ro");
    ASSERT_EQ(::chmod(Served("/PC07/Old/Sub/ro.txt").c_str(), 0444), 0);
    int made = dest.MakeFolder(old, "New", 0755);
    ASSERT_GE(made, 0) << std::strerror(errno);
    test::WriteFile(Served("/PC07/Old/New/n.txt"), "new");
    int openedSub = dest.OpenFolder(old, "Sub");
    ASSERT_GE(openedSub, 0);
    for (int folder : {old, root, made, openedSub}) {
        std::vector<ListedName> withIds;
        std::vector<ListedName> withoutIds;
        ASSERT_TRUE(dest.ListLooked(folder, withIds));
        ASSERT_TRUE(dest.ListLookedWithoutIds(folder, withoutIds));
        ASSERT_EQ(withIds.size(), withoutIds.size());
        ASSERT_FALSE(withIds.empty());
        auto byName = [](const ListedName& a, const ListedName& b) { return a.name < b.name; };
        std::sort(withIds.begin(), withIds.end(), byName);
        std::sort(withoutIds.begin(), withoutIds.end(), byName);
        for (size_t i = 0; i < withIds.size(); ++i) {
            const struct stat& a = withIds[i].st;
            const struct stat& b = withoutIds[i].st;
            SCOPED_TRACE(withIds[i].name);
            EXPECT_EQ(withIds[i].name, withoutIds[i].name);
            EXPECT_EQ(a.st_mode, b.st_mode);
            EXPECT_EQ(a.st_size, b.st_size);
            EXPECT_EQ(a.st_dev, b.st_dev);
            EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);
            EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec);
            EXPECT_EQ(a.st_uid, b.st_uid);
            EXPECT_NE(a.st_ino, 0u);
            EXPECT_EQ(b.st_ino, 0u);
        }
    }
    dest.CloseFolder(openedSub);
    dest.CloseFolder(made);
    std::filesystem::remove_all(Served("/PC07/Old/New"));
    ASSERT_EQ(::unlink(Served("/PC07/Old/Sub/ro.txt").c_str()), 0);

    // A folder that holds anything stays, and says why.
    EXPECT_FALSE(dest.RemoveFolder(root, "Old"));
    EXPECT_TRUE(errno == ENOTEMPTY || errno == EEXIST) << std::strerror(errno);
    EXPECT_TRUE(test::Exists(Served("/PC07/Old/Sub/b.txt")));
    int sub = dest.OpenFolder(old, "Sub");
    ASSERT_GE(sub, 0);
    ASSERT_TRUE(dest.Remove(sub, "b.txt"));
    dest.CloseFolder(sub);
    EXPECT_TRUE(dest.RemoveFolder(old, "Sub")) << std::strerror(errno);
    EXPECT_FALSE(test::Exists(Served("/PC07/Old/Sub")));
    EXPECT_TRUE(test::Exists(Served("/PC07/Old/a.txt")));
    dest.CloseFolder(old);
    dest.CloseFolder(root);
}

// A folder its parent's listing showed is opened on that listing's word,
// without a request: one made for it would have found it gone.
TEST_F(SmbDestinationTest, AFolderAListingShowedOpensWithoutAskingAgain) {
    test::WriteFile(Served("/PC07/Kept/Inner/x.txt"), "x");
    test::WriteFile(Served("/PC07/Gone/y.txt"), "y");
    test::WriteFile(Served("/PC07/a.txt"), "a");
    SmbDestination dest(std::nullopt);
    bool created = false;
    int root = dest.OpenRoot(Root("\\PC07"), false, 0755, created);
    ASSERT_GE(root, 0) << std::strerror(errno);
    std::vector<ListedName> listed;
    ASSERT_TRUE(dest.ListLookedWithoutIds(root, listed));
    std::sort(listed.begin(), listed.end(),
              [](const ListedName& a, const ListedName& b) { return a.name < b.name; });
    auto seen = [&](const char* name) {
        struct stat st {};
        if (const ListedName* entry = FindListed(listed, name)) {
            st = entry->st;
        } else {
            ADD_FAILURE() << name << " is not listed";
        }
        return st;
    };
    std::filesystem::remove_all(Served("/PC07/Gone"));

    struct stat gone = seen("Gone");
    int unasked = dest.OpenListedFolder(root, "Gone", gone);
    EXPECT_GE(unasked, 0) << "asked the share";
    std::vector<ListedName> inside;
    EXPECT_FALSE(dest.ListLookedWithoutIds(unasked, inside)) << "the folder is gone";
    dest.CloseFolder(unasked);
    struct stat looked;
    EXPECT_LT(dest.OpenFolderLooked(root, "Gone", looked), 0);
    EXPECT_EQ(errno, ENOENT);

    // What the listing told stays what the walk sees; what is inside is
    // listed as in a folder opened by a look, and so one level further.
    struct stat kept = seen("Kept");
    int keptFolder = dest.OpenListedFolder(root, "Kept", kept);
    ASSERT_GE(keptFolder, 0) << std::strerror(errno);
    EXPECT_TRUE(S_ISDIR(kept.st_mode));
    EXPECT_EQ(kept.st_ino, 0u);
    ASSERT_TRUE(dest.ListLookedWithoutIds(keptFolder, inside));
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].st.st_dev, kept.st_dev);
    int inner = dest.OpenListedFolder(keptFolder, "Inner", inside[0].st);
    ASSERT_GE(inner, 0) << std::strerror(errno);
    std::vector<ListedName> innermost;
    ASSERT_TRUE(dest.ListLookedWithoutIds(inner, innermost));
    ASSERT_EQ(innermost.size(), 1u);
    EXPECT_EQ(innermost[0].name, "x.txt");
    dest.CloseFolder(inner);
    dest.CloseFolder(keptFolder);

    // A listing's word on anything but a folder of this share is not taken:
    // the share is asked, as to open any folder.
    struct stat file = seen("a.txt");
    EXPECT_LT(dest.OpenListedFolder(root, "a.txt", file), 0);
    EXPECT_EQ(errno, ENOTDIR);
    struct stat elsewhere = seen("Kept");
    elsewhere.st_dev ^= 1;
    std::filesystem::remove_all(Served("/PC07/Kept"));
    EXPECT_LT(dest.OpenListedFolder(root, "Kept", elsewhere), 0);
    EXPECT_EQ(errno, ENOENT);
    dest.CloseFolder(root);
}

// A folder renamed while it is open keeps working, as a local descriptor
// does: its handle and those of what is open inside it follow it. A file
// moves from one open folder into another, replacing what its name held.
TEST_F(SmbDestinationTest, HandlesFollowARenamedFolderAndFilesMoveBetweenFolders) {
    SmbDestination dest(std::nullopt);
    bool created = false;
    int root = dest.OpenRoot(Root("\\PC07"), true, 0755, created);
    ASSERT_GE(root, 0) << std::strerror(errno);
    int waiting = dest.MakeFolder(root, ".hv~0000abcd.tmp", 0755);
    ASSERT_GE(waiting, 0) << std::strerror(errno);
    int inner = dest.MakeFolder(waiting, "inner", 0755);
    ASSERT_GE(inner, 0) << std::strerror(errno);
    ASSERT_EQ(WriteNamed(dest, waiting, "tmp-1", "a.txt", "alpha"), 0);
    ASSERT_TRUE(dest.Rename(root, ".hv~0000abcd.tmp", "Docs"));
    ASSERT_EQ(WriteNamed(dest, waiting, "tmp-2", "b.txt", "beta"), 0);
    ASSERT_EQ(WriteNamed(dest, inner, "tmp-3", "c.txt", "gamma"), 0);
    EXPECT_EQ(test::ReadFile(Served("/PC07/Docs/a.txt")), "alpha");
    EXPECT_EQ(test::ReadFile(Served("/PC07/Docs/b.txt")), "beta");
    EXPECT_EQ(test::ReadFile(Served("/PC07/Docs/inner/c.txt")), "gamma");
    EXPECT_FALSE(test::Exists(Served("/PC07/.hv~0000abcd.tmp")));

    test::WriteFile(Served("/PC07/Docs/inner/a.txt"), "older");
    ASSERT_TRUE(dest.MoveInto(waiting, "a.txt", inner));
    EXPECT_EQ(test::ReadFile(Served("/PC07/Docs/inner/a.txt")), "alpha");
    EXPECT_FALSE(test::Exists(Served("/PC07/Docs/a.txt")));
    EXPECT_FALSE(dest.MoveInto(waiting, "missing.txt", inner));
    dest.CloseFolder(inner);
    dest.CloseFolder(waiting);
    dest.CloseFolder(root);
}

TEST_F(SmbDestinationTest, NamesNeverLeaveTheirFolder) {
    SmbDestination dest(std::nullopt);
    bool created = false;
    int root = dest.OpenRoot(Root("\\PC07"), true, 0755, created);
    ASSERT_GE(root, 0) << std::strerror(errno);
    for (const char* hostile : {"..", ".", "", "a/b", "..\\x", "a\\b"}) {
        SCOPED_TRACE(hostile);
        EXPECT_EQ(dest.OpenFolder(root, hostile), -1);
        EXPECT_EQ(dest.MakeFolder(root, hostile, 0755), -1);
        EXPECT_EQ(dest.CreateFile(root, hostile, 0600), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    // Escapes in a name are the name's own bytes, never decoded on the way.
    ASSERT_EQ(WriteNamed(dest, root, "t", "%2e%2e", "x"), 0);
    EXPECT_EQ(test::ReadFile(Served("/PC07/%2e%2e")), "x");
    EXPECT_EQ(dest.OpenRoot(Root("\\PC07\\..\\other"), true, 0755, created), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(test::Exists(Served("/other")));
    // Only a folder is opened as one.
    EXPECT_EQ(dest.OpenFolder(root, "%2e%2e"), -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(dest.OpenRoot(Root("\\PC07\\%2e%2e\\below"), true, 0755, created), -1);
    EXPECT_EQ(errno, ENOTDIR);
    dest.CloseFolder(root);
}

// What the run's own files need: a log appended to run by run, a file read
// back whole, and neither ever done to a folder.
TEST_F(SmbDestinationTest, FilesAreAppendedToAndReadOnlyWhenRegular) {
    test::WriteFile(Served("/PC07/pc.log"), "line 1\r\n");
    ASSERT_EQ(::mkdir(Served("/PC07/folder.log").c_str(), 0755), 0);
    SmbDestination dest(std::nullopt);
    bool created = false;
    int root = dest.OpenRoot(Root("\\PC07"), false, 0755, created);
    ASSERT_GE(root, 0) << std::strerror(errno);

    for (const char* line : {"line 2\r\n", "line 3\r\n"}) {
        int file = dest.OpenToAppend(root, "pc.log", 0644);
        ASSERT_GE(file, 0) << std::strerror(errno);
        ASSERT_EQ(dest.Write(file, line, std::strlen(line)), std::strlen(line));
        ASSERT_TRUE(dest.Close(file)) << std::strerror(errno);
    }
    EXPECT_EQ(test::ReadFile(Served("/PC07/pc.log")), "line 1\r\nline 2\r\nline 3\r\n");
    int made = dest.OpenToAppend(root, "new.log", 0644);
    ASSERT_GE(made, 0) << std::strerror(errno);
    ASSERT_TRUE(dest.Close(made));
    EXPECT_EQ(test::ReadFile(Served("/PC07/new.log")), "");

    // Read back in pieces smaller than the file.
    const std::string big(100000, 'x');
    test::WriteFile(Served("/PC07/big.txt"), big);
    int file = dest.OpenToRead(root, "big.txt");
    ASSERT_GE(file, 0) << std::strerror(errno);
    std::string read;
    char buffer[7000];
    ssize_t n = 0;
    while ((n = dest.Read(file, buffer, sizeof buffer)) > 0) read.append(buffer, n);
    EXPECT_EQ(n, 0) << std::strerror(errno);
    EXPECT_TRUE(dest.Close(file));
    EXPECT_EQ(read, big);

    EXPECT_EQ(dest.OpenToAppend(root, "folder.log", 0644), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(dest.OpenToRead(root, "folder.log"), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(dest.OpenToRead(root, "missing.txt"), -1);
    EXPECT_EQ(errno, ENOENT);
    for (const char* hostile : {"..", "a/b", "..\\x"}) {
        EXPECT_EQ(dest.OpenToRead(root, hostile), -1) << hostile;
        EXPECT_EQ(dest.OpenToAppend(root, hostile, 0644), -1) << hostile;
    }
    dest.CloseFolder(root);
}

TEST_F(SmbDestinationTest, AShareThatCannotBeReachedIsOneFaultNamingTheServer) {
    SmbDestination dest(std::nullopt);
    bool created = false;
    // Nothing listens there: the server is on 127.0.0.1 only.
    EXPECT_EQ(dest.OpenRoot("\\\\127.0.0.2\\backup\\PC07", true, 0755, created), -1);
    EXPECT_EQ(dest.Fault(), ShareFault::Unreachable);
    EXPECT_EQ(dest.FaultServer(), "127.0.0.2");

    EXPECT_EQ(dest.OpenRoot(Root("").substr(0, Root("").rfind('\\')) + "\\nosuch\\PC07", true, 0755,
                            created),
              -1);
    EXPECT_EQ(dest.Fault(), ShareFault::Unreachable);
    EXPECT_EQ(dest.FaultServer(), SambaShare::ServerName());

    // A root that opens clears the last fault.
    EXPECT_GE(dest.OpenRoot(Root("\\PC07"), true, 0755, created), 0);
    EXPECT_EQ(dest.Fault(), ShareFault::None);
}

TEST_F(SmbDestinationTest, AUserSignsInWithItsPasswordAndAWrongOneIsRefused) {
    share_->AddUser("root", "Correct-Horse-7");
    bool created = false;

    SmbDestination wrong(ShareCredentials{"root", "", "wrong password"});
    EXPECT_EQ(wrong.OpenRoot(Root("\\PC07"), true, 0755, created), -1);
    EXPECT_EQ(wrong.Fault(), ShareFault::SignIn);
    EXPECT_EQ(wrong.FaultServer(), SambaShare::ServerName());
    EXPECT_FALSE(test::Exists(Served("/PC07")));

    SmbDestination right(ShareCredentials{"root", "", "Correct-Horse-7"});
    int root = right.OpenRoot(Root("\\PC07"), true, 0755, created);
    ASSERT_GE(root, 0) << std::strerror(errno);
    ASSERT_EQ(WriteNamed(right, root, "t", "a.txt", "by root"), 0);
    EXPECT_EQ(test::ReadFile(Served("/PC07/a.txt")), "by root");
}

// Once any client of a run finds the server not answering, no client of the
// run asks it anything more, not even a client made afterwards (the log's):
// each request would wait out its own time-out. The failure of one entry
// judges nothing, and the next run's clients ask again.
TEST_F(SmbDestinationTest, AServerFoundNotAnsweringIsAskedNothingMoreByTheRunsClients) {
    test::WriteFile(Served("/PC07/kept.txt"), "kept");
    auto outages = std::make_shared<ShareOutages>();
    SmbDestination walk(std::nullopt, outages);
    bool created = false;
    int root = walk.OpenRoot(Root("\\PC07"), false, 0755, created);
    ASSERT_GE(root, 0) << std::strerror(errno);
    std::unique_ptr<Destination> lane = walk.NewClient(root);
    ASSERT_NE(lane, nullptr);
    int adopted = lane->AdoptFolder(walk.FolderAddress(root));
    ASSERT_GE(adopted, 0);
    int file = lane->CreateFile(adopted, "in-flight.tmp", 0600);
    ASSERT_GE(file, 0) << std::strerror(errno);
    ASSERT_EQ(lane->Write(file, "part", 4), 4u);

    struct stat st;
    EXPECT_FALSE(walk.StoppedAnswering(root, ENOENT));
    EXPECT_TRUE(walk.Look(root, "kept.txt", st)) << std::strerror(errno);
    EXPECT_TRUE(walk.StoppedAnswering(root, ETIMEDOUT));
    // Whatever a request says afterwards, its server is gone.
    EXPECT_TRUE(lane->StoppedAnswering(adopted, EIO));

    EXPECT_FALSE(walk.Look(root, "kept.txt", st));
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_FALSE(walk.Remove(root, "kept.txt"));
    EXPECT_EQ(lane->Write(file, "more", 4), 0u);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_FALSE(lane->Close(file));
    EXPECT_EQ(lane->CreateFile(adopted, "new.txt", 0600), -1);
    SmbDestination log(std::nullopt, outages);
    EXPECT_EQ(log.OpenRoot(Root("\\logs"), true, 0755, created), -1);
    EXPECT_EQ(log.Fault(), ShareFault::Unreachable);
    EXPECT_EQ(log.FaultServer(), SambaShare::ServerName());
    // Its clients end without a word to it: their connections are ended, the
    // file one had open is left as it was, and the server closes it itself.
    lane.reset();
    EXPECT_EQ(test::ReadFile(Served("/PC07/in-flight.tmp")), "part");
    EXPECT_EQ(test::ReadFile(Served("/PC07/kept.txt")), "kept");
    EXPECT_FALSE(test::Exists(Served("/PC07/new.txt")));
    EXPECT_FALSE(test::Exists(Served("/logs")));

    SmbDestination next(std::nullopt, std::make_shared<ShareOutages>());
    int again = next.OpenRoot(Root("\\PC07"), false, 0755, created);
    ASSERT_GE(again, 0) << std::strerror(errno);
    EXPECT_TRUE(next.Look(again, "kept.txt", st)) << std::strerror(errno);
    bool removed = false;
    for (int i = 0; i < 100 && !(removed = next.Remove(again, "in-flight.tmp")); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(removed) << "still held open for the ended connection";
}

// The clients alive at one time share one record; the next run, whose
// clients come after them, starts with an empty one.
TEST(ShareOutagesTest, TheClientsAliveAtOneTimeShareOneRecord) {
    std::shared_ptr<ShareOutages> first = ShareOutages::Current();
    std::shared_ptr<ShareOutages> second = ShareOutages::Current();
    ASSERT_EQ(first, second);
    first->MarkLost("Server-1");
    EXPECT_TRUE(second->IsLost("SERVER-1"));
    EXPECT_FALSE(second->IsLost("server-2"));
    first.reset();
    second.reset();
    EXPECT_FALSE(ShareOutages::Current()->IsLost("server-1"));
}

}  // namespace
}  // namespace halvora
