/*
 * A dialog in which the administrator builds a list of backup and synchronising jobs and saves it
 * as a script file. StartNew opens it empty, and StartOpen fills it from a chosen script before it
 * is shown. A new job goes from the fields through JobOfFields and the checks in Acceptable and
 * MayShareDestination to AppendRow. The list view and jobs_ are kept in step, so row n always
 * shows jobs_[n], and adding, editing, removing and saving rely on that. Captions are not set
 * while the controls are built but on the first show, by FormShow.
 */
#include "administrator/gui/new_script_form.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "administrator/core/admin_texts.h"
#include "administrator/core/job_check.h"
#include "administrator/core/job_overlaps.h"
#include "administrator/core/script_reader.h"
#include "administrator/core/script_writer.h"
#include "administrator/gui/file_dialogs.h"
#include "common/gui/access_keys.h"
#include "common/gui/byte_text.h"
#include "common/gui/message_box.h"
#include "common/gui/window_fit.h"
#include "resources/pictures.h"

namespace halvora::admin {

namespace {
// The size handed to FitWindowToContents, both on the first show and when the width changes later.
constexpr int kClientWidth = 510;
constexpr int kClientHeight = 403;
constexpr int kHeaderHeight = 57;
const char* const kScriptFilter = "*.script|*.script|*.*|*.*";
const char* const kLogFilter = "*.log|*.log|*.*|*.*";

QString Text(const char* key) { return MessageBoxes::FromLocal(AdminText(key)); }

// Only the source cell (the row caption) is edited in place.
class SourceCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // ShowRow marks a whole row as editable, because Qt keeps that flag per item and not per
    // column. The limit to one column is therefore made here.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // With a null editor the view starts no editing, so the cell stays as it is.
        if (index.column() != 0) return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
};

QFrame* Separator(QWidget* parent, const char* name) {
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(2);
    return line;
}
}  // namespace

// CustomizeWindowHint drops the default title bar buttons, so the ones wanted are listed one by
// one. There is no maximise button, though the window can still be resized. The window must be
// created with new, since it deletes itself on closing.
TNewScript_Form::TNewScript_Form(Platform& platform, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      platform_(platform) {
    // Comes before BuildControls, which loads the first pictures.
    HalvoraInitPictures();
    setObjectName(QStringLiteral("NewScript_Form"));
    // Every use gets a fresh window, which is released when it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    BuildControls();
}

// Creates the controls, their layout and their connections once, with captions left empty for
// FormShow. The order matters in places, because setting a radio button already runs a handler
// that uses other controls.
void TNewScript_Form::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(4);

    // Header band.
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setMinimumHeight(kHeaderHeight);
    // A child widget does not paint its own background by default, so without this the navy
    // palette would not show.
    Panel2->setAutoFillBackground(true);
    QPalette navy = Panel2->palette();
    navy.setColor(QPalette::Window, QColor(0, 0, 128));
    Panel2->setPalette(navy);
    Image1 = new QLabel(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(HalvoraPicturePath("WizardHeader")));
    Label1 = new QLabel(Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setStyleSheet(QStringLiteral("color: white;"));
    Label1->setWordWrap(true);
    Label2 = new QLabel(Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setStyleSheet(QStringLiteral("color: silver;"));
    auto* header = new QGridLayout(Panel2);
    header->setContentsMargins(8, 4, 8, 4);
    header->setVerticalSpacing(0);
    // The picture spans both header rows, with the title and the explanation beside it.
    header->addWidget(Image1, 0, 0, 2, 1, Qt::AlignTop);
    header->addWidget(Label1, 0, 1);
    header->addWidget(Label2, 1, 1);
    header->setColumnStretch(1, 1);
    layout->addWidget(Panel2);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(4, 0, 4, 0);
    body->setSpacing(3);
    layout->addLayout(body);

    // Job list.
    ListView = new QTreeWidget(this);
    ListView->setObjectName(QStringLiteral("ListView"));
    // The columns are source, destination, copy always, log file, filter and kind. ShowRow, the
    // width table and the header keys in FormShow use the same order and must change together.
    ListView->setColumnCount(6);
    ListView->setRootIsDecorated(false);
    ListView->setMinimumHeight(118);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts with a click on a row already selected or with the edit key. A double click
    // is left out on purpose of editing, because it loads the job into the fields through
    // ListViewDblClick.
    ListView->setEditTriggers(QAbstractItemView::SelectedClicked |
                              QAbstractItemView::EditKeyPressed);
    ListView->setItemDelegate(new SourceCellDelegate(ListView));
    // These add up to 580, more than kClientWidth, so at that width the list scrolls sideways.
    const int widths[] = {150, 150, 50, 50, 90, 90};
    for (int i = 0; i < 6; ++i) ListView->setColumnWidth(i, widths[i]);
    body->addWidget(ListView, 1);  // the list takes what a larger window gives

    // One job's fields.
    auto* fields = new QGridLayout();
    fields->setVerticalSpacing(2);
    // The browse buttons share one handler, which tells them apart by pointer. The button is
    // captured by value because the local variable is gone when the click comes.
    auto browse = [this](const char* name) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoRaise(true);
        button->setIcon(QIcon(HalvoraPicturePath("BrowseGlyph")));
        connect(button, &QToolButton::clicked, this, [this, button] { BrowseClick(button); });
        return button;
    };
    // Returns the widget with its own type, so a control can be created, named and assigned in one
    // expression.
    auto named = [this](auto* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    Label3 = named(new QLabel(this), "Label3");
    Edit1 = named(new QLineEdit(this), "Edit1");
    TransparentButton1 = browse("TransparentButton1");
    Label4 = named(new QLabel(this), "Label4");
    Edit2 = named(new QLineEdit(this), "Edit2");
    TransparentButton2 = browse("TransparentButton2");
    CheckBox1 = named(new QCheckBox(this), "CheckBox1");
    Label5 = named(new QLabel(this), "Label5");
    Edit3 = named(new QLineEdit(this), "Edit3");
    TransparentButton3 = browse("TransparentButton3");
    fields->addWidget(Label3, 0, 0);
    fields->addWidget(Edit1, 0, 1);
    fields->addWidget(TransparentButton1, 0, 2);
    fields->addWidget(Label4, 1, 0);
    fields->addWidget(Edit2, 1, 1);
    fields->addWidget(TransparentButton2, 1, 2);
    fields->addWidget(CheckBox1, 2, 1, 1, 2);
    fields->addWidget(Label5, 3, 0);
    fields->addWidget(Edit3, 3, 1);
    fields->addWidget(TransparentButton3, 3, 2);
    fields->setColumnStretch(1, 1);
    // The buddy makes a label's access key move the focus to its field. Acceptable also uses these
    // label texts to name the field it refuses.
    Label3->setBuddy(Edit1);
    Label4->setBuddy(Edit2);
    Label5->setBuddy(Edit3);
    body->addLayout(fields);

    Panel1 = Separator(this, "Panel1");
    body->addWidget(Panel1);

    // Filter choice.
    Label6 = named(new QLabel(this), "Label6");
    RadioButton1 = named(new QRadioButton(this), "RadioButton1");
    RadioButton2 = named(new QRadioButton(this), "RadioButton2");
    RadioButton3 = named(new QRadioButton(this), "RadioButton3");
    auto* group = new QButtonGroup(this);
    for (QRadioButton* radio : {RadioButton1, RadioButton2, RadioButton3}) {
        group->addButton(radio);
        // A change of choice emits toggled twice, once for the button going off and once for the
        // one going on. Testing for on runs the handler once.
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on) RadioButtonClick();
        });
    }
    body->addWidget(Label6);
    Label6->setBuddy(RadioButton1);
    auto* choice = new QHBoxLayout();
    choice->addWidget(RadioButton1);
    choice->addWidget(RadioButton2);
    choice->addWidget(RadioButton3);
    choice->addStretch(1);
    body->addLayout(choice);

    Label7 = named(new QLabel(this), "Label7");
    Edit4 = named(new QLineEdit(this), "Edit4");
    Button6 = named(new QPushButton(this), "Button6");
    // Must stay below the creation of Edit4 and Button6: checking the button emits toggled at
    // once, and RadioButtonClick then uses both.
    RadioButton1->setChecked(true);  // the initial choice, with Edit4 and Button6 off
    Label7->setBuddy(Edit4);
    body->addWidget(Label7);
    auto* list = new QHBoxLayout();
    list->addWidget(Edit4, 1);
    list->addWidget(Button6);
    body->addLayout(list);

    Panel3 = Separator(this, "Panel3");
    body->addWidget(Panel3);

    // Commands.
    Button1 = named(new QPushButton(this), "Button1");
    Button2 = named(new QPushButton(this), "Button2");
    Button3 = named(new QPushButton(this), "Button3");
    Button4 = named(new QPushButton(this), "Button4");
    Button5 = named(new QPushButton(this), "Button5");
    auto* commands = new QHBoxLayout();
    for (QPushButton* button : {Button1, Button2, Button3, Button4, Button5}) {
        // Push buttons in a QDialog are auto-default, so Enter in a text field would otherwise
        // press one of them.
        button->setAutoDefault(false);
        commands->addWidget(button);
    }
    // Button6 sits beside Edit4 and not in the command row, so the loop above does not reach it.
    Button6->setAutoDefault(false);
    body->addLayout(commands);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    // The menu uses the same two pictures as the rows in ShowRow, so a kind looks alike in both
    // places.
    PopupBACKUP = PopupMenu->addAction(QIcon(HalvoraPicturePath("JobBackup")), QString());
    PopupBACKUP->setObjectName(QStringLiteral("PopupBACKUP"));
    PopupSYNC = PopupMenu->addAction(QIcon(HalvoraPicturePath("JobSync")), QString());
    PopupSYNC->setObjectName(QStringLiteral("PopupSYNC"));

    connect(PopupBACKUP, &QAction::triggered, this, [this] { AddRemoveClick(PopupBACKUP); });
    connect(PopupSYNC, &QAction::triggered, this, [this] { AddRemoveClick(PopupSYNC); });
    connect(Button1, &QPushButton::clicked, this, &TNewScript_Form::GetPopupMenu);
    connect(Button2, &QPushButton::clicked, this, [this] { AddRemoveClick(Button2); });
    connect(Button3, &QPushButton::clicked, this, &TNewScript_Form::SaveClick);
    connect(Button4, &QPushButton::clicked, this, &TNewScript_Form::InsertComputerName);
    connect(Button5, &QPushButton::clicked, this, &TNewScript_Form::HelpClick);
    connect(Button6, &QPushButton::clicked, this, &TNewScript_Form::Button6Click);
    connect(ListView, &QTreeWidget::itemDoubleClicked, this, &TNewScript_Form::ListViewDblClick);
    // itemChanged is emitted for changes made by code as well as by the user; showingRow_ lets
    // SourceEdited tell them apart.
    connect(ListView, &QTreeWidget::itemChanged, this, &TNewScript_Form::SourceEdited);
}

// Empties the list and jobs_ together, which keeps rows and jobs matched. The save button is not
// updated here; FormShow and AppendRow do that.
void TNewScript_Form::Clear() {
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4}) edit->clear();
    ListView->clear();
    jobs_.clear();
}

void TNewScript_Form::PrepareNew() {
    Clear();
    RadioButton1->setChecked(true);
    // CellsOf needs these texts to describe a job, so they must be loaded before the first row is
    // shown.
    texts_ = LoadEditorTexts();
}

// Returns true when a script was read and its jobs are in the list. A false result means that the
// dialog gave no path or that opening failed; in the second case the message has already been
// shown, so the caller has nothing to report.
bool TNewScript_Form::PrepareOpen() {
    Clear();
    texts_ = LoadEditorTexts();
    QString path =
        FileDialogs::OpenFile(this, Text("FORM_1_LOADDIALOG"), QString::fromLatin1(kScriptFilter),
                              QStringLiteral("script"));
    if (path.isEmpty()) return false;
    std::string file = BytesOfText(path);
    OpenResult opened = OpenScriptFile(file);
    if (!opened.Opened) {
        platform_.Beep();
        // A damaged script gets a different message from one that could not be opened. Both are
        // followed by the path, and by the reason when there is one.
        QString text = opened.Damaged ? Text("FORM_1_DAMAGED") : Text("FORM_1_OPEN_FAILED");
        text += QStringLiteral("\n\n") + path;
        if (!opened.Reason.empty()) text += QStringLiteral("\n") + TextOfBytes(opened.Reason);
        MessageBoxes::Error(this, text);
        return false;
    }
    // Jobs from a file go straight to AppendRow; the questions AddJob would ask are not put again
    // here.
    for (const ScriptJob& job : opened.Jobs) AppendRow(job);
    return true;
}

// Blocks until the window closes. No member may be used after exec, because the object is gone by
// then.
void TNewScript_Form::StartNew() {
    PrepareNew();
    exec();  // the window is released when this returns
}

// The file is chosen and read before the window appears, so a cancelled or failed opening never
// shows an empty editor.
void TNewScript_Form::StartOpen() {
    if (!PrepareOpen()) {
        // Released without ever being shown.
        deleteLater();
        return;
    }
    exec();
}

void TNewScript_Form::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Those and later shows must not set up the window again.
    if (shown_ || event->spontaneous()) return;
    shown_ = true;
    FormShow();
}

// Runs once, after PrepareNew or PrepareOpen, so rows may already be in the list. It sets the
// captions, then brings the enabled states in line with the current choice and jobs.
void TNewScript_Form::FormShow() {
    setWindowTitle(Text("FORM_1_TITLE"));
    // The browse buttons show a picture only: each is named after its field,
    // so the two folder buttons are told apart.
    const std::pair<QToolButton*, const char*> browse[] = {
        {TransparentButton1, "FORM_1_BROWSE_SOURCE"},
        {TransparentButton2, "FORM_1_BROWSE_DESTINATION"},
        {TransparentButton3, "FORM_1_BROWSELOG"}};
    for (const auto& [button, key] : browse) {
        button->setAccessibleName(Text(key));
        button->setToolTip(Text(key));
    }
    Label1->setText(Text("FORM_1_LABEL_1"));
    Label2->setText(Text("FORM_1_LABEL_2"));
    QStringList headers;
    for (const char* key : {"FORM_1_LISTVIEW_1", "FORM_1_LISTVIEW_2", "FORM_1_LISTVIEW_3",
                            "FORM_1_LISTVIEW_4", "FORM_1_LISTVIEW_5", "FORM_1_LISTVIEW_6"})
        headers << Text(key);
    ListView->setHeaderLabels(headers);
    // The list has no label of its own, so it borrows the header title as its name for screen
    // readers.
    ListView->setAccessibleName(Text("FORM_1_LABEL_1"));
    Label3->setText(Text("FORM_1_LABEL_3"));
    Label4->setText(Text("FORM_1_LABEL_4"));
    Label5->setText(Text("FORM_1_LABEL_5"));
    Label6->setText(Text("FORM_1_LABEL_6"));
    Label7->setText(Text("FORM_1_LABEL_7"));
    CheckBox1->setText(Text("FORM_1_CHECKBOX_1"));
    RadioButton1->setText(Text("FORM_1_RADIOBUTTON_1"));
    RadioButton2->setText(Text("FORM_1_RADIOBUTTON_2"));
    RadioButton3->setText(Text("FORM_1_RADIOBUTTON_3"));
    Button1->setText(Text("FORM_1_BUTTON_1"));
    Button2->setText(Text("FORM_1_BUTTON_2"));
    Button3->setText(Text("FORM_1_BUTTON_3"));
    Button4->setText(Text("FORM_1_BUTTON_4"));
    Button5->setText(Text("FORM_1_BUTTON_5"));
    Button6->setText(Text("FORM_1_BUTTON_6"));
    PopupBACKUP->setText(Text("FORM_1_POPUPBACKUP"));
    PopupSYNC->setText(Text("FORM_1_POPUPSYNC"));
    RadioButtonClick();
    UpdateSaveEnabled();
    // Comes last because the room needed depends on the captions set above.
    FitWindowToContents(this, QSize(kClientWidth, kClientHeight));
}

void TNewScript_Form::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The wrapped header labels need another height when the width changes. A change of height
    // alone is ignored, so a fit that only makes the window taller does not start another: 510 to
    // 600 wide fits again, 403 to 430 high at the same width does not.
    if (shown_ && event->size().width() != event->oldSize().width()) {
        FitWindowToContents(this, QSize(kClientWidth, kClientHeight));
    }
}

// AllFiles is also the answer when no button is checked.
FilterChoice TNewScript_Form::Choice() const {
    if (RadioButton2->isChecked()) return FilterChoice::SkipListed;
    if (RadioButton3->isChecked()) return FilterChoice::OnlyListed;
    return FilterChoice::AllFiles;
}

// Reads the fields into a job without checking anything. The kind is not a field; it comes from
// the menu entry the administrator picked.
ScriptJob TNewScript_Form::JobOfFields(bool sync) const {
    ScriptJob job;
    job.Source = BytesOfText(Edit1->text());
    job.Destination = BytesOfText(Edit2->text());
    job.CopyAlways = CheckBox1->isChecked();
    job.Sync = sync;
    job.LogFile = BytesOfText(Edit3->text());
    job.Filter = Choice();
    // Edit4 keeps its text when it is disabled, so that text must not slip into the job. With
    // "tmp" still in Edit4 and RadioButton1 checked, Extensions stays empty.
    if (job.Filter != FilterChoice::AllFiles) job.Extensions = BytesOfText(Edit4->text());
    return job;
}

void TNewScript_Form::Warn(const QString& text) {
    platform_.Beep();
    MessageBoxes::Warning(this, text);
}

// Decides whether a job may enter the list, for both AddJob and SourceEdited. A refused field ends
// it with a warning; a mere question leaves the decision to the administrator, and answering no
// returns false without a further message.
bool TNewScript_Form::Acceptable(const ScriptJob& job) {
    JobCheck check = CheckJob(job);
    if (check.RefusedField != JobField::None) {
        QString value;
        // Preset for the source field, which is why that case sets the value alone.
        QLabel* label = Label3;
        switch (check.RefusedField) {
            case JobField::Source:
                value = TextOfBytes(job.Source);
                break;
            case JobField::Destination:
                value = TextOfBytes(job.Destination);
                label = Label4;
                break;
            case JobField::LogFile:
                value = TextOfBytes(job.LogFile);
                label = Label5;
                break;
            case JobField::Extensions:
            // None cannot arrive here, since the test above excludes it; it is listed so that the
            // switch covers the enum.
            case JobField::None:
                value = TextOfBytes(job.Extensions);
                label = Label7;
                break;
        }
        // The message shows the reason, then the field's caption without its access key mark, then
        // the refused value in quotes.
        Warn(Text("FORM_1_REFUSED") + QStringLiteral("\n\n") + WithoutAccessKey(label->text()) +
             QStringLiteral("\n\"") + value + QStringLiteral("\""));
        return false;
    }
    switch (check.Question) {
        case JobQuestion::EmptyFolder:
            return MessageBoxes::AskYesNo(this, Text("FORM_1_ASK_EMPTY"));
        case JobQuestion::Overlapping:
            return MessageBoxes::AskYesNo(this, Text("FORM_1_ASK_OVERLAP"));
        case JobQuestion::None:
            break;
    }
    return true;
}

// Compares the new job with those already in jobs_, so it must run before AppendRow. Returns true
// when nothing overlaps or the administrator agrees.
bool TNewScript_Form::MayShareDestination(const ScriptJob& job) {
    // A synchronising job deletes in its destination what its own source
    // lacks: next to another job's backup that is the other backup. Asked
    // with No as the answer of Enter; the runtime would not synchronise there.
    const std::optional<DestinationConflict> overlap = OverlapOfNewJob(jobs_, job);
    if (!overlap) return true;
    auto describe = [&](int number) {
        // Job numbers start at 1, and the new job counts as the one after the last. With two jobs
        // in the list, 1 and 2 give jobs_[0] and jobs_[1], and 3 gives the new job.
        const ScriptJob& described =
            number <= static_cast<int>(jobs_.size()) ? jobs_[static_cast<size_t>(number - 1)] : job;
        // Both paths go into one arg call, which replaces them in a single pass. In separate
        // calls, a folder name containing "%3" could be taken for a place to fill.
        return Text("FORM_1_JOB_NAMED")
            .arg(number)
            .arg(TextOfBytes(described.Source), TextOfBytes(described.Destination));
    };
    platform_.Beep();
    return MessageBoxes::AskYesNo(
        this, Text("FORM_1_ASK_SYNC_OVERLAP")
                  .arg(describe(overlap->SyncJob), describe(overlap->OtherJob)));
}

// The overlap is looked for only once the job itself is acceptable. If either check says no, the
// list and the fields stay as they were, so the entry can be corrected.
void TNewScript_Form::AddJob(bool sync) {
    ScriptJob job = JobOfFields(sync);
    if (!Acceptable(job) || !MayShareDestination(job)) return;
    AppendRow(job);
    // The fields stay for the next job, which most often differs in its
    // destination: typing replaces it rather than adding to the old one.
    Edit2->setFocus(Qt::OtherFocusReason);
    Edit2->selectAll();
}

// Adds at the end of both jobs_ and the list, which keeps their indexes equal. The list view takes
// ownership of the item.
void TNewScript_Form::AppendRow(const ScriptJob& job) {
    jobs_.push_back(job);
    auto* item = new QTreeWidgetItem();
    ShowRow(item, job);
    ListView->addTopLevelItem(item);
    UpdateSaveEnabled();
}

void TNewScript_Form::ShowRow(QTreeWidgetItem* item, const ScriptJob& job) {
    // Writing to an item already in the list emits itemChanged. While this flag is set
    // SourceEdited ignores it, so redrawing a row is not taken for an edit.
    showingRow_ = true;
    JobCells cells = CellsOf(job, texts_);
    item->setText(0, TextOfBytes(cells.Source));
    item->setText(1, TextOfBytes(cells.Destination));
    item->setText(2, TextOfBytes(cells.CopyAlways));
    item->setText(3, TextOfBytes(cells.LogFile));
    item->setText(4, TextOfBytes(cells.Filter));
    // The picture tells the kinds apart only to those who know it.
    item->setText(5, Text(job.Sync ? "FORM_1_KIND_SYNC" : "FORM_1_KIND_BACKUP"));
    item->setIcon(0, QIcon(HalvoraPicturePath(job.Sync ? "JobSync" : "JobBackup")));
    item->setData(0, Qt::UserRole, job.Sync ? 1 : 0);  // the image index
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    showingRow_ = false;
}

// Takes over a source typed into the list. The check runs on a copy, so a refused text never
// reaches jobs_.
void TNewScript_Form::SourceEdited(QTreeWidgetItem* item, int column) {
    if (showingRow_ || column != 0) return;
    int row = ListView->indexOfTopLevelItem(item);
    if (row < 0 || row >= static_cast<int>(jobs_.size())) return;
    ScriptJob& job = jobs_[static_cast<size_t>(row)];
    ScriptJob edited = job;
    edited.Source = BytesOfText(item->text(0));
    // Leaving the editor without a change asks no questions again.
    if (edited.Source == job.Source) return;
    if (Acceptable(edited)) job = edited;
    // Redraws in both cases: an accepted edit shows the new job, a refused one puts the old source
    // back in the cell.
    ShowRow(item, job);
}

// Serves the two menu entries, which add a job of their kind, and Button2, which removes the
// selected one.
void TNewScript_Form::AddRemoveClick(QObject* sender) {
    if (sender == PopupBACKUP || sender == PopupSYNC) {
        AddJob(sender == PopupSYNC);
        return;
    }
    if (sender != Button2) return;
    QTreeWidgetItem* selected = ListView->currentItem();
    // The current item can be one that is not selected, and then nothing is removed.
    if (selected == nullptr || !selected->isSelected()) return;
    int row = ListView->indexOfTopLevelItem(selected);
    if (row < 0) return;
    // The same index leaves both lists. Removing row 1 of three makes the old row 2 the new row 1
    // in each.
    jobs_.erase(jobs_.begin() + row);
    // takeTopLevelItem hands the item over to the caller, who must delete it.
    delete ListView->takeTopLevelItem(row);
    UpdateSaveEnabled();
}

void TNewScript_Form::GetPopupMenu() {
    // Under the button, where the eye (and the keyboard's focus) already is,
    // not wherever the mouse pointer was left.
    PopupMenu->popup(Button1->mapToGlobal(QPoint(0, Button1->height())));
}

// Copies the selected job back into the fields as a pattern for another. The row stays unchanged,
// and adding afterwards appends a new job rather than replacing this one.
void TNewScript_Form::ListViewDblClick() {
    QTreeWidgetItem* selected = ListView->currentItem();
    if (selected == nullptr || !selected->isSelected()) return;
    int row = ListView->indexOfTopLevelItem(selected);
    if (row < 0 || row >= static_cast<int>(jobs_.size())) return;
    const ScriptJob& job = jobs_[static_cast<size_t>(row)];
    Edit1->setText(TextOfBytes(job.Source));
    Edit2->setText(TextOfBytes(job.Destination));
    Edit3->setText(TextOfBytes(job.LogFile));
    CheckBox1->setChecked(job.CopyAlways);
    switch (job.Filter) {
        case FilterChoice::AllFiles:
            RadioButton1->setChecked(true);
            break;
        case FilterChoice::SkipListed:
            RadioButton2->setChecked(true);
            break;
        case FilterChoice::OnlyListed:
            RadioButton3->setChecked(true);
            break;
    }
    // setChecked emits nothing when the button was already on, so the enabled states are set here
    // in any case.
    RadioButtonClick();
    Edit4->setText(job.Filter == FilterChoice::AllFiles ? QString() : TextOfBytes(job.Extensions));
}

// Enables the extension list for the two filters that use one. Its text is left alone, so
// switching to all files and back does not lose it.
void TNewScript_Form::RadioButtonClick() {
    bool list = !RadioButton1->isChecked();
    Edit4->setEnabled(list);
    Button6->setEnabled(list);
}

// Replaces whatever is in Edit4 with the default list for the chosen filter; it does not add to
// it.
void TNewScript_Form::Button6Click() {
    Edit4->setText(MessageBoxes::FromLocal(DefaultExtensions(Choice())));
}

// The placeholder goes at the end of the destination, wherever the cursor stands.
void TNewScript_Form::InsertComputerName() {
    Edit2->setText(Edit2->text() + QString::fromLatin1(kComputerNamePlaceholder));
}

void TNewScript_Form::BrowseClick(QObject* sender) {
    if (sender == TransparentButton1 || sender == TransparentButton2) {
        // Source and destination share lastFolder_, so browsing for one starts where the other was
        // found. An empty result leaves the field and the remembered folder as they were.
        QString folder = FileDialogs::Folder(this, Text("FORM_1_BROWSEFOLDER"), lastFolder_);
        if (folder.isEmpty()) return;
        lastFolder_ = folder;  // the next browse starts here
        (sender == TransparentButton1 ? Edit1 : Edit2)->setText(folder);
    } else if (sender == TransparentButton3) {
        QString file = FileDialogs::OpenFile(
            this, Text("FORM_1_BROWSELOG"), QString::fromLatin1(kLogFilter), QStringLiteral("log"));
        if (!file.isEmpty()) Edit3->setText(file);
    }
}

void TNewScript_Form::SaveClick() {
    // Button3 is disabled while there are no jobs; this keeps the rule for any other way of
    // calling.
    if (jobs_.empty()) return;
    QString path =
        FileDialogs::SaveFile(this, Text("FORM_1_SAVEDIALOG"), QString::fromLatin1(kScriptFilter),
                              QStringLiteral("script"), lastSaveName_, true);
    if (path.isEmpty()) return;
    // Remembered before the writing, so that after a failed save the dialog is given the same name
    // again.
    lastSaveName_ = path;
    SaveResult result = SaveScriptFile(BytesOfText(path), jobs_);
    platform_.Beep();
    if (!result.Saved) {
        // The administrator must not believe the script was written.
        MessageBoxes::Error(this, Text("FORM_1_SAVE_FAILED") + QStringLiteral("\n\n") + path +
                                      QStringLiteral("\n") + TextOfBytes(result.Reason));
        // The window stays open with its jobs, so the administrator can try another path.
        return;
    }
    MessageBoxes::Information(this, Text("FORM_1_SAVED"));
    // Must stay last, since closing also releases the window.
    close();
}

void TNewScript_Form::HelpClick() {
    platform_.OpenDocument(HelpPagePath(platform_.ProgramFolder(), "deploy1.htm"));
}

// Has to be called after the number of jobs changes, because nothing else watches jobs_.
void TNewScript_Form::UpdateSaveEnabled() { Button3->setEnabled(!jobs_.empty()); }

}  // namespace halvora::admin
