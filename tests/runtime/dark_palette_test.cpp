// The backup window's pictures under a dark palette: the animation frames and
// the button glyphs carry no background of their own, so around each figure
// the window's own colour shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QWidget>
#include <string>

#include "resources/pictures.h"

namespace halvora {
namespace {

class DarkPalette : public ::testing::Test {
protected:
    void SetUp() override {
        original_ = QApplication::palette();
        QPalette dark = original_;
        dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
        dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
        QApplication::setPalette(dark);
        HalvoraInitPictures();
    }
    void TearDown() override { QApplication::setPalette(original_); }

    // The picture as a label of a window shows it, grabbed from the screen.
    static QImage Shown(const std::string& name) {
        QWidget window;
        auto* label = new QLabel(&window);
        QPixmap picture(HalvoraPicturePath(name.c_str()));
        EXPECT_FALSE(picture.isNull()) << name;
        label->setPixmap(picture);
        label->setGeometry(0, 0, picture.width(), picture.height());
        window.resize(picture.size());
        window.show();
        return window.grab().toImage();
    }

    QPalette original_;
};

TEST_F(DarkPalette, AroundEveryFigureTheWindowShows) {
    const QRgb window = QApplication::palette().color(QPalette::Window).rgb();
    std::vector<std::string> names = {"Play", "Pause", "Stop"};
    for (const char* series : {"AnimBrowse_", "AnimCopy_", "AnimSync_"}) {
        for (int n = 1; n <= 9; ++n) names.push_back(series + std::to_string(n));
    }
    for (const std::string& name : names) {
        QImage shown = Shown(name);
        ASSERT_FALSE(shown.isNull()) << name;
        // The four corners lie outside every figure.
        for (QPoint corner :
             {QPoint(0, 0), QPoint(shown.width() - 1, 0), QPoint(0, shown.height() - 1),
              QPoint(shown.width() - 1, shown.height() - 1)}) {
            EXPECT_EQ(shown.pixel(corner) & 0xffffff, window & 0xffffff)
                << name << " at " << corner.x() << "," << corner.y();
        }
    }
}

}  // namespace
}  // namespace halvora
