/*
 * Checks that ReadAll collects everything a descriptor delivers up to its end, from a slow pipe
 * and from a large file, and that a failing read returns false with errno still telling why.
 */
#include "common/core/read_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

TEST(ReadAll, ReadsPastManyShortReadsToTheEnd) {
    // A pipe fed in small pieces: every read() returns what has arrived so far.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::string expected;
    for (int i = 0; i < 300; ++i) expected += std::to_string(i) + std::string(i % 97, 'x') + "\n";
    std::thread writer([&] {
        for (size_t at = 0; at < expected.size(); at += 1000) {
            std::string piece = expected.substr(at, 1000);
            EXPECT_EQ(::write(fds[1], piece.data(), piece.size()),
                      static_cast<ssize_t>(piece.size()));
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ::close(fds[1]);
    });
    // Content already in the string must stay in front: ReadAll appends.
    std::string content = "kept:";
    EXPECT_TRUE(ReadAll(fds[0], content));
    writer.join();
    ::close(fds[0]);
    EXPECT_TRUE(content == "kept:" + expected) << content.size();
}

TEST(ReadAll, AFileLargerThanOneBufferAndAReadErrorWithItsReason) {
    test::TempDir dir;
    std::string big(200000, '\0');
    // The pattern repeats every 251 bytes, out of step with usual buffer sizes: offset 4096 holds
    // 80, not 0, so a lost or doubled block shows.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
    test::WriteFile(dir / "big.bin", big);
    int fd = ::open((dir / "big.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string content;
    EXPECT_TRUE(ReadAll(fd, content));
    EXPECT_TRUE(content == big) << content.size();
    ::close(fd);

    // Linux lets a folder be opened for reading, but read() on it fails with EISDIR.
    int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    std::string none;
    // Cleared so that an older error cannot pass for this one.
    errno = 0;
    EXPECT_FALSE(ReadAll(folder, none));
    EXPECT_EQ(errno, EISDIR);
    ::close(folder);
}

}  // namespace
}  // namespace halvora
