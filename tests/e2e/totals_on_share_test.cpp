// The totals file read and replaced by two SMB clients of one share, each
// mount standing for a workstation.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/core/applied_record.h"
#include "common/core/temporary_name.h"
#include "runtime/core/pending_counts.h"
#include "runtime/core/run_destination.h"
#include "runtime/core/share_files.h"
#include "runtime/core/totals_and_flags.h"
#include "tests/support/samba_share.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

std::string Served(const test::SambaShare& share) {
    return test::ReadFile(share.servedFolder() + "/total.txt");
}

// Replaces the totals file through one mount the way a run does: a new file
// beside it, then a rename over it. The other workstation's FUSE client
// gives its handle of the file back some time after its program closed it,
// and the server does not replace a file that is open: the rename is tried
// again for a while, as the other workstation's next run would come later.
void ReplaceThrough(const std::string& mount, const std::string& text) {
    std::string temporary = mount + "/total.txt.new";
    test::WriteFile(temporary, text);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int result = -1;
    while ((result = ::rename(temporary.c_str(), (mount + "/total.txt").c_str())) != 0 &&
           (errno == EEXIST || errno == EACCES || errno == EBUSY) &&
           std::chrono::steady_clock::now() < deadline) {
        ::usleep(50000);
    }
    ASSERT_EQ(result, 0) << errno;
}

// A workstation that has just written the totals file keeps its size for a
// moment. When the other workstation has replaced it with a longer one in
// that moment, the next run there must still read the whole new file: a
// read cut at the old size turned "12000 MB, 1000 files" into 1 file. (A run
// lists the folder while it takes the lock, which mostly refreshes the size
// too; the read must not rest on that.)
TEST(TotalsOnShare, AFileLengthenedByAnotherWorkstationIsReadWhole) {
    std::string why = test::SambaShare::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    test::TempDir dir;
    test::SambaShare share(dir / "smb");
    const std::string pc01 = share.Mount("PC01");
    const std::string pc02 = share.Mount("PC02");
    TotalsUpdateOptions options;
    options.Lock.ComputerName = "PC02";

    struct Case {
        const char* before;
        const char* replaced;  // longer than before by more than its line end
        const char* after;     // after one run of 0 bytes and 1 file on PC02
    } cases[] = {
        {"5\r\n999\r\n", "12000\r\n1000\r\n", "12000\r\n1001\r\n"},
        {"7\r\n3\r\n", "7\r\n123456\r\n", "7\r\n123457\r\n"},
        {"0\r\n0\r\n", "99999999\r\n88888888\r\n", "99999999\r\n88888889\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replaced);
        // PC02 has just replaced the file itself (its previous run), and so
        // knows its size.
        ReplaceThrough(pc02, c.before);
        ASSERT_EQ(test::ReadFile(pc02 + "/total.txt"), c.before);
        ReplaceThrough(pc01, c.replaced);
        int error = -1;
        EXPECT_EQ(ReadTotalsText(pc02 + "/total.txt", options, error).value_or("<none>"),
                  c.replaced);
        EXPECT_EQ(error, 0);
        TotalsUpdate update = UpdateTotalsFile(pc02 + "/total.txt", 0, 1, options);
        EXPECT_TRUE(update) << update.Problem;
        EXPECT_EQ(Served(share), c.after);
    }
}

// A workstation reaching the totals file on the share: through Samba's
// client library, or through a mount of the share by smbnetfs, whose rename
// is that library's too. Each is a fresh client, as after a restart.
struct Workstation {
    std::string totals;                 // the totals file as its settings name it
    std::unique_ptr<ShareFiles> files;  // the share client; none through a mount
};

Workstation Native(test::SambaShare& share) {
    EXPECT_EQ(::setenv("HOME", share.ClientHome("PC01").c_str(), 1), 0);
    return {"\\\\" + test::SambaShare::ServerName() + "\\" + test::SambaShare::ShareName() +
                "\\total.txt",
            std::make_unique<ShareFiles>(DestinationFor(""))};
}

Workstation Mounted(test::SambaShare& share, const std::string& name) {
    return {share.Mount(name) + "/total.txt", nullptr};
}

void EmptyTheShare(const test::SambaShare& share) {
    for (const auto& entry : std::filesystem::directory_iterator(share.servedFolder())) {
        std::filesystem::remove_all(entry.path());
    }
}

std::vector<std::string> TemporaryFilesOf(const test::SambaShare& share, const char* finalName) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(share.servedFolder())) {
        std::string name = entry.path().filename().string();
        if (IsTemporaryNameFor(name, finalName)) found.push_back(name);
    }
    return found;
}

// Samba's client replaces the applied record in two steps as well (deletes
// it, then renames the new one), just before the totals file. A run killed
// between them leaves the record only in its temporary file, and the totals
// file as the old record found it: the next run puts the record back, so
// what this computer still keeps and the totals file already holds is not
// added a second time.
TEST(TotalsOnShare, AnAppliedRecordLeftOnlyInATemporaryFileIsPutBack) {
    std::string why = test::SambaShare::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    test::TempDir dir;
    test::SambaShare share(dir / "smb");
    const std::string served = share.servedFolder();
    struct Case {
        const char* name;
        bool mounted;
        bool olderTemporary;  // also one of an earlier write that never got its name
    } cases[] = {
        {"share client: the killed write's file", false, false},
        {"share client: and an older one", false, true},
        {"mount: the killed write's file", true, false},
        {"mount: and an older one", true, true},
    };
    int mounts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir / "state");
        EmptyTheShare(share);
        Workstation pc =
            c.mounted ? Mounted(share, "PC01-" + std::to_string(++mounts)) : Native(share);
        // x (1 MB, 1 file) went into the totals file, but its run was killed
        // before it cleared it here; the next run (z: 2 MB, 2 files) was
        // killed between deleting the record and renaming its new one.
        PendingCounts store(dir / "state");
        const std::string x = store.NewId();
        const std::string z = store.NewId();
        ASSERT_TRUE(store.Add({x, 1000000, 1, pc.totals})) << store.Problem();
        ASSERT_TRUE(store.Add({z, 2000000, 2, pc.totals})) << store.Problem();
        test::WriteFile(served + "/total.txt", "11\r\n5\r\n");
        test::WriteFile(served + "/.total.txt.applied.0badc0de.tmp",
                        "after 13 7\r\nlast " + z + "\r\nbase " + x + "\r\n");
        if (c.olderTemporary) {
            test::WriteFile(served + "/.total.txt.applied.0000beef.tmp",
                            "after 11 5\r\nlast " + x + "\r\n");
        }

        std::vector<std::string> reports;
        TotalsUpdateOptions options;
        options.Lock.ComputerName = "PC01";
        options.Lock.Files = pc.files.get();
        options.Lock.Report = [&](const std::string& line) { reports.push_back(line); };
        options.PendingFolder = dir / "state";
        // This run: 4 MB, 4 files.
        TotalsUpdate update = UpdateTotalsFile(pc.totals, 4000000, 4, options);
        ASSERT_TRUE(update) << update.Problem;
        EXPECT_EQ(Served(share), "17\r\n11\r\n") << "z and this run are added, x not again";
        EXPECT_EQ(update.EarlierAdded, 1u);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("put back"), std::string::npos) << reports[0];
        std::vector<PendingCount> left;
        ASSERT_TRUE(store.For(pc.totals, left));
        EXPECT_TRUE(left.empty());
        EXPECT_EQ(TemporaryFilesOf(share, "total.txt.applied"), std::vector<std::string>{});
        EXPECT_TRUE(test::Exists(served + "/total.txt.applied"));
        // A run after that adds only itself.
        ASSERT_TRUE(UpdateTotalsFile(pc.totals, 0, 1, options));
        EXPECT_EQ(Served(share), "17\r\n12\r\n");
    }
}

// The totals file itself is replaced the same way: a run killed between the
// two steps leaves it only in its temporary file, which the next run puts
// back (the applied record names what it holds) instead of counting from
// nothing; a temporary file of an older write holding anything else stays
// out of it.
TEST(TotalsOnShare, ATotalsFileLeftOnlyInATemporaryFileIsPutBack) {
    std::string why = test::SambaShare::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    test::TempDir dir;
    test::SambaShare share(dir / "smb");
    const std::string served = share.servedFolder();
    int mounts = 0;
    for (bool mounted : {false, true}) {
        SCOPED_TRACE(mounted ? "mount" : "share client");
        EmptyTheShare(share);
        Workstation pc =
            mounted ? Mounted(share, "PC02-" + std::to_string(++mounts)) : Native(share);
        test::WriteFile(served + "/total.txt.applied", "after 12 7\r\nlast PC09-1f2e3d4c\r\n");
        test::WriteFile(served + "/.total.txt.0badc0de.tmp", "12\r\n7\r\n");
        test::WriteFile(served + "/.total.txt.0000beef.tmp", "9\r\n");

        std::vector<std::string> reports;
        TotalsUpdateOptions options;
        options.Lock.ComputerName = "PC02";
        options.Lock.Files = pc.files.get();
        options.Lock.Report = [&](const std::string& line) { reports.push_back(line); };
        TotalsUpdate update = UpdateTotalsFile(pc.totals, 0, 1, options);
        ASSERT_TRUE(update) << update.Problem;
        EXPECT_EQ(Served(share), "12\r\n8\r\n");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("put back from"), std::string::npos) << reports[0];
        EXPECT_EQ(TemporaryFilesOf(share, "total.txt"),
                  std::vector<std::string>{".total.txt.0000beef.tmp"});
    }
}

// A totals file found only in its temporary file that cannot be put back
// (another workstation holds that file open, and the server refuses to
// rename it) fails the update, and the run's figures wait on this computer:
// counting from nothing would write the run alone over the counts. Once the
// file is free, the next run puts it back and adds them.
TEST(TotalsOnShare, ATotalsFileThatCannotBePutBackFailsTheUpdate) {
    std::string why = test::SambaShare::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    test::TempDir dir;
    test::SambaShare share(dir / "smb");
    const std::string served = share.servedFolder();
    int mounts = 0;
    for (bool mounted : {false, true}) {
        SCOPED_TRACE(mounted ? "mount" : "share client");
        EmptyTheShare(share);
        std::filesystem::remove_all(dir / "state");
        Workstation pc =
            mounted ? Mounted(share, "PC03-" + std::to_string(++mounts)) : Native(share);
        test::WriteFile(served + "/total.txt.applied", "after 12 7\r\nlast PC09-1f2e3d4c\r\n");
        test::WriteFile(served + "/.total.txt.0badc0de.tmp", "12\r\n7\r\n");
        const std::string reader = share.Mount("PC04-" + std::to_string(mounts));
        int held = ::open((reader + "/.total.txt.0badc0de.tmp").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0) << errno;

        TotalsUpdateOptions options;
        options.Lock.ComputerName = "PC03";
        options.Lock.Files = pc.files.get();
        options.PendingFolder = dir / "state";
        options.RenameRetry = std::chrono::milliseconds(300);
        TotalsUpdate refused = UpdateTotalsFile(pc.totals, 3000000, 1, options);
        ::close(held);
        EXPECT_EQ(refused.Result, TotalsUpdateResult::CannotReplace) << refused.Problem;
        EXPECT_NE(refused.Problem.find("cannot be put back"), std::string::npos) << refused.Problem;
        EXPECT_TRUE(refused.KeptPending);
        EXPECT_FALSE(test::Exists(served + "/total.txt"));
        EXPECT_EQ(test::ReadFile(served + "/.total.txt.0badc0de.tmp"), "12\r\n7\r\n");

        // The reader's client gives the file back some time after its close.
        options.RenameRetry = std::chrono::seconds(10);
        TotalsUpdate update = UpdateTotalsFile(pc.totals, 0, 1, options);
        ASSERT_TRUE(update) << update.Problem;
        EXPECT_EQ(update.EarlierAdded, 1u);
        EXPECT_EQ(Served(share), "15\r\n9\r\n");
    }
}

}  // namespace
}  // namespace halvora
