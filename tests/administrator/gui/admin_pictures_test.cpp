// The Administrator's pictures: each one its window loads is compiled in,
// has the size its control expects and is a real drawing.

#include <gtest/gtest.h>

#include <QImage>
#include <QSet>

#include "resources/pictures.h"

namespace {

struct PictureCase {
    const char* name;
    int size;
};

TEST(AdministratorPictures, EveryPictureIsADrawingOfItsSize) {
    HalvoraInitPictures();
    const PictureCase cases[] = {
        {"AdminIcon", 64},      {"AdminIcon_256", 256}, {"ButtonScript", 40},
        {"ButtonLauncher", 40}, {"ButtonSecurity", 40}, {"ButtonMail", 40},
        {"ButtonHelp", 40},     {"MenuNewScript", 16},  {"MenuOpenScript", 16},
        {"WizardHeader", 48},   {"BrowseGlyph", 16},    {"JobBackup", 16},
        {"JobSync", 16},
    };
    for (const PictureCase& c : cases) {
        QImage image(HalvoraPicturePath(c.name));
        ASSERT_FALSE(image.isNull()) << c.name;
        EXPECT_EQ(image.size(), QSize(c.size, c.size)) << c.name;
        EXPECT_TRUE(image.hasAlphaChannel()) << c.name;
        QSet<QRgb> colours;
        int transparent = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                colours.insert(image.pixel(x, y));
                if (qAlpha(image.pixel(x, y)) == 0) ++transparent;
            }
        }
        // A drawing on a transparent ground, not a blank or a filled square.
        EXPECT_GE(colours.size(), 12) << c.name;
        EXPECT_GT(transparent, 0) << c.name;
        EXPECT_LT(transparent, image.width() * image.height() * 9 / 10) << c.name;
    }
}

}  // namespace
