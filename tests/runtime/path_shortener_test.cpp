#include "runtime/gui/path_shortener.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>

namespace halvora {
namespace {

struct ShortenCase {
    const char* path;
    // The width is that of this text (so it fits exactly), plus the slack.
    const char* fitted;
    int slack;
    const char* expected;
};

class PathShortenerTest : public ::testing::TestWithParam<ShortenCase> {};

TEST_P(PathShortenerTest, KeepsTheNameAndDropsLeadingFoldersFirst) {
    const ShortenCase& c = GetParam();
    QFontMetrics metrics(QApplication::font());
    int width = metrics.horizontalAdvance(QString::fromUtf8(c.fitted)) + c.slack;
    QString shortened = PathShortener::Shorten(QString::fromUtf8(c.path), metrics, width);
    EXPECT_EQ(shortened.toStdString(), c.expected) << "width " << width;
    // Only the bare name may be wider than asked.
    if (std::string(c.fitted) != "x") {
        EXPECT_LE(metrics.horizontalAdvance(shortened), width);
    }
}

constexpr const char* kPath = "/home/ann/documents/2024/report.txt";

INSTANTIATE_TEST_SUITE_P(
    Widths, PathShortenerTest,
    ::testing::Values(
        ShortenCase{kPath, kPath, 0, kPath},
        ShortenCase{kPath, kPath, -1, "/.../ann/documents/2024/report.txt"},
        ShortenCase{kPath, "/.../documents/2024/report.txt", 0, "/.../documents/2024/report.txt"},
        ShortenCase{kPath, "/.../2024/report.txt", 0, "/.../2024/report.txt"},
        ShortenCase{kPath, "/.../2024/report.txt", -1, "/.../report.txt"},
        // The root goes last: once no folder is left, ".../" and then the bare name.
        ShortenCase{kPath, "/.../report.txt", -1, ".../report.txt"},
        ShortenCase{kPath, ".../report.txt", -1, "report.txt"},
        ShortenCase{kPath, "x", 0, "report.txt"},
        // A folder that begins with a dot is a folder like any other.
        ShortenCase{"/srv/.cache/app/a.txt", "/.../.cache/app/a.txt", 0, "/.../.cache/app/a.txt"},
        ShortenCase{"/srv/.cache/app/a.txt", "/.../app/a.txt", 0, "/.../app/a.txt"},
        // No root: only "..." stands for the dropped folders.
        ShortenCase{"share/team/a.txt", ".../team/a.txt", 0, ".../team/a.txt"},
        ShortenCase{"share/team/a.txt", ".../a.txt", 0, ".../a.txt"},
        // A file right under the root has no folder to drop.
        ShortenCase{"/a.txt", "x", 0, "a.txt"}));

TEST(PathShortenerFont, ABolderFontShortensEarlier) {
    QFont normal = QApplication::font();
    QFont big = normal;
    big.setPointSizeF(normal.pointSizeF() * 2);
    QFontMetrics normalMetrics(normal);
    int width = normalMetrics.horizontalAdvance(QString::fromUtf8(kPath));
    EXPECT_EQ(PathShortener::Shorten(QString::fromUtf8(kPath), normalMetrics, width).toStdString(),
              kPath);
    EXPECT_NE(
        PathShortener::Shorten(QString::fromUtf8(kPath), QFontMetrics(big), width).toStdString(),
        kPath);
}

}  // namespace
}  // namespace halvora
