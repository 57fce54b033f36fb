// The totals file read and replaced by two SMB clients of one share, each
// mount standing for a workstation.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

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

}  // namespace
}  // namespace halvora
