// The write-back of a job's file systems while the job goes on: asked for
// once a stretch has been written and not before, and the file systems let
// go of at the end.

#include "runtime/core/write_behind.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "tests/support/page_cache.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

namespace halvora {
namespace {

size_t OpenDescriptors() {
    size_t count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return 0;
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
    return count;
}

TEST(WriteBehindTest, WhatWasWrittenGoesToTheDiskOnceAStretchIsWritten) {
    test::TempDir dir;
    int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    if (!test::WritesToADisk(folder)) {
        ::close(folder);
        GTEST_SKIP() << "a file system in memory writes nothing to a disk";
    }
    // Small files, as a job writes them: the kernel leaves them in memory
    // for half a minute or more.
    int file = ::openat(folder, "report.doc", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    const std::string data(64 << 10, 'r');
    ASSERT_EQ(::write(file, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    std::optional<test::PageCacheState> written = test::PageCacheOf(file, 0, data.size());
    if (!written || written->dirty == 0) {
        ::close(file);
        ::close(folder);
        GTEST_SKIP() << "no pages waiting for the disk to be seen here";
    }
    struct stat st {};
    ASSERT_EQ(::fstat(folder, &st), 0);

    const size_t before = OpenDescriptors();
    {
        WriteBehind behind(1 << 20);
        behind.Watch(st.st_dev, folder);
        behind.Watch(st.st_dev, folder);  // once per file system
        EXPECT_EQ(OpenDescriptors(), before + 1);
        behind.Wrote(512 << 10);
        EXPECT_EQ(behind.Done(), 0u) << "asked for before a stretch was written";
        behind.Wrote(512 << 10);
        ASSERT_TRUE(test::WaitUntil([&] { return behind.Done() >= 1; }));
        std::optional<test::PageCacheState> after = test::PageCacheOf(file, 0, data.size());
        ASSERT_TRUE(after);
        EXPECT_EQ(after->dirty, 0u);

        // At the job's end the file system is let go of, and the next job
        // has nothing written back until it names its own.
        behind.End();
        EXPECT_EQ(OpenDescriptors(), before);
        behind.Wrote(4 << 20);
        EXPECT_EQ(behind.Done(), 1u);
        behind.Watch(st.st_dev, folder);
    }
    EXPECT_EQ(OpenDescriptors(), before) << "a folder kept open after the end";
    ::close(file);
    ::close(folder);
}

}  // namespace
}  // namespace halvora
