// The run's own files through the destination seam on a local disk: a file
// appended to and read back, and nothing that is no regular file (a FIFO, a
// folder, a link) ever opened as one. And a large copy that the disk writes
// while it is being made.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "runtime/core/posix_destination.h"
#include "tests/support/page_cache.h"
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

TEST_F(PosixDestinationFiles, ALargeCopyIsOnItsWayToTheDiskBeforeItsEnd) {
    if (!test::WritesToADisk(folder_)) {
        GTEST_SKIP() << "a file system in memory writes nothing to a disk";
    }
    // 6 MiB and a half, in the steps the engine takes on each path; the data
    // differs from step to step, so a step written twice or left out shows.
    const size_t size = (13u << 20) / 2;
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7919) >> 12);
    test::WriteFile(dir_ / "source.bin", data);

    struct Case {
        const char* name;
        size_t step;
        bool kernelCopies;
    } cases[] = {{"copied.bin", 1376256, true}, {"written.bin", 81921, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int source = ::open((dir_ / "source.bin").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(source, 0);
        int file = dest_.CreateFile(folder_, c.name, 0600);
        ASSERT_GE(file, 0) << std::strerror(errno);
        for (size_t at = 0; at < size;) {
            size_t step = std::min(c.step, size - at);
            if (c.kernelCopies) {
                ssize_t n = dest_.CopyIn(source, file, step);
                ASSERT_GT(n, 0) << std::strerror(errno);
                at += static_cast<size_t>(n);
            } else {
                ASSERT_EQ(dest_.Write(file, data.data() + at, step), step);
                at += step;
            }
        }
        // Every whole MiB is being written or written already; the rest
        // waits for the flush at the job's end.
        std::optional<test::PageCacheState> state = test::PageCacheOf(file, 0, 6u << 20);
        if (!state) {
            ::close(source);
            ::close(file);
            GTEST_SKIP() << "the kernel does not tell what its page cache holds";
        }
        EXPECT_EQ(state->dirty, 0u) << state->cached << " pages cached";
        EXPECT_TRUE(dest_.Close(file));
        ::close(source);
        EXPECT_TRUE(test::ReadFile(dir_ / c.name) == data) << "content differs";
    }
}

}  // namespace
}  // namespace halvora
