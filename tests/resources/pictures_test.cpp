// Tests of the pictures compiled into halvora_pictures: every picture the
// programs load is there under its resource path, has the size its control
// expects, and is a real drawing on a transparent background (so it looks
// right under a dark palette too); animation frames move from frame to frame
// as a loop.
#include "resources/pictures.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QSet>
#include <QString>
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

enum class Background { Opaque, Transparent };

struct PictureSpec {
    std::string name;
    int width;
    int height;
    Background background;
    int minColours;  // a blank or placeholder picture has fewer shades
};

void PrintTo(const PictureSpec& spec, std::ostream* os) { *os << spec.name; }

const char* const kSeries[] = {"AnimBrowse", "AnimCopy", "AnimSync"};
constexpr int kFramesPerSeries = 9;

std::string frameName(const char* series, int frame) {
    return std::string(series) + "_" + std::to_string(frame);
}

std::vector<PictureSpec> allPictures() {
    std::vector<PictureSpec> specs;
    for (const char* series : kSeries)
        for (int i = 1; i <= kFramesPerSeries; ++i)
            specs.push_back({frameName(series, i), 80, 40, Background::Transparent, 40});
    // The small glyphs are single flat shapes: their shades come only from
    // the smoothed edges.
    const std::vector<PictureSpec> others = {
        {"Play", 17, 17, Background::Transparent, 5},
        {"Pause", 17, 17, Background::Transparent, 5},
        {"Stop", 17, 17, Background::Transparent, 5},
        {"ErrorImage", 48, 48, Background::Transparent, 40},
        {"AppIcon", 64, 64, Background::Transparent, 40},
        {"AppIcon_256", 256, 256, Background::Transparent, 40},
        {"StarterIcon", 64, 64, Background::Transparent, 40},
        {"StarterLogo", 64, 64, Background::Transparent, 40},
        {"StartGlyph", 32, 32, Background::Transparent, 40},
    };
    specs.insert(specs.end(), others.begin(), others.end());
    return specs;
}

QImage loadPicture(const std::string& name) { return QImage(HalvoraPicturePath(name.c_str())); }

int distinctColours(const QImage& img) {
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) colours.insert(img.pixel(x, y));
    return int(colours.size());
}

// Share of pixels that carry the drawing: for an opaque picture those that
// differ from its top-left (background) pixel, for a transparent one those
// that are not fully transparent.
double drawnShare(const QImage& img, Background background) {
    const QRgb bg = img.pixel(0, 0);
    int drawn = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = img.pixel(x, y);
            if (background == Background::Opaque ? px != bg : qAlpha(px) != 0) ++drawn;
        }
    return double(drawn) / (img.width() * img.height());
}

int differingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

// --- every picture -----------------------------------------------------------

class EveryPicture : public ::testing::TestWithParam<PictureSpec> {};

TEST_P(EveryPicture, LoadsWithItsSize) {
    const PictureSpec& spec = GetParam();
    const QImage img = loadPicture(spec.name);
    ASSERT_FALSE(img.isNull()) << "missing resource "
                               << qPrintable(HalvoraPicturePath(spec.name.c_str()));
    EXPECT_EQ(img.width(), spec.width);
    EXPECT_EQ(img.height(), spec.height);
}

TEST_P(EveryPicture, IsARealDrawing) {
    const PictureSpec& spec = GetParam();
    const QImage img = loadPicture(spec.name);
    ASSERT_FALSE(img.isNull());
    // Antialiased shapes give many shades; a blank or placeholder picture
    // has a handful at most.
    EXPECT_GE(distinctColours(img), spec.minColours);
    // Something substantial is drawn, and it does not just flood the picture.
    const double share = drawnShare(img, spec.background);
    EXPECT_GT(share, 0.10) << "almost empty";
    EXPECT_LT(share, 0.95) << "no background left";
}

TEST_P(EveryPicture, BackgroundMatchesItsUse) {
    const PictureSpec& spec = GetParam();
    const QImage img = loadPicture(spec.name);
    ASSERT_FALSE(img.isNull());
    const QPoint corners[] = {
        {0, 0}, {img.width() - 1, 0}, {0, img.height() - 1}, {img.width() - 1, img.height() - 1}};
    if (spec.background == Background::Opaque) {
        // Animation frames are 24-bit pictures on the window's background.
        EXPECT_FALSE(img.hasAlphaChannel());
        for (const QPoint& c : corners)
            EXPECT_EQ(img.pixel(c), img.pixel(0, 0)) << "corner " << c.x() << "," << c.y();
    } else {
        // Glyphs, icons and the logo sit on whatever is behind them.
        ASSERT_TRUE(img.hasAlphaChannel());
        for (const QPoint& c : corners)
            EXPECT_EQ(qAlpha(img.pixel(c)), 0) << "corner " << c.x() << "," << c.y();
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, EveryPicture, ::testing::ValuesIn(allPictures()),
                         [](const ::testing::TestParamInfo<PictureSpec>& info) {
                             return info.param.name;
                         });

// --- animation series ----------------------------------------------------------

std::vector<QImage> loadSeries(const char* series) {
    std::vector<QImage> frames;
    for (int i = 1; i <= kFramesPerSeries; ++i) frames.push_back(loadPicture(frameName(series, i)));
    return frames;
}

TEST(AnimationFrames, NoFrameCarriesABackgroundOfItsOwn) {
    // A built-in light grey shows as a box under a dark palette: every pixel
    // away from the drawing is fully transparent, all around the frame.
    for (const char* series : kSeries)
        for (int i = 1; i <= kFramesPerSeries; ++i) {
            const QImage img = loadPicture(frameName(series, i));
            ASSERT_FALSE(img.isNull()) << frameName(series, i);
            ASSERT_TRUE(img.hasAlphaChannel()) << frameName(series, i);
            for (int x = 0; x < img.width(); ++x)
                EXPECT_EQ(qAlpha(img.pixel(x, 0)), 0) << frameName(series, i) << " x " << x;
            for (int y = 0; y < img.height(); ++y)
                EXPECT_EQ(qAlpha(img.pixel(0, y)), 0) << frameName(series, i) << " y " << y;
        }
}

class AnimationSeries : public ::testing::TestWithParam<const char*> {};

TEST_P(AnimationSeries, EveryFrameDiffersFromEveryOther) {
    const std::vector<QImage> frames = loadSeries(GetParam());
    for (const QImage& f : frames) ASSERT_FALSE(f.isNull());
    for (int i = 0; i < kFramesPerSeries; ++i)
        for (int j = i + 1; j < kFramesPerSeries; ++j)
            EXPECT_GT(differingPixels(frames[i], frames[j]), 20)
                << "frames " << i + 1 << " and " << j + 1 << " look the same";
}

TEST_P(AnimationSeries, FormsALoop) {
    // Every step moves something, and the step from the last frame back to
    // the first is no bigger a jump than the steps inside the series.
    const std::vector<QImage> frames = loadSeries(GetParam());
    std::vector<int> steps;
    for (int i = 0; i < kFramesPerSeries; ++i) {
        ASSERT_FALSE(frames[i].isNull());
        steps.push_back(differingPixels(frames[i], frames[(i + 1) % kFramesPerSeries]));
    }
    for (int i = 0; i < kFramesPerSeries; ++i)
        EXPECT_GT(steps[i], 20) << "no movement from frame " << i + 1 << " to the next";
    const int wrap = steps.back();
    const int largestInside = *std::max_element(steps.begin(), steps.end() - 1);
    EXPECT_LE(wrap * 2, largestInside * 3) << "the loop jumps from the last frame to the first";
}

INSTANTIATE_TEST_SUITE_P(Pictures, AnimationSeries, ::testing::ValuesIn(kSeries),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// What moves in a series: the pixels of each frame that differ from the
// colour that pixel has in most frames (the still scene), and their centre.
struct MovingPart {
    int pixels = 0;
    QPointF centre;
};

std::vector<MovingPart> movingParts(const std::vector<QImage>& frames) {
    const int w = frames.front().width();
    const int h = frames.front().height();
    std::vector<MovingPart> parts(frames.size());
    std::vector<QPointF> sums(frames.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            QHash<QRgb, int> votes;
            for (const QImage& f : frames) ++votes[f.pixel(x, y)];
            QRgb still = 0;
            int best = -1;
            for (auto it = votes.cbegin(); it != votes.cend(); ++it)
                if (it.value() > best) {
                    best = it.value();
                    still = it.key();
                }
            for (size_t i = 0; i < frames.size(); ++i)
                if (frames[i].pixel(x, y) != still) {
                    ++parts[i].pixels;
                    sums[i] += QPointF(x, y);
                }
        }
    for (size_t i = 0; i < frames.size(); ++i)
        if (parts[i].pixels > 0) parts[i].centre = sums[i] / parts[i].pixels;
    return parts;
}

qreal distance(const QPointF& a, const QPointF& b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

TEST(AnimationMotion, ScanningLensComesBackToWhereItStarted) {
    // The lens goes round and round: from the last frame to the first it
    // moves no further than between two frames inside the series.
    const std::vector<QImage> frames = loadSeries("AnimBrowse");
    for (const QImage& f : frames) ASSERT_FALSE(f.isNull());
    const std::vector<MovingPart> parts = movingParts(frames);
    qreal largestInside = 0;
    for (int i = 0; i + 1 < kFramesPerSeries; ++i) {
        ASSERT_GT(parts[i].pixels, 0) << "frame " << i + 1;
        largestInside = std::max(largestInside, distance(parts[i].centre, parts[i + 1].centre));
    }
    const qreal wrap = distance(parts.back().centre, parts.front().centre);
    EXPECT_GT(largestInside, 3.0) << "the lens hardly moves";
    EXPECT_LE(wrap, largestInside * 1.5);
}

TEST(AnimationMotion, CopiedPageTravelsFromSourceToBackup) {
    // The page moves steadily to the right, and at both ends it is mostly
    // tucked into a folder, so starting over with a new page does not pop.
    const std::vector<QImage> frames = loadSeries("AnimCopy");
    for (const QImage& f : frames) ASSERT_FALSE(f.isNull());
    const std::vector<MovingPart> parts = movingParts(frames);
    for (int i = 0; i + 1 < kFramesPerSeries; ++i)
        EXPECT_GT(parts[i + 1].centre.x(), parts[i].centre.x() + 1.0)
            << "frame " << i + 2 << " is not further right than frame " << i + 1;
    const int middle = parts[kFramesPerSeries / 2].pixels;
    EXPECT_LT(parts.front().pixels * 2, middle);
    EXPECT_LT(parts.back().pixels * 2, middle);
}

// --- the access functions ------------------------------------------------------

TEST(PicturePath, IsTheResourcePathOfTheName) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"AnimCopy_3", ":/pictures/AnimCopy_3.png"},
        {"Play", ":/pictures/Play.png"},
        {"ErrorImage", ":/pictures/ErrorImage.png"},
        {"AppIcon_256", ":/pictures/AppIcon_256.png"},
        {"", ":/pictures/.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HalvoraPicturePath(c.name), QString::fromLatin1(c.path)) << c.name;
}

TEST(PicturePath, UnknownNameLoadsNothing) {
    EXPECT_TRUE(loadPicture("NoSuchPicture").isNull());
    EXPECT_TRUE(loadPicture("AnimCopy_10").isNull());
}

TEST(InitPictures, RepeatedRegistrationKeepsPicturesAvailable) {
    HalvoraInitPictures();
    HalvoraInitPictures();
    EXPECT_FALSE(loadPicture("Stop").isNull());
    EXPECT_FALSE(loadPicture(frameName("AnimSync", 9)).isNull());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Also when the test list is read at build time, outside ctest.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    HalvoraInitPictures();
    return RUN_ALL_TESTS();
}
