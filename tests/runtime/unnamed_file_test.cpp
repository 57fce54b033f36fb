// Files written without a name get their name, in a run as root and in a
// run as another user (whom older kernels do not let link by descriptor
// alone).

#include "runtime/core/unnamed_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

// In a child process, as `uid` (unchanged when -1): writes a file without a
// name in the folder open on folderFd and names it. The exit status says
// which step failed.
int WriteAndNameAs(int folderFd, uid_t uid, const char* name) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (uid != static_cast<uid_t>(-1) && (::setgid(uid) != 0 || ::setuid(uid) != 0)) _exit(10);
        int fd = OpenUnnamedFile(folderFd, 0640);
        if (fd < 0) _exit(11);
        if (::write(fd, "complete", 8) != 8) _exit(12);
        if (NameUnnamedFile(fd, folderFd, name) != 0) _exit(13);
        // The name is never replaced: that is the caller's decision.
        if (NameUnnamedFile(fd, folderFd, name) != EEXIST) _exit(14);
        _exit(::close(fd) == 0 ? 0 : 15);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(UnnamedFileTest, GetsItsNameAsRootAndAsAnotherUser) {
    ASSERT_TRUE(UnnamedFilesUsable());
    test::TempDir dir;
    const std::string folder = dir / "folder";
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);

    EXPECT_EQ(WriteAndNameAs(folderFd, static_cast<uid_t>(-1), "as-is.txt"), 0);
    EXPECT_EQ(test::ReadFile(folder + "/as-is.txt"), "complete");
    if (::getuid() == 0) {
        EXPECT_EQ(WriteAndNameAs(folderFd, 65534, "as-nobody.txt"), 0);
        EXPECT_EQ(test::ReadFile(folder + "/as-nobody.txt"), "complete");
    }
    ::close(folderFd);
}

}  // namespace
}  // namespace halvora
