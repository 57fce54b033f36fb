/*
 * Checks reading, splitting and appending of text files, on strings in memory and on real files in
 * a temporary folder. Splitting accepts LF, CR LF and a lone CR and drops a leading byte order
 * mark, while appending ends lines with CR LF. Reads and appends must refuse FIFOs and folders.
 * One test forks three writers on a shared file and uses the splitter to count what arrived.
 */
#include "common/core/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

// An end closes a line and opens no new one: "a\r\n\r\n" gives "a" and one empty line, not three
// lines.
TEST(TextFile, SplitsTheLineEndsOfEveryEditor) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string content;
        Lines lines;
    } cases[] = {
        {"a\r\nb\nc", {"a", "b", "c"}},
        {"a\r\n\r\n", {"a", ""}},
        {"a\rb\rc\r", {"a", "b", "c"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},  // LF then a lone CR: two ends
        {"\xEF\xBB\xBF[S]\r\nk=v", {"[S]", "k=v"}},
        {"\xEF\xBB\xBF", {}},
        {"x\xEF\xBB\xBF", {"x\xEF\xBB\xBF"}},  // only at the very start
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitLines(c.content), c.lines) << c.content;
}

TEST(TextFile, OnlyRegularFilesAreReadOrAppendedTo) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    for (const char* name : {"fifo", "folder"}) {
        std::string path = dir / name;
        // Nobody holds the FIFO's other end yet, so a plain blocking open would hang the test here
        // instead of failing.
        EXPECT_FALSE(ReadWholeFile(path)) << name;
        AppendFailure failure = AppendFailure::None;
        EXPECT_FALSE(AppendLines(path, {"x"}, &failure)) << name;
        EXPECT_EQ(failure, AppendFailure::NotRegularFile) << name;
        EXPECT_TRUE(NamesNonRegularFile(path)) << name;
    }
    // A FIFO with a reader would accept the write: it is still refused.
    int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    AppendFailure failure = AppendFailure::None;
    EXPECT_FALSE(AppendLines(dir / "fifo", {"x"}, &failure));
    EXPECT_EQ(failure, AppendFailure::NotRegularFile);
    char byte;
    // With no writer left, read returns 0; with a silent one still open, -1. A result of 1 would
    // mean a byte got through.
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
    ::close(reader);

    EXPECT_FALSE(NamesNonRegularFile(dir / "missing"));
    test::WriteFile(dir / "file", "a\rb");
    EXPECT_FALSE(NamesNonRegularFile(dir / "file"));
    EXPECT_EQ(ReadWholeFile(dir / "file"), "a\rb");
}

TEST(TextFile, AppendCreatesFoldersAndWritesCrLf) {
    test::TempDir dir;
    std::string path = dir / "x/y/log.txt";
    ASSERT_TRUE(AppendLines(path, {"one", " two "}));
    ASSERT_TRUE(AppendLines(path, {"three"}));
    EXPECT_EQ(test::ReadFile(path), "one\r\n two \r\nthree\r\n");
}

// Two runs logging into one file at once: every line of both arrives whole,
// none overwrites another (the end is taken at each write, not at the open).
TEST(TextFile, AppendsOfTwoProcessesAtOnceLoseNoLine) {
    test::TempDir dir;
    std::string path = dir / "shared.log";
    const int kLines = 1000;
    const std::string kLongLine(4000, 'x');
    std::vector<pid_t> writers;
    for (char who : {'A', 'B', 'C'}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit, so it neither returns into the test runner nor runs the
        // destructor of its copy of dir.
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kLines; ++i) {
                // The append stands before && so that it still runs after an earlier failure; ok
                // then stays false.
                ok = AppendLines(path, {std::string(1, who) + kLongLine}) && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> lines = SplitLines(test::ReadFile(path));
    std::map<char, int> whole;
    for (const std::string& line : lines) {
        // A torn or mixed line fails the length or the content check and is missing from its
        // writer's count.
        if (line.size() == kLongLine.size() + 1 && line.substr(1) == kLongLine) ++whole[line[0]];
    }
    EXPECT_EQ(lines.size(), 3u * kLines);
    EXPECT_EQ(whole, (std::map<char, int>{{'A', kLines}, {'B', kLines}, {'C', kLines}}));
}

TEST(TextFile, AppendFailsWhereAFileBlocksTheFolder) {
    test::TempDir dir;
    test::WriteFile(dir / "blocker", "");
    // A regular file stands where the folder would have to be, so log.txt has no place to go.
    EXPECT_FALSE(AppendLines(dir / "blocker/log.txt", {"x"}));
}

}  // namespace
}  // namespace halvora
