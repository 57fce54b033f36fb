// The run's own files through the destination seam on a local disk: a file
// appended to and read back, and nothing that is no regular file (a FIFO, a
// folder, a link) ever opened as one.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/core/posix_destination.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

class PosixDestinationFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder_, 0);
    }
    void TearDown() override {
        if (folder_ >= 0) ::close(folder_);
    }
    std::string ReadThrough(const char* name) {
        int file = dest_.OpenToRead(folder_, name);
        if (file < 0) return "<" + std::string(std::strerror(errno)) + ">";
        std::string content;
        char buffer[3];
        ssize_t n = 0;
        while ((n = dest_.Read(file, buffer, sizeof buffer)) > 0) content.append(buffer, n);
        EXPECT_EQ(n, 0);
        EXPECT_TRUE(dest_.Close(file));
        return content;
    }

    test::TempDir dir_;
    PosixDestination dest_;
    int folder_ = -1;
};

TEST_F(PosixDestinationFiles, AFileIsAppendedToAndReadBackWhole) {
    test::WriteFile(dir_ / "pc.log", "line 1\r\n");
    for (const std::string line : {"line 2\r\n", "line 3\r\n"}) {
        int file = dest_.OpenToAppend(folder_, "pc.log", 0644);
        ASSERT_GE(file, 0) << std::strerror(errno);
        ASSERT_EQ(dest_.Write(file, line.data(), line.size()), line.size());
        ASSERT_TRUE(dest_.Close(file));
    }
    EXPECT_EQ(ReadThrough("pc.log"), "line 1\r\nline 2\r\nline 3\r\n");

    int made = dest_.OpenToAppend(folder_, "new.log", 0600);
    ASSERT_GE(made, 0) << std::strerror(errno);
    ASSERT_TRUE(dest_.Close(made));
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "new.log").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(ReadThrough("missing.txt"), "<" + std::string(std::strerror(ENOENT)) + ">");
}

TEST_F(PosixDestinationFiles, NothingButARegularFileIsOpenedAndNoLinkIsFollowed) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir_ / "folder").c_str(), 0700), 0);
    test::WriteFile(dir_ / "target.txt", "kept");
    ASSERT_EQ(::symlink((dir_ / "target.txt").c_str(), (dir_ / "link").c_str()), 0);
    // A FIFO without a reader would block a plain open: it is refused at once.
    for (const char* name : {"fifo", "folder", "link"}) {
        SCOPED_TRACE(name);
        errno = 0;
        EXPECT_EQ(dest_.OpenToAppend(folder_, name, 0644), -1);
        EXPECT_EQ(errno, EINVAL);
        errno = 0;
        EXPECT_EQ(dest_.OpenToRead(folder_, name), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(test::ReadFile(dir_ / "target.txt"), "kept");
}

}  // namespace
}  // namespace halvora
