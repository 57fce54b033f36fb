/*
 * Shows a list of errors, one row each, with the current row's whole text below it and an optional
 * countdown that closes the dialog. The constructor builds and connects the widgets; the first
 * showEvent runs FormShow, which fills in texts and rows, starts the countdown and fits the
 * window. A change of the current row goes through ShowDetails to the label below. A resize goes
 * through FormResize to ShowCountdown, in that order because the countdown's room depends on where
 * the button stands.
 */
#include "runtime/gui/error_form.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "common/core/ascii.h"
#include "common/core/language.h"
#include "common/gui/clickable_label.h"
#include "common/gui/message_box.h"
#include "common/gui/window_fit.h"
#include "resources/pictures.h"

namespace halvora {

namespace {
QString Text(const char* key) { return MessageBoxes::FromLocal(LangText("ERROR_FORM", key)); }

// Pixel sizes used as lower limits: the panels and the button grow beyond them when the font needs
// more.
constexpr int kPanel1Height = 65;
constexpr int kPanel3Height = 41;
constexpr int kButtonWidth = 122;
constexpr int kButtonHeight = 25;
constexpr int kMargin = 8;

// The values are the tree's column indexes, so their order must match the header labels set in
// FormShow.
enum Column { kProblemColumn = 0, kPathColumn = 1, kOtherPathColumn = 2 };

// Paths keep their start and their file name ("/srv/share/.../report.ods"):
// cut at the end, every row of a deep backup would read alike. The problem
// text is cut at its end as usual; the tooltips hold the whole texts.
class ErrorRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call fills the option from the index first; after it only the place of the "..." is
    // chosen, per column.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = index.column() == kProblemColumn ? Qt::ElideRight : Qt::ElideMiddle;
    }
};
}  // namespace

TError_Form::TError_Form(const std::vector<TErrorEntry>& errors, int closeAfterSeconds,
                         QWidget* parent)
    : QDialog(parent), errors_(errors), closeAfterSeconds_(closeAfterSeconds) {
    setObjectName(QStringLiteral("Error_Form"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // The dialog is deleted once it has closed, so it must be created with new, and a pointer kept
    // to it has to notice the deletion, as the QPointer in TBackupForm does.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(545, 287);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    // At least the classic height; more when a larger font wraps the text.
    panel1->setMinimumHeight(kPanel1Height);
    panel1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* panel1Layout = new QHBoxLayout(panel1);
    panel1Layout->setContentsMargins(8, 8, 8, 8);
    panel1Layout->setSpacing(8);
    auto* image1 = new QLabel(panel1);
    image1->setObjectName(QStringLiteral("Image1"));
    HalvoraInitPictures();
    image1->setPixmap(QPixmap(HalvoraPicturePath("ErrorImage")));
    image1->setFixedSize(48, 48);
    Label1 = new QLabel(panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(200);
    panel1Layout->addWidget(image1, 0, Qt::AlignTop);
    panel1Layout->addWidget(Label1, 1);
    layout->addWidget(panel1);

    auto* panel2 = new QWidget(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    auto* panel2Layout = new QVBoxLayout(panel2);
    panel2Layout->setContentsMargins(8, 0, 8, 0);
    ListView = new QTreeWidget(panel2);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setColumnCount(3);
    ListView->setRootIsDecorated(false);
    // Holds because each row is a single line: the view measures one row and uses that height for
    // the others.
    ListView->setUniformRowHeights(true);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->header()->setStretchLastSection(false);
    ListView->setItemDelegate(new ErrorRowDelegate(ListView));
    panel2Layout->addWidget(ListView);
    layout->addWidget(panel2, 1);

    // The list cuts long texts to keep one row per error; the selected row is
    // shown whole here, paths included, and can be copied out.
    auto* panel4 = new QWidget(this);
    panel4->setObjectName(QStringLiteral("Panel4"));
    auto* panel4Layout = new QVBoxLayout(panel4);
    panel4Layout->setContentsMargins(8, 6, 8, 0);
    panel4Layout->setSpacing(6);
    Details = new QLabel(panel4);
    Details->setObjectName(QStringLiteral("Details"));
    Details->setTextFormat(Qt::PlainText);  // paths are shown, never read as markup
    Details->setWordWrap(true);
    Details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Details->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    panel4Layout->addWidget(Details);
    auto* nextRow = new QHBoxLayout();
    NextStep = new QLabel(panel4);
    NextStep->setObjectName(QStringLiteral("NextStep"));
    NextStep->setWordWrap(true);
    CopyButton = new QPushButton(panel4);
    CopyButton->setObjectName(QStringLiteral("CopyButton"));
    // An auto-default button becomes the default while it has the focus, and Enter would then copy
    // instead of pressing Button1.
    CopyButton->setAutoDefault(false);
    nextRow->addWidget(NextStep, 1);
    nextRow->addWidget(CopyButton, 0, Qt::AlignTop);
    panel4Layout->addLayout(nextRow);
    layout->addWidget(panel4);
    connect(CopyButton, &QPushButton::clicked, this, &TError_Form::CopyClick);
    auto* copyKey = new QShortcut(QKeySequence::Copy, ListView);
    // Works only while the list itself has the focus, so Ctrl+C in Details still copies the text
    // marked there.
    copyKey->setContext(Qt::WidgetShortcut);
    connect(copyKey, &QShortcut::activated, this, &TError_Form::CopyClick);
    // Connected before there are rows, so that choosing the first one in FormShow already fills
    // Details.
    connect(ListView, &QTreeWidget::currentItemChanged, this, &TError_Form::ShowDetails);

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(kPanel3Height);
    auto* label2 = new ClickableLabel(Panel3);
    connect(label2, &ClickableLabel::clicked, this, &TError_Form::Label2Click);
    Label2 = label2;
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont bold = Label2->font();
    bold.setBold(true);
    bold.setUnderline(true);
    Label2->setFont(bold);
    Label2->setCursor(Qt::PointingHandCursor);
    Label2->move(kMargin, 13);
    Button1 = new QPushButton(Panel3);
    Button1->setObjectName(QStringLiteral("Button1"));
    // The x of 0 is provisional; FormResize centres the button in its panel.
    Button1->setGeometry(0, 8, kButtonWidth, kButtonHeight);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TError_Form::Button1Click);
    layout->addWidget(Panel3);

    Timer = new QTimer(this);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TError_Form::TimerTimer);

    Button1->setFocus();
}

void TError_Form::FormShow() {
    // A dialog can be shown more than once, for example after being hidden; a second pass would
    // append every row again and restart the countdown.
    if (shown_) return;
    shown_ = true;
    setWindowTitle(Text("TITLE"));
    Label1->setText(Text("INFO_1"));
    Button1->setText(Text("INFO_2"));
    CopyButton->setText(Text("COPY"));
    NextStep->setText(Text("NEXT_STEP"));
    ListView->setAccessibleName(Text("TITLE"));
    Details->setAccessibleName(Text("COLUMN_1"));
    ListView->setHeaderLabels({Text("COLUMN_1"), Text("COLUMN_2"), Text("COLUMN_3")});
    ListView->setColumnWidth(0, 250);
    ListView->setColumnWidth(1, 130);
    ListView->setColumnWidth(2, 130);
    for (const TErrorEntry& entry : errors_) {
        auto* row = new QTreeWidgetItem(ListView);
        // Names are shown escaped, as in the log: one error, one row of one line.
        row->setText(kProblemColumn, MessageBoxes::FromLocal(EscapeControls(entry.Message)));
        row->setText(kPathColumn, MessageBoxes::FromLocal(EscapeControls(entry.Path)));
        row->setText(kOtherPathColumn, MessageBoxes::FromLocal(EscapeControls(entry.OtherPath)));
        for (int column = 0; column < 3; ++column) row->setToolTip(column, row->text(column));
    }
    // Making the first row current reaches ShowDetails through the signal. An empty list has no
    // such change, so the details are cleared directly.
    if (ListView->topLevelItemCount() > 0) {
        ListView->setCurrentItem(ListView->topLevelItem(0));
    } else {
        ShowDetails(nullptr);
    }

    remainingText_ = Text("REMAINING");
    secondText_ = Text("SECOND");
    // With zero or a negative number there is no countdown, and the list stays open until it is
    // closed.
    if (closeAfterSeconds_ > 0) {
        remainingSeconds_ = closeAfterSeconds_;
        // Stays true while Label2Click has the timer stopped, so a paused count is still shown and
        // can be resumed.
        countdownStarted_ = true;
        Timer->start();
    }

    // Leaves a trace of the list in the session's journal, for runs nobody watches.
    QString note = countdownStarted_
                       ? QStringLiteral("error list shown with %1 entries; it closes after %2 s")
                             .arg(errors_.size())
                             .arg(closeAfterSeconds_)
                       : QStringLiteral(
                             "error list shown with %1 entries; it stays open until "
                             "it is closed")
                             .arg(errors_.size());
    std::fprintf(stderr, "halvora: %s\n", note.toLocal8Bit().constData());
    std::fflush(stderr);
    // Tall enough for the wrapped heading and the selected row's whole text.
    FitWindowToContents(this, QSize());
    FormResize();
}

QString TError_Form::CountdownText() const {
    return remainingText_ + QLatin1Char(' ') + QString::number(remainingSeconds_) +
           QLatin1Char(' ') + secondText_;
}

// Starting from 3, the ticks show 2, 1 and 0, and the third one closes the dialog.
void TError_Form::TimerTimer() {
    --remainingSeconds_;
    ShowCountdown();
    if (remainingSeconds_ <= 0) {
        Timer->stop();
        close();
    }
}

void TError_Form::Label2Click() {
    if (!countdownStarted_) return;
    // Pausing keeps remainingSeconds_, but a restarted timer begins a full interval, so the
    // interrupted second is counted anew.
    if (Timer->isActive()) {
        Timer->stop();
    } else {
        Timer->start();
    }
}

void TError_Form::ShowDetails(QTreeWidgetItem* row) {
    if (row == nullptr) {
        Details->clear();
        return;
    }
    // Built from the row's own texts, so controls stay escaped here as well. The problem comes
    // first, then one "heading: path" line for each path that is not empty; an error without paths
    // gives a single line.
    QStringList lines{row->text(kProblemColumn)};
    const std::pair<int, const char*> paths[] = {{kPathColumn, "COLUMN_2"},
                                                 {kOtherPathColumn, "COLUMN_3"}};
    for (const auto& [column, heading] : paths) {
        if (!row->text(column).isEmpty()) {
            lines << Text(heading) + QStringLiteral(": ") + row->text(column);
        }
    }
    Details->setText(lines.join(QLatin1Char('\n')));
}

QString TError_Form::RowsAsText() const {
    // The selected rows; all of them when none is selected.
    QList<QTreeWidgetItem*> rows = ListView->selectedItems();
    if (rows.isEmpty()) {
        for (int i = 0; i < ListView->topLevelItemCount(); ++i) rows << ListView->topLevelItem(i);
    }
    // The selection's order is not promised to be the list's, so the rows are sorted by their
    // position before they are joined.
    std::sort(rows.begin(), rows.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return ListView->indexOfTopLevelItem(a) < ListView->indexOfTopLevelItem(b);
    });
    QString text;
    for (const QTreeWidgetItem* row : rows) {
        // An empty path still gets its tab, so each line keeps three fields.
        text += row->text(kProblemColumn) + QLatin1Char('\t') + row->text(kPathColumn) +
                QLatin1Char('\t') + row->text(kOtherPathColumn) + QLatin1Char('\n');
    }
    return text;
}

void TError_Form::CopyClick() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(RowsAsText());
}

bool TError_Form::CountdownRunning() const { return Timer->isActive(); }

void TError_Form::Button1Click() { close(); }

void TError_Form::FormResize() {
    // The classic sizes, grown where a larger font needs more.
    int buttonWidth = std::max(kButtonWidth, Button1->sizeHint().width());
    int buttonHeight = std::max(kButtonHeight, Button1->sizeHint().height());
    // The panel's height is settled before the button is centred in it. A button that needs 33
    // pixels makes the panel 33 + 16 = 49 high and stands at (49 - 33) / 2 = 8.
    Panel3->setFixedHeight(std::max(kPanel3Height, buttonHeight + 2 * kMargin));
    Button1->setGeometry((Panel3->width() - buttonWidth) / 2, (Panel3->height() - buttonHeight) / 2,
                         buttonWidth, buttonHeight);
    // Must follow the button's placing, since the countdown's room is taken from the button's x.
    ShowCountdown();
}

void TError_Form::ShowCountdown() {
    if (!countdownStarted_) {
        Label2->clear();
        return;
    }
    // Left of the button, never under it, whatever the language makes of it.
    QString text = CountdownText();
    // One margin is kept at the window's edge and one before the button. In a panel 545 wide, a
    // button of 122 starts at 211, which leaves 195 pixels; a very narrow panel gives 0 instead of
    // a negative width.
    int room = std::max(0, Button1->x() - 2 * kMargin);
    QString shown = Label2->fontMetrics().elidedText(text, Qt::ElideRight, room);
    Label2->setText(shown);
    Label2->setToolTip(shown == text ? QString() : text);
    // Measured after setText, because the size hint belongs to the text the label holds at that
    // moment, shortened or not.
    int height = Label2->sizeHint().height();
    Label2->setGeometry(kMargin, (Panel3->height() - height) / 2,
                        std::min(room, Label2->sizeHint().width()), height);
}

void TError_Form::showEvent(QShowEvent* event) {
    // Runs before the base handler, so that the dialog already has its texts, rows and fitted size
    // there.
    FormShow();
    QDialog::showEvent(event);
}

void TError_Form::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The panels follow the dialog only once the layout has run.
    if (layout() != nullptr) layout()->activate();
    // A new width wraps the heading and the details differently, so the height they need is worked
    // out again. A change of height alone is left as it is, which also keeps a fit that only
    // alters the height from starting another.
    if (shown_ && event->size().width() != event->oldSize().width()) {
        FitWindowToContents(this, QSize());
    }
    FormResize();
}

}  // namespace halvora
