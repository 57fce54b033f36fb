/*
 * Walks the user through seven steps, gathers choices about workstations, scripts and flag files,
 * and writes them to a settings file based on a template. The constructor only builds the
 * controls; ShowingForm gives them captions and start values. MayEnterStep then checks the steps
 * already filled in, and EnteredStep does the work of arriving: it scans for scripts at step 5 and
 * writes the file at step 7. The workstations and script entries live in workstations_ and
 * scripts_, matched to the rows on screen by position alone. Choices joins these with the fields
 * into one value, used both for the last check and for the write. While filling_ is set, changes
 * made by the code itself are not stored as edits of a script.
 */
#include "administrator/gui/new_security_form.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>

#include "administrator/core/admin_texts.h"
#include "administrator/core/security_wizard_texts.h"
#include "administrator/gui/file_dialogs.h"
#include "administrator/gui/input_boxes.h"
#include "common/core/ascii.h"
#include "common/core/language.h"
#include "common/core/site_settings.h"
#include "common/gui/access_keys.h"
#include "common/gui/byte_text.h"
#include "common/gui/message_box.h"
#include "resources/pictures.h"

namespace halvora::admin {

namespace {
constexpr int kIndent = 20;  // a check box's explanation sits under its text
const QColor kNoteGrey(0x60, 0x60, 0x60);

// Text leaves the fields as bytes through this one function; MessageBoxes::FromLocal is used for
// the way back. Keep the two paired, so that a name read from a field and shown again stays the
// same.
std::string Bytes(const QString& text) { return BytesOfText(text); }

// A wrapped label starts at the top of its area, so a long text grows downwards; a one-line label
// is centred to line up with the field beside it. The text is left empty until SetCaptions runs.
QLabel* MakeLabel(QWidget* panel, const char* name, bool wrap = false) {
    auto* label = new QLabel(panel);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | (wrap ? Qt::AlignTop : Qt::AlignVCenter));
    return label;
}

// The grey note beside the information picture, as one row of the step.
QLabel* MakeNote(QWidget* panel, const char* name, QBoxLayout* into) {
    auto* picture = new QLabel(panel);
    picture->setPixmap(QPixmap(HalvoraPicturePath("SecurityInfo")));
    picture->setAlignment(Qt::AlignTop);
    QLabel* note = MakeLabel(panel, name, true);
    // palette() returns a read-only reference, so the colour is changed in a copy that is then set
    // on the label. Only the text colour differs; the rest of the palette stays as it was.
    QPalette grey = note->palette();
    grey.setColor(QPalette::WindowText, kNoteGrey);
    note->setPalette(grey);
    auto* row = new QHBoxLayout();
    row->addWidget(picture, 0, Qt::AlignTop);
    row->addWidget(note, 1);
    into->addLayout(row);
    return note;
}

QLineEdit* MakeEdit(QWidget* panel, const char* name) {
    auto* edit = new QLineEdit(panel);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// Bold is for the step 2 boxes, which act as headings for the explanation or the seconds row below
// them. As with the palette of a note, the font has to be copied, changed and set back.
QCheckBox* MakeCheck(QWidget* panel, const char* name, bool bold) {
    auto* box = new QCheckBox(panel);
    box->setObjectName(QString::fromLatin1(name));
    if (bold) {
        QFont font = box->font();
        font.setBold(true);
        box->setFont(font);
    }
    return box;
}

QPushButton* MakeButton(QWidget* panel, const char* name) {
    auto* button = new QPushButton(panel);
    button->setObjectName(QString::fromLatin1(name));
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter in a field
    // could then press it in place of the dialog's own default button.
    button->setAutoDefault(false);
    return button;
}

// Giving the panel to the layout's constructor installs the layout on it. A panel can have one
// layout only, so call this once for each panel and nest further rows inside the result.
QVBoxLayout* StepLayout(QWidget* panel) {
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 8, 16, 6);
    layout->setSpacing(4);
    return layout;
}

// A field with its browse button on one row.
void AddFieldRow(QBoxLayout* into, QLineEdit* edit, QToolButton* browse, int indent = 0) {
    // The row has no parent when it is made; addLayout hands it to the outer layout, which then
    // owns it. The field takes the spare width and the browse button keeps its own size.
    auto* row = new QHBoxLayout();
    row->setContentsMargins(indent, 0, 0, 0);
    row->addWidget(edit, 1);
    row->addWidget(browse);
    into->addLayout(row);
}

// A label under a check box, indented to its text.
void AddIndented(QBoxLayout* into, QWidget* widget) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(kIndent, 0, 0, 0);
    row->addWidget(widget, 1);
    into->addLayout(row);
}

// Puts two values into a message by plain replacement: "%1 has %2" with "A" and "7" gives "A has
// 7". A mark that does not occur is simply not replaced, so a caller with one value passes an
// empty second one.
QString FilledIn(const QString& text, const std::string& first, const std::string& second) {
    QString filled = text;
    filled.replace(QStringLiteral("%1"), MessageBoxes::FromLocal(first));
    filled.replace(QStringLiteral("%2"), MessageBoxes::FromLocal(second));
    return filled;
}

// A script name as the list shows it: control characters as "?".
QString ShownScriptName(const std::string& name) {
    std::string shown = name;
    // Only the copy for display changes; the entry keeps its real name. The cast matters where
    // char is signed: the byte 0xE9 would be negative there, count as less than 0x20 and turn into
    // "?". As unsigned it is 233 and stays, while a tab (9) becomes "?".
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return MessageBoxes::FromLocal(shown);
}
}  // namespace

// The order of these calls has to agree with the step numbers tested in MayEnterStep and
// EnteredStep. A step put in between shifts the later ones, and both methods must then be
// renumbered.
TNewSecurity_Form::TNewSecurity_Form(Platform& platform, QWidget* parent)
    : StepWizardFrame(platform, "FORM_3", parent) {
    setObjectName(QStringLiteral("NewSecurity_Form"));
    BuildStep1(AddStep());
    BuildStep2(AddStep());
    BuildStep3(AddStep());
    BuildStep4(AddStep());
    BuildStep5(AddStep());
    BuildStep6(AddStep());
    WebBrowser_Step_7 = AddPageStep(QStringLiteral("WebBrowser_Step_7"));
}

// The button passes itself to BrowseClick, which finds the field to fill by comparing pointers. A
// new browse button therefore needs its own branch there, or a click on it does nothing.
QToolButton* TNewSecurity_Form::BrowseButton(QWidget* panel, const char* name) {
    auto* button = new QToolButton(panel);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(QIcon(HalvoraPicturePath("BrowseGlyph")));
    button->setAutoRaise(true);
    connect(button, &QToolButton::clicked, this, [this, button] { BrowseClick(button); });
    return button;
}

// Step 1 takes two paths: the template to read and the file to write. Controls are created in the
// order in which Tab should visit them, because Qt's focus chain follows the order of creation,
// not the layout.
void TNewSecurity_Form::BuildStep1(QWidget* panel) {
    QVBoxLayout* layout = StepLayout(panel);
    Label_1_Step_1 = MakeLabel(panel, "Label_1_Step_1", true);
    Edit_1_Step_1 = MakeEdit(panel, "Edit_1_Step_1");
    FileOpenButton_1_Step_1 = BrowseButton(panel, "FileOpenButton_1_Step_1");
    Label_2_Step_1 = MakeLabel(panel, "Label_2_Step_1", true);
    Edit_2_Step_1 = MakeEdit(panel, "Edit_2_Step_1");
    FileOpenButton_2_Step_1 = BrowseButton(panel, "FileOpenButton_2_Step_1");
    layout->addWidget(Label_1_Step_1);
    AddFieldRow(layout, Edit_1_Step_1, FileOpenButton_1_Step_1);
    layout->addSpacing(8);
    layout->addWidget(Label_2_Step_1);
    AddFieldRow(layout, Edit_2_Step_1, FileOpenButton_2_Step_1);
    layout->addSpacing(8);
    Label_4_Step_1 = MakeLabel(panel, "Label_4_Step_1", true);
    layout->addWidget(Label_4_Step_1);
    layout->addSpacing(8);
    Label_3_Step_1 = MakeNote(panel, "Label_3_Step_1", layout);
    layout->addStretch(1);
    // The buddy lets the access key in a label's caption move the focus to the field, and gives
    // the field its name for screen readers. It is set once both controls exist.
    Label_1_Step_1->setBuddy(Edit_1_Step_1);
    Label_2_Step_1->setBuddy(Edit_2_Step_1);
}

void TNewSecurity_Form::BuildStep2(QWidget* panel) {
    QVBoxLayout* layout = StepLayout(panel);
    CheckBox_1_Step_2 = MakeCheck(panel, "CheckBox_1_Step_2", true);
    Label_1_Step_2 = MakeLabel(panel, "Label_1_Step_2", true);
    CheckBox_2_Step_2 = MakeCheck(panel, "CheckBox_2_Step_2", true);
    Label_2_Step_2 = MakeLabel(panel, "Label_2_Step_2", true);
    CheckBox_3_Step_2 = MakeCheck(panel, "CheckBox_3_Step_2", true);
    Label_3_Step_2 = MakeLabel(panel, "Label_3_Step_2");
    Spin_1_Step_2 = new QSpinBox(panel);
    Spin_1_Step_2->setObjectName(QStringLiteral("Spin_1_Step_2"));
    // The range also holds for values set from code: setValue cuts anything outside it to the
    // nearest end.
    Spin_1_Step_2->setRange(0, kMaxCloseErrorsSeconds);
    // Arrows only: no number can be typed that the runtime would misread.
    if (auto* typing = Spin_1_Step_2->findChild<QLineEdit*>()) typing->setReadOnly(true);
    Label_4_Step_2 = MakeLabel(panel, "Label_4_Step_2");
    Label_5_Step_2 = MakeLabel(panel, "Label_5_Step_2", true);
    layout->addWidget(CheckBox_1_Step_2);
    AddIndented(layout, Label_1_Step_2);
    layout->addWidget(CheckBox_2_Step_2);
    AddIndented(layout, Label_2_Step_2);
    layout->addWidget(CheckBox_3_Step_2);
    auto* seconds = new QHBoxLayout();
    seconds->setContentsMargins(kIndent, 0, 0, 0);
    seconds->addWidget(Label_3_Step_2);
    seconds->addWidget(Spin_1_Step_2);
    seconds->addWidget(Label_4_Step_2);
    seconds->addStretch(1);
    layout->addLayout(seconds);
    AddIndented(layout, Label_5_Step_2);
    layout->addStretch(1);
    Label_3_Step_2->setBuddy(Spin_1_Step_2);
    // toggled is sent for changes made by code as well as by the user, but only when the state
    // really changes. ShowingForm therefore sets the spin box's enabled state itself.
    connect(CheckBox_3_Step_2, &QCheckBox::toggled, this, [this] { ComboBoxChange1(); });
}

// The rows of ListView_1_Step_3 and the items of workstations_ run in parallel: row 2 on screen is
// item 2 in the list. Code that adds, removes or sorts in one must do the same in the other.
void TNewSecurity_Form::BuildStep3(QWidget* panel) {
    QVBoxLayout* layout = StepLayout(panel);
    Label_1_Step_3 = MakeLabel(panel, "Label_1_Step_3", true);
    ListView_1_Step_3 = new QListWidget(panel);
    ListView_1_Step_3->setObjectName(QStringLiteral("ListView_1_Step_3"));
    ListView_1_Step_3->setSelectionMode(QAbstractItemView::SingleSelection);
    Button_1_Step_3 = MakeButton(panel, "Button_1_Step_3");
    Button_2_Step_3 = MakeButton(panel, "Button_2_Step_3");
    Button_3_Step_3 = MakeButton(panel, "Button_3_Step_3");
    layout->addWidget(Label_1_Step_3);
    auto* row = new QHBoxLayout();
    row->addWidget(ListView_1_Step_3, 1);
    auto* commands = new QVBoxLayout();
    // One handler serves all three buttons and tells them apart by the pointer it gets: the first
    // adds an allowed workstation, the second a denied one, the third removes the selected row.
    for (QPushButton* button : {Button_1_Step_3, Button_2_Step_3, Button_3_Step_3}) {
        commands->addWidget(button);
        connect(button, &QPushButton::clicked, this,
                [this, button] { AddRemoveWorkStation(button); });
    }
    commands->addStretch(1);
    row->addLayout(commands);
    layout->addLayout(row, 1);
    Label_1_Step_3->setBuddy(ListView_1_Step_3);
}

void TNewSecurity_Form::BuildStep4(QWidget* panel) {
    QVBoxLayout* layout = StepLayout(panel);
    Label_1_Step_4 = MakeLabel(panel, "Label_1_Step_4");
    Label_2_Step_4 = MakeLabel(panel, "Label_2_Step_4");
    // This text is fixed and not taken from the language texts, so it is set here and SetCaptions
    // leaves it out. The extension is typed into the field after it.
    Label_2_Step_4->setText(QStringLiteral("*."));
    QFont bold = Label_2_Step_4->font();
    bold.setBold(true);
    Label_2_Step_4->setFont(bold);
    Edit_1_Step_4 = MakeEdit(panel, "Edit_1_Step_4");
    Edit_1_Step_4->setMinimumWidth(100);
    Label_3_Step_4 = MakeLabel(panel, "Label_3_Step_4", true);
    Edit_2_Step_4 = MakeEdit(panel, "Edit_2_Step_4");
    FileOpenButton_1_Step_4 = BrowseButton(panel, "FileOpenButton_1_Step_4");
    Label_4_Step_4 = MakeLabel(panel, "Label_4_Step_4", true);
    Edit_3_Step_4 = MakeEdit(panel, "Edit_3_Step_4");
    FileOpenButton_2_Step_4 = BrowseButton(panel, "FileOpenButton_2_Step_4");
    auto* extension = new QHBoxLayout();
    extension->addWidget(Label_1_Step_4);
    extension->addWidget(Label_2_Step_4);
    extension->addWidget(Edit_1_Step_4);
    extension->addStretch(1);
    layout->addLayout(extension);
    layout->addSpacing(8);
    layout->addWidget(Label_3_Step_4);
    AddFieldRow(layout, Edit_2_Step_4, FileOpenButton_1_Step_4);
    layout->addSpacing(8);
    layout->addWidget(Label_4_Step_4);
    AddFieldRow(layout, Edit_3_Step_4, FileOpenButton_2_Step_4);
    layout->addStretch(1);
    Label_1_Step_4->setBuddy(Edit_1_Step_4);
    Label_3_Step_4->setBuddy(Edit_2_Step_4);
    Label_4_Step_4->setBuddy(Edit_3_Step_4);
}

// Step 5 edits one script at a time: the combo box chooses an entry of scripts_, and the two name
// fields and the check box show that entry and write back to it.
void TNewSecurity_Form::BuildStep5(QWidget* panel) {
    QVBoxLayout* layout = StepLayout(panel);
    Label_1_Step_5 = MakeLabel(panel, "Label_1_Step_5");
    ComboBox_1_Step_5 = new QComboBox(panel);
    ComboBox_1_Step_5->setObjectName(QStringLiteral("ComboBox_1_Step_5"));
    ComboBox_1_Step_5->setEditable(false);
    // Without this policy the box would widen to its longest entry, and a long script name with
    // its problem text could stretch the whole window. The width now follows the minimum of 16
    // characters, and the layout may give it more.
    ComboBox_1_Step_5->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox_1_Step_5->setMinimumContentsLength(16);
    Button_1_Step_5 = MakeButton(panel, "Button_1_Step_5");
    Label_2_Step_5 = MakeLabel(panel, "Label_2_Step_5");
    Edit_1_Step_5 = MakeEdit(panel, "Edit_1_Step_5");
    Label_3_Step_5 = MakeLabel(panel, "Label_3_Step_5");
    Edit_2_Step_5 = MakeEdit(panel, "Edit_2_Step_5");
    CheckBox_1_Step_5 = MakeCheck(panel, "CheckBox_1_Step_5", false);
    auto* grid = new QGridLayout();
    grid->addWidget(Label_1_Step_5, 0, 0);
    auto* chooser = new QHBoxLayout();
    chooser->addWidget(ComboBox_1_Step_5, 1);
    chooser->addWidget(Button_1_Step_5);
    grid->addLayout(chooser, 0, 1);
    grid->addWidget(Label_2_Step_5, 1, 0);
    grid->addWidget(Edit_1_Step_5, 1, 1);
    grid->addWidget(Label_3_Step_5, 2, 0);
    grid->addWidget(Edit_2_Step_5, 2, 1);
    grid->addWidget(CheckBox_1_Step_5, 3, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addSpacing(6);
    Label_4_Step_5 = MakeNote(panel, "Label_4_Step_5", layout);
    Label_5_Step_5 = MakeLabel(panel, "Label_5_Step_5", true);
    // Hidden until TellAboutEmptyFolder finds that a scan brought no scripts.
    Label_5_Step_5->setVisible(false);
    layout->addWidget(Label_5_Step_5);
    layout->addStretch(1);
    Label_1_Step_5->setBuddy(ComboBox_1_Step_5);
    Label_2_Step_5->setBuddy(Edit_1_Step_5);
    Label_3_Step_5->setBuddy(Edit_2_Step_5);
    // activated is sent only when the user picks an entry, not when code sets the index or fills
    // the box. Code that moves the selection has to call ComboBoxChange itself, as LoadScripts and
    // ScriptListsNameComputers do.
    connect(ComboBox_1_Step_5, &QComboBox::activated, this, [this] { ComboBoxChange(); });
    connect(Button_1_Step_5, &QPushButton::clicked, this, [this] { AddRemoveScripts(); });
    // textChanged, unlike activated, is also sent when code calls setText. ChangeScripts relies on
    // filling_ to tell such a change from typing.
    connect(Edit_1_Step_5, &QLineEdit::textChanged, this, [this] { ChangeScripts(); });
    connect(Edit_2_Step_5, &QLineEdit::textChanged, this, [this] { ChangeScripts(); });
    connect(CheckBox_1_Step_5, &QCheckBox::toggled, this, [this] { ChangeScripts(); });
}

// CheckBox_1_Step_6 governs the folder field, its browse button and the two boxes indented below
// it. The counter file above and the credentials file at the end do not depend on it.
void TNewSecurity_Form::BuildStep6(QWidget* panel) {
    QVBoxLayout* layout = StepLayout(panel);
    Label_1_Step_6 = MakeLabel(panel, "Label_1_Step_6", true);
    Edit_1_Step_6 = MakeEdit(panel, "Edit_1_Step_6");
    FileOpenButton_1_Step_6 = BrowseButton(panel, "FileOpenButton_1_Step_6");
    CheckBox_1_Step_6 = MakeCheck(panel, "CheckBox_1_Step_6", false);
    Label_2_Step_6 = MakeLabel(panel, "Label_2_Step_6", true);
    Edit_2_Step_6 = MakeEdit(panel, "Edit_2_Step_6");
    FileOpenButton_2_Step_6 = BrowseButton(panel, "FileOpenButton_2_Step_6");
    CheckBox_2_Step_6 = MakeCheck(panel, "CheckBox_2_Step_6", false);
    CheckBox_3_Step_6 = MakeCheck(panel, "CheckBox_3_Step_6", false);
    Label_4_Step_6 = MakeLabel(panel, "Label_4_Step_6", true);
    Edit_3_Step_6 = MakeEdit(panel, "Edit_3_Step_6");
    FileOpenButton_3_Step_6 = BrowseButton(panel, "FileOpenButton_3_Step_6");
    layout->addWidget(Label_1_Step_6);
    AddFieldRow(layout, Edit_1_Step_6, FileOpenButton_1_Step_6);
    layout->addSpacing(6);
    layout->addWidget(CheckBox_1_Step_6);
    AddIndented(layout, Label_2_Step_6);
    AddFieldRow(layout, Edit_2_Step_6, FileOpenButton_2_Step_6, kIndent);
    AddIndented(layout, CheckBox_2_Step_6);
    AddIndented(layout, CheckBox_3_Step_6);
    layout->addSpacing(6);
    Label_3_Step_6 = MakeNote(panel, "Label_3_Step_6", layout);
    layout->addSpacing(6);
    layout->addWidget(Label_4_Step_6);
    AddFieldRow(layout, Edit_3_Step_6, FileOpenButton_3_Step_6);
    layout->addStretch(1);
    Label_1_Step_6->setBuddy(Edit_1_Step_6);
    Label_2_Step_6->setBuddy(Edit_2_Step_6);
    Label_4_Step_6->setBuddy(Edit_3_Step_6);
    connect(CheckBox_1_Step_6, &QCheckBox::toggled, this, [this] { ChangeFlags(); });
}

// Called at each showing and not from the constructor, so the texts are looked up when the window
// is about to appear. The labels must get their captions first, since some accessible names
// further down are read from them.
void TNewSecurity_Form::SetCaptions() {
    auto text = [](const char* key) { return Text(key); };
    Label_1_Step_1->setText(text("FORM_3_LB_1_STEP_1"));
    Label_2_Step_1->setText(text("FORM_3_LB_2_STEP_1"));
    Label_3_Step_1->setText(text("FORM_3_LB_3_STEP_1"));
    Label_4_Step_1->setText(OutputFolderNote());
    CheckBox_1_Step_2->setText(text("FORM_3_CK_1_STEP_2"));
    CheckBox_2_Step_2->setText(text("FORM_3_CK_2_STEP_2"));
    CheckBox_3_Step_2->setText(text("FORM_3_CK_3_STEP_2"));
    Label_1_Step_2->setText(text("FORM_3_LB_1_STEP_2"));
    Label_2_Step_2->setText(text("FORM_3_LB_2_STEP_2"));
    Label_3_Step_2->setText(text("FORM_3_LB_3_STEP_2"));
    Label_4_Step_2->setText(text("FORM_3_LB_4_STEP_2"));
    Label_5_Step_2->setText(text("FORM_3_LB_5_STEP_2"));
    Label_1_Step_3->setText(text("FORM_3_LB_1_STEP_3"));
    // A list takes no name from its label: a screen reader needs it given.
    ListView_1_Step_3->setAccessibleName(WithoutAccessKey(Label_1_Step_3->text()));
    Button_1_Step_3->setText(text("FORM_3_BUTTON_1_STEP_2"));
    Button_2_Step_3->setText(text("FORM_3_BUTTON_2_STEP_2"));
    Button_3_Step_3->setText(text("FORM_3_BUTTON_3_STEP_2"));
    Label_1_Step_4->setText(text("FORM_3_LB_1_STEP_4"));
    Label_3_Step_4->setText(text("FORM_3_LB_3_STEP_4"));
    Label_4_Step_4->setText(text("FORM_3_LB_4_STEP_4"));
    Label_1_Step_5->setText(text("FORM_3_LB_1_STEP_5"));
    Label_2_Step_5->setText(text("FORM_3_LB_2_STEP_5"));
    Label_3_Step_5->setText(text("FORM_3_LB_3_STEP_5"));
    Label_4_Step_5->setText(text("FORM_3_LB_4_STEP_5"));
    CheckBox_1_Step_5->setText(text("FORM_3_CK_1_STEP_5"));
    Button_1_Step_5->setText(text("FORM_3_BUTTON_1_STEP_5"));
    Label_1_Step_6->setText(text("FORM_3_LB_1_STEP_6"));
    Label_2_Step_6->setText(text("FORM_3_LB_2_STEP_6"));
    Label_3_Step_6->setText(text("FORM_3_LB_3_STEP_6"));
    Label_4_Step_6->setText(text("FORM_3_LB_4_STEP_6"));
    CheckBox_1_Step_6->setText(text("FORM_3_CK_1_STEP_6"));
    CheckBox_2_Step_6->setText(text("FORM_3_CK_2_STEP_6"));
    CheckBox_3_Step_6->setText(text("FORM_3_CK_3_STEP_6"));
    // The browse buttons show a picture only: named after the dialog they
    // open (the folder dialogs are titled with their field's label).
    FileOpenButton_1_Step_1->setAccessibleName(text("FORM_3_OPENDIALOG_TITLE_1"));
    FileOpenButton_2_Step_1->setAccessibleName(text("FORM_3_OPENDIALOG_TITLE_2"));
    FileOpenButton_1_Step_4->setAccessibleName(WithoutAccessKey(Label_3_Step_4->text()));
    FileOpenButton_2_Step_4->setAccessibleName(text("FORM_3_OPENDIALOG_TITLE_3"));
    FileOpenButton_1_Step_6->setAccessibleName(text("FORM_3_OPENDIALOG_TITLE_4"));
    // A folder button has no title key of its own, so it borrows the label's caption with the
    // access key mark removed. BrowseClick builds the title of the folder dialog in the same way.
    FileOpenButton_2_Step_6->setAccessibleName(WithoutAccessKey(Label_2_Step_6->text()));
    FileOpenButton_3_Step_6->setAccessibleName(text("FORM_3_OPENDIALOG_TITLE_5"));
    // Runs last because each tooltip copies the accessible name. findChildren searches all levels
    // below Pages, so a browse button added to a step is covered too, once its name has been set
    // above.
    for (QToolButton* button : Pages->findChildren<QToolButton*>()) {
        button->setToolTip(button->accessibleName());
    }
}

// Brings the form back to its start state, so that a second showing carries nothing over from the
// first. filling_ is set before the first change because clearing a field or unticking a box sends
// the same signals as the user's own edits.
void TNewSecurity_Form::ShowingForm() {
    filling_ = true;
    SetCaptions();
    // The file name is joined on without a separator, so ProgramFolder has to end with one.
    Edit_1_Step_1->setText(
        MessageBoxes::FromLocal(platform().ProgramFolder() + std::string(kLanguageFileName)));
    // A site that keeps its settings apart gets them written there again.
    Edit_2_Step_1->setText(
        MessageBoxes::FromLocal(SiteSettingsWriteTarget(platform().ProgramFolder())));
    CheckBox_1_Step_2->setChecked(true);
    CheckBox_2_Step_2->setChecked(true);
    CheckBox_3_Step_2->setChecked(true);
    Spin_1_Step_2->setValue(30);
    // If the box was ticked already, setChecked(true) sends no signal and ComboBoxChange1 does not
    // run, so the spin box is enabled here directly.
    Spin_1_Step_2->setEnabled(true);
    ListView_1_Step_3->clear();
    // Emptied together with the list on screen; items left over here would no longer match the row
    // numbers that AddRemoveWorkStation uses for removal.
    workstations_ = WorkstationList();
    Button_3_Step_3->setEnabled(false);
    // The constant is passed with its length, so the conversion does not depend on a terminating
    // zero.
    Edit_1_Step_4->setText(
        QString::fromLatin1(kDefaultScriptsExtension.data(), kDefaultScriptsExtension.size()));
    Edit_2_Step_4->clear();
    Edit_3_Step_4->clear();
    ComboBox_1_Step_5->clear();
    scripts_.clear();
    // scripts_ is empty now, so an index from the last showing would point past its end. -1 means
    // that no script is shown.
    current_ = -1;
    Edit_1_Step_5->clear();
    Edit_2_Step_5->clear();
    CheckBox_1_Step_5->setChecked(false);
    EnableScriptFields();
    Edit_1_Step_6->clear();
    CheckBox_1_Step_6->setChecked(false);
    Edit_2_Step_6->clear();
    CheckBox_2_Step_6->setChecked(true);
    CheckBox_3_Step_6->setChecked(false);
    Edit_3_Step_6->clear();
    // Called directly because the box above may have been unticked before, in which case no
    // toggled signal reaches ChangeFlags.
    ChangeFlags();
    // Makes the next forward move into step 5 scan the folder again.
    scriptsLoaded_ = false;
    outcome_ = SettingsFileOutcome();
    filling_ = false;
}

// step is the one about to open, so the fields checked are those of earlier steps: the paths of
// step 1 are tested when step 2 is asked for. False keeps the user where the fields can still be
// changed.
bool TNewSecurity_Form::MayEnterStep(int step) {
    if (step == 2) {
        // Texts compared exactly: a same file under another name is safe,
        // because the template is read whole before the target is replaced.
        const QString from = Edit_1_Step_1->text(), to = Edit_2_Step_1->text();
        if (from.isEmpty() || to.isEmpty() || from == to) return Refuse("FORM_3_WARNING_1");
    }
    // A message only: without a scripts folder the step opens all the same, since the code falls
    // through to the final return true.
    if (step == 5 && Edit_2_Step_4->text().isEmpty()) BeepAndTell("FORM_3_WARNING_2");
    if (step == 6) return ScriptListsNameComputers();
    if (step == 7) {
        // The folder is demanded only while flag files are switched on. With the box unticked the
        // field is disabled, and the user could not fill it in.
        if (CheckBox_1_Step_6->isChecked() && Edit_2_Step_6->text().isEmpty()) {
            return Refuse("FORM_3_WARNING_3");
        }
        // The last check before step 7, where arriving writes the file. It looks at the same
        // Choices() that CreateINI will write, so what passes here is what goes into the file.
        if (std::optional<BlockProblem> problem = CheckSettingsBlock(Choices())) {
            platform().Beep();
            // The second value of the message depends on the kind of problem: the offending name
            // when something is not a computer name, otherwise a length as a number. The first
            // value is the key in both cases.
            const std::string second = problem->Kind == BlockProblemKind::NotAComputerName
                                           ? problem->Name
                                           : std::to_string(problem->Length);
            MessageBoxes::Information(
                this, FilledIn(Text(BlockProblemKey(problem->Kind)), problem->Key, second));
            // The field to mend is on this step.
            if (problem->Kind == BlockProblemKind::LoginNotPath) Edit_3_Step_6->setFocus();
            return false;
        }
    }
    return true;
}

// Runs after the step has changed. The scan happens only on the first forward move into step 5, so
// going back to step 4 and forward again keeps the edited name lists. A folder changed in between
// is taken up when the user presses Button_1_Step_5.
void TNewSecurity_Form::EnteredStep(int step, bool forward) {
    if (step == 5 && forward && !scriptsLoaded_) {
        LoadScripts();
        scriptsLoaded_ = true;
    }
    // Arriving at step 7 is what writes the file, and each arrival writes it anew from the current
    // choices.
    if (step == 7) {
        const bool written = CreateINI();
        const char* page = written ? "Messages/ini_ok.htm" : "Messages/ini_err.htm";
        QUrl url = QUrl::fromLocalFile(
            MessageBoxes::FromLocal(HelpPagePath(platform().ProgramFolder(), page)));
        // The fragment makes the browser jump to the part of the error page that fits the cause.
        // Written sets none. There is no default branch, so a compiler that warns about unhandled
        // enum values points here when a result is added.
        switch (outcome_.Result) {
            case SettingsFileResult::TemplateUnreadable:
                url.setFragment(QStringLiteral("template"));
                break;
            case SettingsFileResult::NoMarker:
                url.setFragment(QStringLiteral("marker"));
                break;
            case SettingsFileResult::BlockUnreadable:
            case SettingsFileResult::TargetNotWritten:
                url.setFragment(QStringLiteral("target"));
                break;
            case SettingsFileResult::Written:
                break;
        }
        WebBrowser_Step_7->setSource(url);
        // Decides which path the user is shown: the template when it could not be read or has no
        // marker, the target file for the other results, success included.
        const bool template_problem = outcome_.Result == SettingsFileResult::TemplateUnreadable ||
                                      outcome_.Result == SettingsFileResult::NoMarker;
        ShowWriteOutcome(written,
                         OutputPath((template_problem ? Edit_1_Step_1 : Edit_2_Step_1)->text()),
                         template_problem ? Text("FORM_3_TEMPLATE_NOT_USABLE") : QString());
        if (!outcome_.CommentedOut.empty()) {
            std::string keys;
            for (const CommentedOutKey& key : outcome_.CommentedOut) {
                if (!keys.empty()) keys += ", ";
                keys += key.Key + " (" + std::to_string(key.Line) + ")";
            }
            // append would take text that looks like markup as HTML. Escaping shows a key with "<"
            // or "&" in it as it is written.
            WebBrowser_Step_7->append(
                FilledIn(Text("FORM_3_COMMENTED_OUT"), keys, std::string()).toHtmlEscaped());
        }
    }
}

// Shared by the workstation list of step 3 and the script lists of step 5, so both explain a bad
// name in the same words. A network name is reported with a hint, the other kinds with the
// character in question.
void TNewSecurity_Form::TellNameProblem(const ComputerNameProblem& problem) {
    platform().Beep();
    const std::string second =
        problem.Kind == ComputerNameProblemKind::NetworkName ? problem.Hint : problem.Character;
    MessageBoxes::Information(
        this, FilledIn(Text(ComputerNameProblemKey(problem.Kind)), problem.Name, second));
}

// Goes through the scripts in list order, the allow list before the deny list, and stops at the
// first bad name. The user mends one and tries again; true means that no problem was found in
// either list of any script.
bool TNewSecurity_Form::ScriptListsNameComputers() {
    for (size_t i = 0; i < scripts_.size(); ++i) {
        for (const std::string* list : {&scripts_[i].AllowList, &scripts_[i].DenyList}) {
            std::optional<ComputerNameProblem> problem = CheckComputerNameField(*list);
            if (!problem) continue;
            // Show the script whose field holds the name, where it can be mended.
            ComboBox_1_Step_5->setCurrentIndex(static_cast<int>(i));
            // setCurrentIndex sends no activated signal, so the fields are loaded by hand. Without
            // this call they would still show the previous script, and current_ would direct the
            // correction to the wrong entry.
            ComboBoxChange();
            TellNameProblem(*problem);
            (list == &scripts_[i].AllowList ? Edit_1_Step_5 : Edit_2_Step_5)->setFocus();
            return false;
        }
    }
    return true;
}

// Each branch sets the field to fill and the dialog's answer. An unknown sender leaves field null,
// and a cancelled dialog leaves chosen empty; in both cases the last line changes nothing.
void TNewSecurity_Form::BrowseClick(QObject* sender) {
    QLineEdit* field = nullptr;
    QString chosen;
    if (sender == FileOpenButton_1_Step_1 || sender == FileOpenButton_2_Step_1) {
        const bool first = sender == FileOpenButton_1_Step_1;
        field = first ? Edit_1_Step_1 : Edit_2_Step_1;
        chosen = FileDialogs::OpenFile(
            this, Text(first ? "FORM_3_OPENDIALOG_TITLE_1" : "FORM_3_OPENDIALOG_TITLE_2"),
            QStringLiteral("*.ini|*.ini|*.*|*.*"), QStringLiteral("ini"));
    } else if (sender == FileOpenButton_2_Step_4) {
        field = Edit_3_Step_4;
        chosen =
            FileDialogs::OpenFile(this, Text("FORM_3_OPENDIALOG_TITLE_3"),
                                  QStringLiteral("*.exe|*.exe|*.*|*.*"), QStringLiteral("exe"));
    } else if (sender == FileOpenButton_1_Step_6) {
        field = Edit_1_Step_6;
        chosen =
            FileDialogs::OpenFile(this, Text("FORM_3_OPENDIALOG_TITLE_4"),
                                  QStringLiteral("*.txt|*.txt|*.*|*.*"), QStringLiteral("txt"));
    } else if (sender == FileOpenButton_3_Step_6) {
        // The file lies on the workstations; one chosen here serves where
        // this computer has it at the same path.
        field = Edit_3_Step_6;
        chosen =
            FileDialogs::OpenFile(this, Text("FORM_3_OPENDIALOG_TITLE_5"),
                                  QStringLiteral("*.cred|*.cred|*.*|*.*"), QStringLiteral("cred"));
    } else if (sender == FileOpenButton_1_Step_4) {
        field = Edit_2_Step_4;
        chosen = FileDialogs::Folder(this, WithoutAccessKey(Label_3_Step_4->text()),
                                     Edit_2_Step_4->text());
    } else if (sender == FileOpenButton_2_Step_6) {
        field = Edit_2_Step_6;
        chosen = FileDialogs::Folder(this, WithoutAccessKey(Label_2_Step_6->text()),
                                     Edit_2_Step_6->text());
    }
    if (field != nullptr && !chosen.isEmpty()) field->setText(chosen);
}

void TNewSecurity_Form::AddRemoveWorkStation(QObject* sender) {
    if (sender == Button_3_Step_3) {
        const int row = ListView_1_Step_3->currentRow();
        // A list can have a current row that is not selected, so both are tested; otherwise Remove
        // could take away a row the user has not marked.
        if (row >= 0 && ListView_1_Step_3->currentItem()->isSelected()) {
            // takeItem only detaches the item and leaves its deletion to the caller. The same row
            // number is then removed from workstations_, which keeps the two lists in step.
            delete ListView_1_Step_3->takeItem(row);
            workstations_.Remove(static_cast<size_t>(row));
        }
        Button_3_Step_3->setEnabled(ListView_1_Step_3->count() > 0);
        return;
    }
    // The remove button has returned by now, so the sender is one of the two add buttons.
    const bool denied = sender == Button_2_Step_3;
    // No value means the box was cancelled. An empty answer is still a value and is left to Add to
    // judge.
    std::optional<QString> typed = InputBoxes::Ask(
        this, Text("FORM_3_INPUT_1"), Text(denied ? "FORM_3_INPUT_DENY" : "FORM_3_INPUT_ALLOW"));
    if (!typed) return;
    // workstations_ decides before anything is shown. Ignored ends silently, Refused ends with an
    // explanation, and only Added goes on to create a row, so a row on screen has its item in the
    // list.
    switch (workstations_.Add(Bytes(*typed), denied)) {
        case WorkstationAddResult::Ignored:
            return;
        case WorkstationAddResult::Refused:
            // The list refused it by this rule, so the rule names the problem.
            if (std::optional<ComputerNameProblem> problem =
                    CheckComputerName(Trim(Bytes(*typed)))) {
                TellNameProblem(*problem);
            }
            return;
        case WorkstationAddResult::Added:
            break;
    }
    // The colour of the picture is not the only sign: the row says it too.
    const QString state = Text(denied ? "FORM_3_DENIED" : "FORM_3_ALLOWED");
    // The name comes from the item just stored and not from the typed text, so the row shows what
    // the list really holds. back() is the right item only because this runs directly after a
    // successful Add.
    auto* item = new QListWidgetItem(
        QIcon(HalvoraPicturePath(denied ? "WorkstationDenied" : "WorkstationAllowed")),
        MessageBoxes::FromLocal(workstations_.Items().back().Name) + QStringLiteral(" (") + state +
            QStringLiteral(")"));
    item->setData(Qt::AccessibleDescriptionRole, state);
    item->setData(Qt::UserRole, denied ? 1 : 0);  // the picture index: 0 allowed, 1 denied
    ListView_1_Step_3->addItem(item);
    Button_3_Step_3->setEnabled(true);
}

// Scans again whatever scriptsLoaded_ says. The entries are replaced by the new result, so name
// lists edited since the last scan are not carried over.
void TNewSecurity_Form::AddRemoveScripts() { LoadScripts(); }

// Fills the combo box in the order of scripts_, so that an index in one is valid in the other. The
// calls at the end matter even for an empty result: they show the explanation and clear and
// disable the fields.
void TNewSecurity_Form::LoadScripts() {
    ComboBox_1_Step_5->clear();
    scripts_ = ScanScriptFolder(Bytes(Edit_2_Step_4->text()),
                                EffectiveScriptExtension(Bytes(Edit_1_Step_4->text())));
    for (const TScriptSecurity& script : scripts_) {
        QString shown = ShownScriptName(script.ScriptName);
        // A script that cannot be configured still gets its row, with the reason in brackets.
        // Leaving it out would shift the later rows against scripts_, and the user would not learn
        // why it is missing.
        if (!script.Configurable()) {
            shown += QStringLiteral("  (") + Text(ScriptProblemKey(script.Problem)) +
                     QStringLiteral(")");
        }
        ComboBox_1_Step_5->addItem(shown);
    }
    current_ = -1;
    if (!scripts_.empty()) ComboBox_1_Step_5->setCurrentIndex(0);
    TellAboutEmptyFolder();
    ComboBoxChange();
}

void TNewSecurity_Form::TellAboutEmptyFolder() {
    // An empty list alone does not tell a misspelt folder from one without
    // scripts; both name the folder as it was looked for.
    Label_5_Step_5->setVisible(scripts_.empty());
    if (!scripts_.empty()) return;
    const QString folder = Edit_2_Step_4->text();
    const QString extension =
        MessageBoxes::FromLocal(EffectiveScriptExtension(Bytes(Edit_1_Step_4->text())));
    const QFileInfo info(folder);
    // A folder that exists but cannot be read counts as missing. Where two values go in, arg gets
    // both at once, so a folder name that happens to contain "%2" is not mistaken for the second
    // mark.
    const QString text = info.isDir() && info.isReadable()
                             ? Text("FORM_3_SCRIPTS_EMPTY").arg(folder, extension)
                             : Text("FORM_3_SCRIPTS_MISSING").arg(folder);
    Label_5_Step_5->setText(text);
}

// Loads the chosen entry into the fields. filling_ is needed because current_ moves first: going
// from script 0 to script 1, the first setText would call ChangeScripts, which would store script
// 0's deny list and shutdown box in script 1.
void TNewSecurity_Form::ComboBoxChange() {
    filling_ = true;
    current_ = ComboBox_1_Step_5->currentIndex();
    // An empty combo box has index -1. shown is then null, and the fields are emptied and the box
    // unticked.
    const TScriptSecurity* shown = current_ >= 0 && current_ < static_cast<int>(scripts_.size())
                                       ? &scripts_[current_]
                                       : nullptr;
    Edit_1_Step_5->setText(shown ? MessageBoxes::FromLocal(shown->AllowList) : QString());
    Edit_2_Step_5->setText(shown ? MessageBoxes::FromLocal(shown->DenyList) : QString());
    CheckBox_1_Step_5->setChecked(shown && shown->ShutdownAllowed);
    EnableScriptFields();
    filling_ = false;
}

// Runs on each keystroke, so scripts_ is up to date at any moment and no step has to collect the
// fields later. It does nothing while the code fills the fields or when no script is shown.
void TNewSecurity_Form::ChangeScripts() {
    if (filling_ || current_ < 0 || current_ >= static_cast<int>(scripts_.size())) return;
    TScriptSecurity& entry = scripts_[current_];
    // An entry that cannot be configured keeps what the scan gave it.
    if (!entry.Configurable()) return;
    entry.AllowList = NameListFromField(Bytes(Edit_1_Step_5->text()));
    entry.DenyList = NameListFromField(Bytes(Edit_2_Step_5->text()));
    entry.ShutdownAllowed = CheckBox_1_Step_5->isChecked();
}

void TNewSecurity_Form::EnableScriptFields() {
    const bool editable = current_ >= 0 && current_ < static_cast<int>(scripts_.size()) &&
                          scripts_[current_].Configurable();
    // The list's type is spelled out because the three pointers have different classes, from which
    // a braced list in a range-for could not deduce a common one.
    for (QWidget* field :
         std::initializer_list<QWidget*>{Edit_1_Step_5, Edit_2_Step_5, CheckBox_1_Step_5}) {
        field->setEnabled(editable);
    }
}

// Only the enabled state changes. The number stays in the spin box, so it is still there when the
// box is ticked again.
void TNewSecurity_Form::ComboBoxChange1() {
    Spin_1_Step_2->setEnabled(CheckBox_3_Step_2->isChecked());
}

// Switching off disables the controls without clearing them, so a folder already typed comes back
// when the box is ticked again. Choices passes the folder on in either case, with UseFlagFiles
// saying whether the box is ticked.
void TNewSecurity_Form::ChangeFlags() {
    const bool on = CheckBox_1_Step_6->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{Edit_2_Step_6, FileOpenButton_2_Step_6,
                                                            CheckBox_2_Step_6, CheckBox_3_Step_6}) {
        control->setEnabled(on);
    }
}

// Builds a new snapshot at each call and changes nothing in the form. The script settings come
// from scripts_ and not from the step 5 fields, which show one script only; ChangeScripts has
// already stored what was typed there.
SecurityChoices TNewSecurity_Form::Choices() const {
    SecurityChoices c;
    c.ShutdownAllowed = CheckBox_1_Step_2->isChecked();
    c.NotSecureAllowed = CheckBox_2_Step_2->isChecked();
    c.CloseErrorsDialog = CheckBox_3_Step_2->isChecked();
    c.CloseErrorsSeconds = Spin_1_Step_2->value();
    c.Workstations = workstations_;
    c.ScriptExtension = Bytes(Edit_1_Step_4->text());
    c.ScriptsFolder = Bytes(Edit_2_Step_4->text());
    c.RuntimePath = Bytes(Edit_3_Step_4->text());
    c.Scripts = scripts_;
    c.CounterFile = Bytes(Edit_1_Step_6->text());
    c.UseFlagFiles = CheckBox_1_Step_6->isChecked();
    c.FlagFolder = Bytes(Edit_2_Step_6->text());
    c.FlagStop = CheckBox_2_Step_6->isChecked();
    c.FlagCreateAll = CheckBox_3_Step_6->isChecked();
    c.ShareCredentials = Bytes(Edit_3_Step_6->text());
    return c;
}

// Both paths go through OutputPath, as does the path EnteredStep displays, so the user sees the
// one that was really used. The full result stays in outcome_, because EnteredStep needs the cause
// and the commented-out keys as well as the yes or no returned here.
bool TNewSecurity_Form::CreateINI() {
    outcome_ = WriteSettingsFile(Bytes(OutputPath(Edit_1_Step_1->text())),
                                 Bytes(OutputPath(Edit_2_Step_1->text())), Choices());
    return outcome_.ok();
}

}  // namespace halvora::admin
