/*
 * Drives the window that lists a run's errors and checks its texts, countdown, layout, details and
 * clipboard output. Two fixtures load the delivered language file, open the form on an error list
 * of their own, and delete the form before freeing the texts. The tests call the timer and click
 * handlers directly or send mouse and key events, so the countdown needs no real seconds. Fonts
 * and language are shared by the whole process, so a test that changes the font puts it back, and
 * one that loads another language file frees the delivered one first.
 */
#include "runtime/gui/error_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "common/core/language.h"
#include "common/gui/message_box.h"
#include "tests/runtime/window_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_checks.h"

namespace halvora {
namespace {

// Opens the form on three errors, the middle one without a second path. A test may replace the
// list before it calls Show.
class ErrorFormTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::LoadDeliveredLanguage()); }
    void TearDown() override {
        // Deleting is harmless when the form has already gone, because the guarded pointer is null
        // by then.
        delete form_;
        FreeLanguage();
    }

    // Overwrites the pointer without deleting the form it held, so a test that shows a second form
    // must delete the first.
    TError_Form* Show(int closeAfterSeconds) {
        form_ = new TError_Form(errors_, closeAfterSeconds);
        form_->show();
        return form_;
    }
    std::string Label2() const { return form_->Label2->text().toStdString(); }

    std::vector<TErrorEntry> errors_ = {
        {"/src/a.doc", "/dst/a.doc", LangText("LOGING", "ERROR_2")},
        {"/dst/old", "", LangText("LOGING", "ERROR_7")},
        {"/src/b.xls", "/dst/b.xls", LangText("LOGING", "ERROR_3")},
    };
    // Turns null when the form is destroyed, by the test or by itself, which is how a test can
    // tell that a closed form has freed itself.
    QPointer<TError_Form> form_;
};

TEST_F(ErrorFormTest, OneRowPerErrorUnderTheDeliveredHeadings) {
    Show(0);
    EXPECT_EQ(form_->windowTitle().toStdString(), LangText("ERROR_FORM", "TITLE"));
    EXPECT_EQ(form_->Label1->text().toStdString(), LangText("ERROR_FORM", "INFO_1"));
    EXPECT_EQ(form_->Button1->text().toStdString(), LangText("ERROR_FORM", "INFO_2"));
    QTreeWidgetItem* header = form_->ListView->headerItem();
    EXPECT_EQ(header->text(0).toStdString(), LangText("ERROR_FORM", "COLUMN_1"));
    EXPECT_EQ(header->text(1).toStdString(), LangText("ERROR_FORM", "COLUMN_2"));
    EXPECT_EQ(header->text(2).toStdString(), LangText("ERROR_FORM", "COLUMN_3"));
    // Widths in pixels that the columns have on opening, whatever the texts in them.
    EXPECT_EQ(form_->ListView->columnWidth(0), 250);
    EXPECT_EQ(form_->ListView->columnWidth(1), 130);
    EXPECT_EQ(form_->ListView->columnWidth(2), 130);

    ASSERT_EQ(form_->ListView->topLevelItemCount(), 3);
    for (int row = 0; row < 3; ++row) {
        QTreeWidgetItem* item = form_->ListView->topLevelItem(row);
        const TErrorEntry& e = errors_[static_cast<size_t>(row)];
        EXPECT_EQ(item->text(0).toStdString(), e.Message) << row;
        EXPECT_EQ(item->text(1).toStdString(), e.Path) << row;
        EXPECT_EQ(item->text(2).toStdString(), e.OtherPath) << row;
    }
    // The synchronise error has no counterpart.
    EXPECT_TRUE(form_->ListView->topLevelItem(1)->text(2).isEmpty());
    // Either is enough: focus needs an active window, which a test display may not grant, while
    // being the default button does not depend on it.
    EXPECT_TRUE(form_->Button1->hasFocus() || form_->Button1->isDefault());
}

TEST_F(ErrorFormTest, WithoutCountdownTheListStaysAndTheLabelIsEmpty) {
    // Zero and negative seconds both mean no countdown, not one that has already run out and
    // closes the window at once.
    for (int seconds : {0, -3}) {
        Show(seconds);
        EXPECT_EQ(Label2(), "") << seconds;
        EXPECT_FALSE(form_->CountdownRunning()) << seconds;
        form_->Label2Click();
        EXPECT_FALSE(form_->CountdownRunning()) << "a click starts nothing";
        EXPECT_TRUE(form_->isVisible());
        // Makes room for the next round's form; the pointer is null afterwards, so TearDown has
        // nothing left to delete.
        delete form_;
    }
}

TEST_F(ErrorFormTest, CountsDownFiveToZeroAndCloses) {
    Show(5);
    const std::string remaining = LangText("ERROR_FORM", "REMAINING");
    const std::string second = LangText("ERROR_FORM", "SECOND");
    EXPECT_EQ(Label2(), remaining + " 5 " + second);
    EXPECT_TRUE(form_->CountdownRunning());
    EXPECT_EQ(form_->Timer->interval(), 1000);
    // Five ticks called by hand take the label from 5 through 4, 3, 2 and 1 to 0. The window has
    // to be open before each of them, and only the tick that reaches 0 closes it.
    for (int left = 4; left >= 0; --left) {
        ASSERT_TRUE(form_->isVisible()) << "closed before 0, at " << left + 1;
        form_->TimerTimer();
        // Closing must not destroy the form on the spot, as its label is still read on the next
        // line.
        ASSERT_FALSE(form_.isNull());
        EXPECT_EQ(Label2(), remaining + " " + std::to_string(left) + " " + second);
    }
    EXPECT_FALSE(form_->isVisible());
    EXPECT_FALSE(form_->CountdownRunning());
    // It frees itself once it has closed.
    EXPECT_TRUE(test::WaitFor([&] {
        // Qt holds deferred deletions back until control returns to a suitable event loop, which a
        // test body does not do. Sending them here, for all receivers, lets the form go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return form_.isNull();
    }));
}

// One tick brings the count to 4. The first click stops the timer with 4 still in the label, and
// the second goes on from 4 instead of starting again at 5.
TEST_F(ErrorFormTest, AClickOnTheCountdownPausesAndResumesIt) {
    Show(5);
    form_->TimerTimer();
    QTest::mouseClick(form_->Label2, Qt::LeftButton);
    EXPECT_FALSE(form_->CountdownRunning());
    EXPECT_EQ(form_->RemainingSeconds(), 4);
    EXPECT_NE(Label2().find(" 4 "), std::string::npos) << Label2();
    QTest::mouseClick(form_->Label2, Qt::LeftButton);
    EXPECT_TRUE(form_->CountdownRunning());
    EXPECT_EQ(form_->RemainingSeconds(), 4);
}

TEST_F(ErrorFormTest, CloseButtonStaysCentredAndTheListGrows) {
    Show(0);
    // Taken before any resizing, as the measure for the wider window below.
    int listWidth = form_->ListView->width();
    for (QSize size : {QSize(545, 287), QSize(800, 420), QSize(701, 300), QSize(460, 260)}) {
        form_->resize(size);
        // Lets pending layout and resize events arrive before the positions are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(form_->Panel3->width(), form_->width());
        // Whole-number division, so an odd remainder leaves the button half a pixel to the left: a
        // panel 701 wide gives (701 - 122) / 2 = 289, one 800 wide gives 339.
        EXPECT_EQ(form_->Button1->x(), (form_->Panel3->width() - form_->Button1->width()) / 2)
            << size.width();
        EXPECT_EQ(form_->Button1->width(), 122);
        // The panel ends exactly at the window's lower edge, so the height gained or lost goes to
        // the part above it.
        EXPECT_EQ(form_->Panel3->y() + form_->Panel3->height(), form_->height());
        // Only the widest size is compared with the opening width, since the list may well be
        // narrower at the others.
        if (size.width() == 800) {
            EXPECT_GT(form_->ListView->width(), listWidth);
        }
    }
}

TEST_F(ErrorFormTest, ButtonCloses) {
    Show(0);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    EXPECT_FALSE(form_->isVisible());
}

// Reads the option a delegate prepares for a cell, as the view does before
// painting it.
struct DelegatePeek : QStyledItemDelegate {
    // The delegate must really be a QStyledItemDelegate, as the cast does not check it. The
    // protected method is named through the derived class, which makes it accessible, and the call
    // is still virtual, so an override in the form's own delegate runs.
    static QStyleOptionViewItem OptionFor(QAbstractItemDelegate* delegate,
                                          const QModelIndex& index) {
        QStyleOptionViewItem option;
        auto* styled = static_cast<QStyledItemDelegate*>(delegate);
        (styled->*(&DelegatePeek::initStyleOption))(&option, index);
        return option;
    }
};

TEST_F(ErrorFormTest, PathsKeepTheirFileNameAndTheFullTextsAreInTheTooltips) {
    const std::string deep =
        "/srv/share/backup/PC07/Documents/Projects/2026/Quarterly/Reports/final/"
        "quarterly_report.ods";
    // Replaced before Show, as the form is given the list when it is built.
    errors_ = {{deep, deep + ".copy", LangText("LOGING", "ERROR_2")}};
    Show(0);
    QTreeWidgetItem* row = form_->ListView->topLevelItem(0);
    ASSERT_NE(row, nullptr);
    QAbstractItemModel* model = form_->ListView->model();
    struct Case {
        int column;
        Qt::TextElideMode mode;
    };
    // A message is cut at its end, since its beginning says what went wrong. A path is cut in the
    // middle, which keeps both the root it lies under and the file name.
    for (Case c : {Case{0, Qt::ElideRight}, Case{1, Qt::ElideMiddle}, Case{2, Qt::ElideMiddle}}) {
        QModelIndex index = model->index(0, c.column);
        QStyleOptionViewItem option =
            DelegatePeek::OptionFor(form_->ListView->itemDelegateForIndex(index), index);
        EXPECT_EQ(option.textElideMode, c.mode) << c.column;
        // The tooltip carries the uncut text in all three columns.
        EXPECT_EQ(row->toolTip(c.column), row->text(c.column)) << c.column;
    }
    // What the 130-pixel column then shows: the start and the file name.
    QString shown = form_->ListView->fontMetrics().elidedText(row->text(1), Qt::ElideMiddle, 120);
    EXPECT_TRUE(shown.startsWith(QLatin1String("/srv"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QLatin1String(".ods"))) << shown.toStdString();
}

// Nothing is cut at the sizes users choose, and the countdown never runs
// under the Close button, however long a translation makes it.
TEST_F(ErrorFormTest, LargerFontsAndLongCountdownTextsFit) {
    test::TempDir dir;
    std::string ini = test::ReadFile(test::BinDir() + "/Language.ini");
    const std::string key = "REMAINING=";
    size_t at = ini.find(key);
    ASSERT_NE(at, std::string::npos);
    // Goes in directly after the equals sign, so the delivered wording follows it and only the
    // length of the label changes.
    ini.insert(at + key.size(), "Diese Fehlerliste schliesst sich von selbst in ungefaehr ");
    test::WriteFile(dir / "Language.ini", ini);
    // The delivered texts are freed before the altered file is loaded; TearDown later frees these.
    FreeLanguage();
    ASSERT_TRUE(LoadLanguage(dir.path()));

    // The font belongs to the whole application and would carry over into later tests, so it is
    // put back at the end.
    const QFont original = QApplication::font();
    for (int points : {9, 11, 14}) {
        QFont font = original;
        font.setPointSize(points);
        QApplication::setFont(font);
        // Null in the first round. Later it removes the form of the previous size, so each form is
        // built under the font being tested.
        delete form_;
        Show(30);
        form_->resize(545, 287);
        QApplication::processEvents();
        // Repeats the form's own layout step once the events are through, so the positions below
        // belong to the final size.
        form_->FormResize();

        QRect label = form_->Label2->geometry();
        QRect button = form_->Button1->geometry();
        // A rectangle's right edge is its last pixel column, so a label ending at 299 beside a
        // button starting at 300 passes: they touch but do not overlap.
        EXPECT_LT(label.right(), button.left()) << points << " pt";
        EXPECT_GE(label.height(), form_->Label2->sizeHint().height()) << points << " pt";
        EXPECT_LE(label.bottom(), form_->Panel3->height()) << points << " pt";
        EXPECT_GE(button.height(), form_->Button1->sizeHint().height()) << points << " pt";
        EXPECT_GE(button.width(), form_->Button1->sizeHint().width()) << points << " pt";
        EXPECT_LE(button.bottom(), form_->Panel3->height()) << points << " pt";
        // The cut text keeps its whole form in the tooltip.
        EXPECT_TRUE(form_->Label2->toolTip().contains(QLatin1String("Diese Fehlerliste")))
            << points << " pt";
        // The wrapped heading gets the height it needs.
        QLabel* heading = form_->Label1;
        EXPECT_GE(heading->height(), heading->heightForWidth(heading->width())) << points << " pt";
    }
    QApplication::setFont(original);
}

}  // namespace
}  // namespace halvora

namespace halvora {
namespace {

// Gives a text of the form's section as a QString, converted in the same way as the message texts
// it is compared with.
QString ErrorText(const char* key) { return MessageBoxes::FromLocal(LangText("ERROR_FORM", key)); }

// Opens the form on two errors, one with both paths and one with only the first, so that the
// details and the copied text are tested with and without a second path.
class ErrorListDetails : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::LoadDeliveredLanguage()); }
    void TearDown() override {
        delete form_;
        FreeLanguage();
    }
    // Fills the list anew and opens another form on each call, so a form shown earlier must be
    // deleted first.
    void Show() {
        // The texts of the delivered language file, loaded by now.
        errors_ = {
            {deep_, deep_ + ".copy", LangText("LOGING", "ERROR_2")},
            {"/dst/old", "", LangText("LOGING", "ERROR_7")},
        };
        // Zero seconds means no countdown, so the form stays open however long a test takes.
        form_ = new TError_Form(errors_, 0);
        form_->show();
        QApplication::processEvents();
    }

    const std::string deep_ =
        "/srv/share/backup/PC07/Documents/Projects/2026/Quarterly/Reports/final/"
        "quarterly_report_for_the_board.ods";
    std::vector<TErrorEntry> errors_;
    QPointer<TError_Form> form_;
};

// The list cuts its cells; the selected row is there in full, paths and all.
TEST_F(ErrorListDetails, TheSelectedRowIsShownWholeWithItsFullPaths) {
    Show();
    // Nothing has been selected by the test yet: the form opens with the first error already in
    // the details.
    const QString details = form_->Details->text();
    EXPECT_TRUE(details.startsWith(MessageBoxes::FromLocal(LangText("LOGING", "ERROR_2"))))
        << details.toStdString();
    EXPECT_TRUE(details.contains(QString::fromStdString(deep_))) << details.toStdString();
    EXPECT_TRUE(details.contains(QString::fromStdString(deep_ + ".copy")));
    // File names may contain characters such as "<" or "&", which rich text would take for markup
    // and not show.
    EXPECT_EQ(form_->Details->textFormat(), Qt::PlainText);
    EXPECT_GE(form_->Details->height(), form_->Details->heightForWidth(form_->Details->width()));

    form_->ListView->setCurrentItem(form_->ListView->topLevelItem(1));
    // With no second path the details end after the first one: the message, a line break, then the
    // column heading and "/dst/old". No empty line for the third column follows.
    EXPECT_EQ(form_->Details->text(), MessageBoxes::FromLocal(LangText("LOGING", "ERROR_7")) +
                                          QStringLiteral("\n") + ErrorText("COLUMN_2") +
                                          QStringLiteral(": /dst/old"));
}

TEST_F(ErrorListDetails, CopyPutsTheSelectedRowsOnTheClipboardAsText) {
    Show();
    // Three columns parted by tabs and ended by a line break. Both markers take the same path, and
    // the message is joined on afterwards, so a percent sign in a translation is left alone.
    const QString first = MessageBoxes::FromLocal(LangText("LOGING", "ERROR_2")) +
                          QStringLiteral("\t%1\t%1.copy\n").arg(QString::fromStdString(deep_));
    // The empty third column still has its tab, so every row has the same number of columns when
    // pasted into a table.
    const QString second =
        MessageBoxes::FromLocal(LangText("LOGING", "ERROR_7")) + QStringLiteral("\t/dst/old\t\n");
    struct Case {
        std::vector<int> selected;
        QString copied;
    };
    // One selected row is copied alone, no selection copies the whole list, and rows selected from
    // the bottom up still come out in list order.
    for (const Case& c :
         {Case{{1}, second}, Case{{}, first + second}, Case{{1, 0}, first + second}}) {
        form_->ListView->clearSelection();
        for (int row : c.selected) form_->ListView->topLevelItem(row)->setSelected(true);
        // Cleared each time, because the second and third case expect the same text and a button
        // that did nothing would pass on the earlier copy.
        QApplication::clipboard()->clear();
        QTest::mouseClick(form_->CopyButton, Qt::LeftButton);
        EXPECT_EQ(QApplication::clipboard()->text(), c.copied);
    }
    // Ctrl+C in the list does the same.
    form_->ListView->clearSelection();
    form_->ListView->topLevelItem(0)->setSelected(true);
    QApplication::clipboard()->clear();
    // The window is activated and the list given the focus first, so the key press finds the state
    // it has when a user works in the list.
    form_->activateWindow();
    form_->ListView->setFocus();
    QTest::keyClick(form_->ListView, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), first);
}

TEST_F(ErrorListDetails, SaysWhatToDoNextAndEveryControlHasANameAndAKey) {
    Show();
    EXPECT_EQ(form_->NextStep->text(), ErrorText("NEXT_STEP"));
    EXPECT_TRUE(form_->NextStep->isVisible());
    // Two separate demands: no access key is used twice in the form, and no control that should
    // have one lacks it. The offending controls are printed on failure.
    const auto keys = test::CheckAccessKeys(form_.data());
    EXPECT_TRUE(keys.Twice.isEmpty()) << keys.Twice.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(keys.Missing.isEmpty()) << keys.Missing.join(QLatin1Char('\n')).toStdString();
    const QStringList unnamed = test::UnnamedFocusable(form_.data());
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
    // Repeats the check for cut texts at three font sizes, each on a newly built form, since the
    // layout depends on the font in force when it opens.
    for (int points : {9, 11, 13}) {
        const QFont original = QApplication::font();
        test::UseFontSize(points);
        delete form_;
        Show();
        const QStringList cut = test::CutTexts(form_.data());
        EXPECT_TRUE(cut.isEmpty()) << points << " pt:\n"
                                   << cut.join(QLatin1Char('\n')).toStdString();
        // Restored within the round, so each size starts from the original font and none is left
        // behind for the next test.
        QApplication::setFont(original);
    }
}

}  // namespace
}  // namespace halvora
