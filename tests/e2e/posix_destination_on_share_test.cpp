// The local destination on a mount of a real share (Samba, through the
// smbnetfs FUSE client): what the server does there that a local disk
// never does.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/core/posix_destination.h"
#include "tests/support/samba_share.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

using namespace std::chrono_literals;

// A file another client of the server holds open (here a second mount: the
// mount's own client holds a copy so for a moment after close() returned)
// cannot be renamed meanwhile. The rename is tried again until the server
// lets go, and refused in the end when it never does, the file left as it was.
TEST(PosixDestinationOnShare, ARenameRefusedWhileTheServerHoldsTheFileWaitsForIt) {
    std::string why = test::SambaShare::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    test::TempDir dir;
    test::SambaShare share(dir / "smb");
    const std::string served = share.servedFolder();
    const std::string mine = share.Mount("PC01");
    const std::string other = share.Mount("PC02");
    test::WriteFile(served + "/Docs/.hv~0000abcd.tmp", "new");
    test::WriteFile(served + "/Docs/kept.txt", "kept");

    PosixDestination dest;
    bool created = false;
    int folder = dest.OpenRoot(mine + "/Docs", false, 0755, created);
    ASSERT_GE(folder, 0) << std::strerror(errno);

    int held = ::open((other + "/Docs/.hv~0000abcd.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0) << std::strerror(errno);
    std::thread letGo([held] {
        std::this_thread::sleep_for(300ms);
        ::close(held);
    });
    const bool renamed = dest.Rename(folder, ".hv~0000abcd.tmp", "a.txt");
    const int error = errno;
    letGo.join();
    EXPECT_TRUE(renamed) << std::strerror(error);
    EXPECT_EQ(test::ReadFile(served + "/Docs/a.txt"), "new");
    EXPECT_FALSE(test::Exists(served + "/Docs/.hv~0000abcd.tmp"));

    held = ::open((other + "/Docs/kept.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0) << std::strerror(errno);
    EXPECT_FALSE(dest.Rename(folder, "kept.txt", "b.txt"));
    EXPECT_EQ(errno, EBUSY) << std::strerror(errno);
    ::close(held);
    EXPECT_EQ(test::ReadFile(served + "/Docs/kept.txt"), "kept");
    EXPECT_FALSE(test::Exists(served + "/Docs/b.txt"));
    dest.CloseFolder(folder);
}

}  // namespace
}  // namespace halvora
