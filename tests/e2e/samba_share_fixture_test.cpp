// The Samba share fixture itself: two mounts are two clients of one share,
// the share keeps what its clients set, and teardown leaves nothing running.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/samba_share.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

timespec ModificationTime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {-1, 0};
    return st.st_mtim;
}

bool IsFuseMount(const std::string& path) {
    struct statfs info {};
    return ::statfs(path.c_str(), &info) == 0 && info.f_type == 0x65735546;
}

TEST(SambaShareFixture, TwoMountsAreTwoClientsOfOneShare) {
    std::string why = test::SambaShare::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    test::TempDir dir;
    test::SambaShare share(dir / "smb");
    std::string first = share.Mount("PC01");
    std::string second = share.Mount("PC02");
    ASSERT_NE(first, second);
    EXPECT_TRUE(IsFuseMount(dir / "smb/mounts/PC01"));
    EXPECT_TRUE(IsFuseMount(dir / "smb/mounts/PC02"));

    test::WriteFile(first + "/docs/a.txt", "written by PC01");
    EXPECT_EQ(test::ReadFile(second + "/docs/a.txt"), "written by PC01");
    EXPECT_EQ(test::ReadFile(share.servedFolder() + "/docs/a.txt"), "written by PC01");
    test::WriteFile(share.servedFolder() + "/docs/b.txt", "put there by the server");
    EXPECT_EQ(test::ReadFile(first + "/docs/b.txt"), "put there by the server");

    // A date set through a client with both times is what the server keeps
    // and what the other client reads; smbnetfs sets whole seconds.
    timespec times[2] = {{1709630107, 123456789}, {1709630107, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (first + "/docs/a.txt").c_str(), times, 0), 0);
    timespec served = ModificationTime(share.servedFolder() + "/docs/a.txt");
    EXPECT_EQ(served.tv_sec, 1709630107);
    EXPECT_EQ(served.tv_nsec, 0);
    EXPECT_EQ(ModificationTime(second + "/docs/a.txt").tv_sec, 1709630107);
}

TEST(SambaShareFixture, TeardownEndsTheServerAndTheClientsAndUnmounts) {
    std::string why = test::SambaShare::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    test::TempDir dir;
    std::vector<int> pids;
    {
        test::SambaShare share(dir / "smb");
        test::WriteFile(share.Mount("PC01") + "/a.txt", "a");
        share.Mount("PC02");
        pids = share.ProcessIds();
        // smbd forks a worker per client; each client runs its own worker.
        EXPECT_GE(pids.size(), 5u);
    }
    for (int pid : pids) {
        errno = 0;
        EXPECT_EQ(::kill(pid, 0), -1)
            << "still runs: " << test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        EXPECT_EQ(errno, ESRCH) << pid;
    }
    EXPECT_FALSE(IsFuseMount(dir / "smb/mounts/PC01"));
    EXPECT_FALSE(IsFuseMount(dir / "smb/mounts/PC02"));
    // What was written stays in the served folder.
    EXPECT_EQ(test::ReadFile(dir / "smb/served/a.txt"), "a");
}

}  // namespace
}  // namespace halvora
