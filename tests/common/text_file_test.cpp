#include "text_file.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace halvora {
namespace {

TEST(TextFile, SplitsCrLfAndLfLines) {
    EXPECT_EQ(SplitLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(SplitLines("").empty());
}

TEST(TextFile, AppendCreatesFoldersAndWritesCrLf) {
    test::TempDir dir;
    std::string path = dir / "x/y/log.txt";
    ASSERT_TRUE(AppendLines(path, {"one", " two "}));
    ASSERT_TRUE(AppendLines(path, {"three"}));
    EXPECT_EQ(test::ReadFile(path), "one\r\n two \r\nthree\r\n");
}

TEST(TextFile, AppendFailsWhereAFileBlocksTheFolder) {
    test::TempDir dir;
    test::WriteFile(dir / "blocker", "");
    EXPECT_FALSE(AppendLines(dir / "blocker/log.txt", {"x"}));
}

}  // namespace
}  // namespace halvora
