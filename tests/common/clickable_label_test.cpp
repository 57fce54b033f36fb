/*
 * Drives a label with simulated mouse events and counts its clicked signals, one table row for
 * each way of pressing and letting go.
 */
#include "common/gui/clickable_label.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <functional>

namespace halvora {
namespace {

struct MouseCase {
    const char* name;
    std::function<void(ClickableLabel&)> act;
    int clicks;
};

TEST(ClickableLabel, OnlyALeftPressAndReleaseInsideIsAClick) {
    // Both points refer to the 100 by 30 label of the loop below; (500, 500) lies beyond its right
    // and bottom edges.
    const QPoint inside(10, 10), outside(500, 500);
    const MouseCase cases[] = {
        {"left click",
         [&](ClickableLabel& l) { QTest::mouseClick(&l, Qt::LeftButton, {}, inside); }, 1},
        {"right click",
         [&](ClickableLabel& l) { QTest::mouseClick(&l, Qt::RightButton, {}, inside); }, 0},
        {"let go outside",
         [&](ClickableLabel& l) {
             QTest::mousePress(&l, Qt::LeftButton, {}, inside);
             QTest::mouseRelease(&l, Qt::LeftButton, {}, outside);
         },
         0},
        {"release without a press",
         [&](ClickableLabel& l) { QTest::mouseRelease(&l, Qt::LeftButton, {}, inside); }, 0},
        {"two clicks",
         [&](ClickableLabel& l) {
             QTest::mouseClick(&l, Qt::LeftButton, {}, inside);
             QTest::mouseClick(&l, Qt::LeftButton, {}, inside);
         },
         2},
        {"a cancelled press does not count later",
         [&](ClickableLabel& l) {
             QTest::mousePress(&l, Qt::LeftButton, {}, inside);
             QTest::mouseRelease(&l, Qt::LeftButton, {}, outside);
             // The release outside must have ended the press; if it were still remembered, this
             // second release would count as a click.
             QTest::mouseRelease(&l, Qt::LeftButton, {}, inside);
         },
         0},
    };
    for (const MouseCase& c : cases) {
        // A new label for each row keeps a press of one row from counting in the next. The spy
        // must be connected before act runs.
        ClickableLabel label;
        label.setText(QStringLiteral("Click here"));
        label.resize(100, 30);
        label.show();
        QSignalSpy clicked(&label, &ClickableLabel::clicked);
        c.act(label);
        EXPECT_EQ(clicked.count(), c.clicks) << c.name;
    }
}

}  // namespace
}  // namespace halvora
