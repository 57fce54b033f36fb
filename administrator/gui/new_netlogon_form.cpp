/*
 * Collects the choices for a logon launcher in five steps and writes it as a batch file, a
 * registry file or an autostart entry on the sixth. The constructor builds the steps in order, and
 * ShowingForm gives them their texts. The widgets themselves hold the state: ChosenKind and
 * Choices read them anew whenever a decision is due. MayEnterStep checks the two paths before step
 * 3, and EnteredStep proposes the output name, adapts step 5 and finally writes the file.
 */
#include "administrator/gui/new_netlogon_form.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include "administrator/core/admin_texts.h"
#include "administrator/core/code_page.h"
#include "administrator/core/launcher_check.h"
#include "administrator/gui/file_dialogs.h"
#include "common/gui/byte_text.h"
#include "common/gui/message_box.h"
#include "resources/pictures.h"

namespace halvora::admin {

namespace {
// The page added last in the constructor. Entering it going forward writes the file, so this
// number has to follow any change in the count of steps.
constexpr int kResultStep = 6;
constexpr const char* kInformationPicture = "InformationImage";
constexpr const char* kBrowseGlyph = "BrowseGlyph";

// Builds the language key of a caption: Key("LB", 3, 2) gives FORM_2_LB_3_STEP_2. The numbers
// match those in the widget's name, here Label_3_Step_2.
QString Key(const char* kind, int number, int step) {
    return QStringLiteral("FORM_2_%1_%2_STEP_%3").arg(QLatin1String(kind)).arg(number).arg(step);
}

// A grey, word-wrapped label for explanations, set apart from the captions of the input fields.
QLabel* Note(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    QPalette grey = label->palette();
    grey.setColor(QPalette::WindowText, Qt::darkGray);
    label->setPalette(grey);
    return label;
}

QLabel* InformationPicture(QWidget* parent, const char* name) {
    auto* picture = new QLabel(parent);
    picture->setObjectName(name);
    picture->setPixmap(QPixmap(HalvoraPicturePath(kInformationPicture)));
    picture->setAlignment(Qt::AlignTop);
    return picture;
}

// Creates a widget as a child of parent, which then owns and deletes it, and gives it its object
// name. It suits widget types that can be constructed from a parent alone.
template <typename Widget>
Widget* Named(QWidget* parent, const char* name) {
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

std::string Local(const QString& text) { return BytesOfText(text); }

// Chooses the warning for a problem found in the paths. MayEnterStep fills in its placeholders
// afterwards.
const char* ProblemKey(LauncherProblemKind kind) {
    switch (kind) {
        case LauncherProblemKind::NotAWindowsPath:
            return "FORM_2_WARNING_WINDOWS_PATH";
        case LauncherProblemKind::ForbiddenCharacter:
            return "FORM_2_WARNING_CHARACTER";
        case LauncherProblemKind::NotInCodePage:
            return "FORM_2_WARNING_CODE_PAGE";
        case LauncherProblemKind::PercentInProgramPath:
            return "FORM_2_WARNING_PERCENT";
    }
    // Reached only by a value outside the listed kinds; it falls back to the text also used for an
    // empty path field.
    return "FORM_2_WARNING_1";
}

// First part of the result page's file name; EnteredStep adds the ending for success or failure.
const char* PagePrefix(LauncherKind kind) {
    switch (kind) {
        case LauncherKind::Batch:
            return "bat";
        case LauncherKind::Registry:
            return "reg";
        case LauncherKind::Autostart:
            return "xdg";
    }
    return "bat";
}
}  // namespace

ArrowsOnlySpinBox::ArrowsOnlySpinBox(QWidget* parent) : QSpinBox(parent) {
    // Only the text field is read-only. Making the whole spin box read-only would stop the arrows
    // too.
    lineEdit()->setReadOnly(true);
}

// The BuildStep calls run in the order of the step numbers that MayEnterStep and EnteredStep test,
// with the result page last. Captions are left empty here and set in ShowingForm.
TNewNetlogon_Form::TNewNetlogon_Form(Platform& platform, QWidget* parent)
    : StepWizardFrame(platform, "FORM_2", parent) {
    setObjectName(QStringLiteral("NewNetlogon_Form"));
    BuildStep1(AddStep());
    BuildStep2(AddStep());
    BuildStep3(AddStep());
    BuildStep4(AddStep());
    BuildStep5(AddStep());
    WebBrowser_Step_6 = AddPageStep(QStringLiteral("WebBrowser_Step_6"));
}

// Makes a picture button that reports itself to BrowseClick, so one handler can serve the three
// buttons and tell them apart.
QToolButton* TNewNetlogon_Form::BrowseButton(QWidget* panel, const char* name) {
    auto* button = Named<QToolButton>(panel, name);
    QPixmap glyph(HalvoraPicturePath(kBrowseGlyph));
    // A picture that cannot be loaded gives a null pixmap; the dots keep the button recognisable.
    if (glyph.isNull()) {
        button->setText(QStringLiteral("..."));
    } else {
        button->setIcon(QIcon(glyph));
        button->setIconSize(glyph.size());
    }
    connect(button, &QToolButton::clicked, this, [this, button] { BrowseClick(button); });
    return button;
}

void TNewNetlogon_Form::BuildStep1(QWidget* panel) {
    RadioButton_1_Step_1 = Named<QRadioButton>(panel, "RadioButton_1_Step_1");
    RadioButton_2_Step_1 = Named<QRadioButton>(panel, "RadioButton_2_Step_1");
    RadioButton_3_Step_1 = Named<QRadioButton>(panel, "RadioButton_3_Step_1");
    Label_1_Step_1 = Note(panel, "Label_1_Step_1");
    Label_2_Step_1 = Note(panel, "Label_2_Step_1");
    Label_3_Step_1 = Note(panel, "Label_3_Step_1");
    // Batch is the starting choice, the same kind ChosenKind falls back to. The three radio
    // buttons share a parent, so Qt lets only one be checked.
    RadioButton_1_Step_1->setChecked(true);

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 12, 24, 8);
    const std::pair<QRadioButton*, QLabel*> rows[] = {{RadioButton_1_Step_1, Label_1_Step_1},
                                                      {RadioButton_2_Step_1, Label_2_Step_1},
                                                      {RadioButton_3_Step_1, Label_3_Step_1}};
    for (const auto& [radio, description] : rows) {
        QFont bold = radio->font();
        bold.setBold(true);
        radio->setFont(bold);
        layout->addWidget(radio);
        // The left margin of 20 sets the description in under the text of its radio button.
        description->setContentsMargins(20, 0, 0, 6);
        layout->addWidget(description);
    }
    layout->addStretch();
}

void TNewNetlogon_Form::BuildStep2(QWidget* panel) {
    Label_1_Step_2 = Named<QLabel>(panel, "Label_1_Step_2");
    Edit_1_Step_2 = Named<QLineEdit>(panel, "Edit_1_Step_2");
    FileOpenButton_1_Step_2 = BrowseButton(panel, "FileOpenButton_1_Step_2");
    Label_2_Step_2 = Named<QLabel>(panel, "Label_2_Step_2");
    Edit_2_Step_2 = Named<QLineEdit>(panel, "Edit_2_Step_2");
    FileOpenButton_2_Step_2 = BrowseButton(panel, "FileOpenButton_2_Step_2");
    Label_3_Step_2 = Note(panel, "Label_3_Step_2");

    auto* layout = new QGridLayout(panel);
    layout->setContentsMargins(24, 12, 24, 8);
    layout->addWidget(Label_1_Step_2, 0, 0, 1, 2);
    layout->addWidget(Edit_1_Step_2, 1, 0);
    layout->addWidget(FileOpenButton_1_Step_2, 1, 1);
    layout->addWidget(Label_2_Step_2, 2, 0, 1, 2);
    layout->addWidget(Edit_2_Step_2, 3, 0);
    layout->addWidget(FileOpenButton_2_Step_2, 3, 1);
    auto* note = new QHBoxLayout;
    note->addWidget(InformationPicture(panel, "Image_1_Step_2"));
    note->addWidget(Label_3_Step_2, 1);
    layout->addLayout(note, 4, 0, 1, 2);
    // Row 5 holds nothing and takes the spare height, which keeps the fields together at the top.
    layout->setRowStretch(5, 1);
    // A shortcut letter in the caption then moves the focus to the field.
    Label_1_Step_2->setBuddy(Edit_1_Step_2);
    Label_2_Step_2->setBuddy(Edit_2_Step_2);
}

void TNewNetlogon_Form::BuildStep3(QWidget* panel) {
    RadioButton_1_Step_3 = Named<QRadioButton>(panel, "RadioButton_1_Step_3");
    RadioButton_2_Step_3 = Named<QRadioButton>(panel, "RadioButton_2_Step_3");
    // Set before the signals are connected below, so ChangeDayClick does not run for it; the day
    // boxes are therefore disabled by hand in the loop.
    RadioButton_1_Step_3->setChecked(true);

    auto* days = Named<QFrame>(panel, "Bevel_1_Step_3");
    days->setFrameShape(QFrame::Box);
    days->setFrameShadow(QFrame::Sunken);
    auto* grid = new QGridLayout(days);
    // Boxes count from 0, names and language keys from 1: box 0 is CheckBox_1_Step_3. Box 6 lands
    // in row 1 of the right column.
    for (int box = 0; box < kDayBoxCount; ++box) {
        QCheckBox* day = Named<QCheckBox>(
            days, QStringLiteral("CheckBox_%1_Step_3").arg(box + 1).toLatin1().constData());
        day->setEnabled(false);
        CheckBox_Step_3[box] = day;
        // Monday to Friday in the left column, the weekend in the right one.
        grid->addWidget(day, box < 5 ? box : box - 5, box < 5 ? 0 : 1);
    }

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 12, 24, 8);
    layout->addWidget(RadioButton_1_Step_3);
    layout->addWidget(RadioButton_2_Step_3);
    layout->addWidget(days);
    layout->addStretch();

    // Changing the choice toggles both buttons and so runs the handler twice. That does no harm,
    // as it sets the boxes from the current state and does not flip them.
    connect(RadioButton_1_Step_3, &QRadioButton::toggled, this, &TNewNetlogon_Form::ChangeDayClick);
    connect(RadioButton_2_Step_3, &QRadioButton::toggled, this, &TNewNetlogon_Form::ChangeDayClick);
}

void TNewNetlogon_Form::BuildStep4(QWidget* panel) {
    CheckBox_1_Step_4 = Named<QCheckBox>(panel, "CheckBox_1_Step_4");
    Label_1_Step_4 = Named<QLabel>(panel, "Label_1_Step_4");
    Spin_1_Step_4 = new ArrowsOnlySpinBox(panel);
    Spin_1_Step_4->setObjectName(QStringLiteral("Spin_1_Step_4"));
    // The range has to come before the value: a new spin box ends at 99 and would cut 8192 down to
    // that. One click on the up arrow goes from 8192 to 9216; above 99999744 the next step stops
    // at the upper limit.
    Spin_1_Step_4->setRange(1024, 99999999);
    Spin_1_Step_4->setSingleStep(1024);
    Spin_1_Step_4->setValue(8192);
    Label_2_Step_4 = Named<QLabel>(panel, "Label_2_Step_4");
    Label_3_Step_4 = Named<QLabel>(panel, "Label_3_Step_4");
    Spin_2_Step_4 = new ArrowsOnlySpinBox(panel);
    Spin_2_Step_4->setObjectName(QStringLiteral("Spin_2_Step_4"));
    Spin_2_Step_4->setRange(0, 1000);
    Spin_2_Step_4->setValue(10);
    Label_4_Step_4 = Named<QLabel>(panel, "Label_4_Step_4");
    CheckBox_2_Step_4 = Named<QCheckBox>(panel, "CheckBox_2_Step_4");
    CheckBox_3_Step_4 = Named<QCheckBox>(panel, "CheckBox_3_Step_4");
    Label_5_Step_4 = Note(panel, "Label_5_Step_4");
    // Matches CheckBox_1_Step_4, which starts unticked; ChangeSpecialSettings enables both fields
    // once it is ticked.
    Spin_1_Step_4->setEnabled(false);
    Spin_2_Step_4->setEnabled(false);

    auto* layout = new QGridLayout(panel);
    layout->setContentsMargins(24, 8, 24, 6);
    layout->setVerticalSpacing(4);
    layout->addWidget(CheckBox_1_Step_4, 0, 0, 1, 3);
    layout->addWidget(Label_1_Step_4, 1, 0);
    layout->addWidget(Spin_1_Step_4, 1, 1);
    layout->addWidget(Label_2_Step_4, 1, 2);
    layout->addWidget(Label_3_Step_4, 2, 0);
    layout->addWidget(Spin_2_Step_4, 2, 1);
    layout->addWidget(Label_4_Step_4, 2, 2);
    layout->addWidget(CheckBox_2_Step_4, 3, 0, 1, 3);
    layout->addWidget(CheckBox_3_Step_4, 4, 0, 1, 3);
    auto* note = new QHBoxLayout;
    note->addWidget(InformationPicture(panel, "Image_1_Step_4"));
    note->addWidget(Label_5_Step_4, 1);
    layout->addLayout(note, 5, 0, 1, 3);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(6, 1);

    Label_1_Step_4->setBuddy(Spin_1_Step_4);
    Label_3_Step_4->setBuddy(Spin_2_Step_4);
    for (QCheckBox* box : {CheckBox_1_Step_4, CheckBox_2_Step_4, CheckBox_3_Step_4}) {
        connect(box, &QCheckBox::toggled, this, &TNewNetlogon_Form::ChangeSpecialSettings);
    }
}

void TNewNetlogon_Form::BuildStep5(QWidget* panel) {
    Label_1_Step_5 = Named<QLabel>(panel, "Label_1_Step_5");
    Edit_1_Step_5 = Named<QLineEdit>(panel, "Edit_1_Step_5");
    FileOpenButton_1_Step_5 = BrowseButton(panel, "FileOpenButton_1_Step_5");
    Label_2_Step_5 = Note(panel, "Label_2_Step_5");
    // Lets the administrator mark and copy the text of this note.
    Label_2_Step_5->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Kept in a member, unlike the pictures of steps 2 and 4, because EnteredStep shows or hides
    // it together with Label_2_Step_5.
    Image_2_Step_5 = InformationPicture(panel, "Image_2_Step_5");
    Label_3_Step_5 = Note(panel, "Label_3_Step_5");

    auto* layout = new QGridLayout(panel);
    layout->setContentsMargins(24, 12, 24, 8);
    layout->addWidget(Label_1_Step_5, 0, 0, 1, 2);
    layout->addWidget(Edit_1_Step_5, 1, 0);
    layout->addWidget(FileOpenButton_1_Step_5, 1, 1);
    auto* note = new QHBoxLayout;
    note->addWidget(Image_2_Step_5);
    note->addWidget(Label_2_Step_5, 1);
    layout->addWidget(Label_3_Step_5, 2, 0, 1, 2);
    layout->addLayout(note, 3, 0, 1, 2);
    layout->setRowStretch(4, 1);
    Label_1_Step_5->setBuddy(Edit_1_Step_5);
}

// Puts the language texts on the widgets and empties both path fields. The radio buttons, tick
// boxes and spin boxes keep their values.
void TNewNetlogon_Form::ShowingForm() {
    const std::pair<QWidget*, QString> captions[] = {
        {RadioButton_1_Step_1, Key("RB", 1, 1)}, {RadioButton_2_Step_1, Key("RB", 2, 1)},
        {RadioButton_3_Step_1, Key("RB", 3, 1)}, {Label_1_Step_1, Key("LB", 1, 1)},
        {Label_2_Step_1, Key("LB", 2, 1)},       {Label_3_Step_1, Key("LB", 3, 1)},
        {Label_1_Step_2, Key("LB", 1, 2)},       {Label_2_Step_2, Key("LB", 2, 2)},
        {Label_3_Step_2, Key("LB", 3, 2)},       {RadioButton_1_Step_3, Key("RB", 1, 3)},
        {RadioButton_2_Step_3, Key("RB", 2, 3)}, {CheckBox_1_Step_4, Key("CK", 1, 4)},
        {CheckBox_2_Step_4, Key("CK", 2, 4)},    {CheckBox_3_Step_4, Key("CK", 3, 4)},
        {Label_1_Step_4, Key("LB", 1, 4)},       {Label_2_Step_4, Key("LB", 2, 4)},
        {Label_3_Step_4, Key("LB", 3, 4)},       {Label_4_Step_4, Key("LB", 4, 4)},
        {Label_5_Step_4, Key("LB", 5, 4)},       {Label_1_Step_5, Key("LB", 1, 5)},
        {Label_2_Step_5, Key("LB", 2, 5)},
    };
    for (const auto& [widget, key] : captions) {
        const QString text = Text(key.toStdString());
        // Labels and buttons have no common setText in QWidget, so the real type is found first. A
        // widget of another type in the table would be passed over.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setText(text);
        }
    }
    for (int box = 0; box < kDayBoxCount; ++box) {
        // The day captions follow the same key pattern, from FORM_2_CK_1_STEP_3 for the first box
        // onwards.
        CheckBox_Step_3[box]->setText(Text(Key("CK", box + 1, 3).toStdString()));
    }
    // Not in the table above, because this text comes from OutputFolderNote and not from a key of
    // its own.
    Label_3_Step_5->setText(OutputFolderNote());
    Edit_1_Step_2->clear();
    Edit_2_Step_2->clear();
    NameBrowseButtons();
}

// Registry and autostart are tested by name; anything else counts as a batch file, so there is
// always a valid kind.
LauncherKind TNewNetlogon_Form::ChosenKind() const {
    if (RadioButton_2_Step_1->isChecked()) return LauncherKind::Registry;
    if (RadioButton_3_Step_1->isChecked()) return LauncherKind::Autostart;
    return LauncherKind::Batch;
}

// Takes a snapshot of the steps 2 to 4 for the path check and for writing. The kind and the output
// path are not part of it and are passed separately.
LauncherChoices TNewNetlogon_Form::Choices() const {
    LauncherChoices choices;
    choices.RuntimePath = Local(Edit_1_Step_2->text());
    choices.ScriptPath = Local(Edit_2_Step_2->text());
    choices.ShutdownAfter = CheckBox_2_Step_4->isChecked();
    choices.EveryDay = RadioButton_1_Step_3->isChecked();
    // The ticks are copied even when the boxes are disabled, as are the memory and wait values
    // below. EveryDay and SpecialSettings go along to tell whether they were in use.
    for (int box = 0; box < kDayBoxCount; ++box) {
        choices.DayTicks[static_cast<size_t>(box)] = CheckBox_Step_3[box]->isChecked();
    }
    choices.Cycle = CheckBox_3_Step_4->isChecked();
    choices.SpecialSettings = CheckBox_1_Step_4->isChecked();
    choices.Memory = Spin_1_Step_4->value();
    choices.Wait = Spin_2_Step_4->value();
    return choices;
}

// Writes all three kinds, the autostart entry included, and returns whether that worked. A
// relative or bare name in the output field goes through OutputPath first.
bool TNewNetlogon_Form::CreateBAT_REG(LauncherKind kind) {
    return WriteLauncherFile(kind, Choices(), Local(OutputPath(Edit_1_Step_5->text())),
                             Text("FORM_2_XDG_NAME").toUtf8().toStdString(), CodePage());
}

std::string TNewNetlogon_Form::CodePage() { return CodePageNumber(AdminText("FORM_2_CODE_PAGE")); }

// Guards only the way into step 3, where the paths of step 2 must be complete. The checks run from
// simple to specific: empty fields, then the form of the paths, then the runtime of an autostart
// entry. The first one that fails is the one shown.
bool TNewNetlogon_Form::MayEnterStep(int step) {
    if (step != 3) return true;
    if (Edit_1_Step_2->text().isEmpty() || Edit_2_Step_2->text().isEmpty()) {
        return Refuse("FORM_2_WARNING_1");
    }
    // A batch or registry file may name a runtime that exists only on the
    // workstations; an autostart entry that names no program never starts.
    const LauncherChoices choices = Choices();
    // The kind is passed along because the same path can be judged differently for each kind of
    // launcher.
    if (std::optional<LauncherProblem> problem =
            CheckLauncherPaths(ChosenKind(), choices, CodePage())) {
        platform().Beep();
        QString text = Text(ProblemKey(problem->Kind));
        // The warning texts may use %1 for the path, %2 for the character and %3 for the code
        // page; a placeholder a text does not contain is simply not replaced.
        text.replace(QStringLiteral("%1"), QString::fromUtf8(problem->Path));
        text.replace(QStringLiteral("%2"), QString::fromUtf8(problem->Character));
        text.replace(QStringLiteral("%3"),
                     QString::fromStdString(LauncherCodePage(ChosenKind(), CodePage())));
        MessageBoxes::Information(this, text);
        return false;
    }
    if (ChosenKind() == LauncherKind::Autostart && !AutostartRuntimeUsable(choices.RuntimePath)) {
        return Refuse("FORM_2_WARNING_2");
    }
    return true;
}

// Acts on forward moves only. Going back from step 5 to 4 and on again keeps a typed output name,
// whereas going back to step 3 and on replaces it with the default.
void TNewNetlogon_Form::EnteredStep(int step, bool forward) {
    if (!forward) return;
    if (step == 4) {
        // Every move from step 3 on: the kind may have changed since.
        Edit_1_Step_5->setText(QString::fromStdString(DefaultOutputName(ChosenKind())));
    } else if (step == 5) {
        NameBrowseButtons();  // the kind chosen in step 1 names the output file
        const bool autostart = ChosenKind() == LauncherKind::Autostart;
        // The note and its picture concern autostart entries only and are hidden for the other two
        // kinds.
        Label_2_Step_5->setVisible(autostart);
        Image_2_Step_5->setVisible(autostart);
    } else if (step == kResultStep) {
        // Read once, so that the file written and the page shown belong to the same kind.
        const LauncherKind kind = ChosenKind();
        const bool written = CreateBAT_REG(kind);
        // A registry file that was written shows Messages/reg_ok.htm, one that failed
        // Messages/reg_err.htm.
        ShowPage(WebBrowser_Step_6,
                 std::string("Messages/") + PagePrefix(kind) + (written ? "_ok.htm" : "_err.htm"));
        // Resolves the same field as CreateBAT_REG did, so the path reported is the one that was
        // written to.
        ShowWriteOutcome(written, OutputPath(Edit_1_Step_5->text()));
    }
}

void TNewNetlogon_Form::ChangeDayClick() {
    const bool selectedDays = RadioButton_2_Step_3->isChecked();
    // Only the enabled state changes; ticks survive a switch to every day and back.
    for (QCheckBox* day : CheckBox_Step_3) day->setEnabled(selectedDays);
}

void TNewNetlogon_Form::ChangeSpecialSettings() {
    const bool special = CheckBox_1_Step_4->isChecked();
    Spin_1_Step_4->setEnabled(special);
    Spin_2_Step_4->setEnabled(special);
}

// Used for both the dialog's title and the name of its button, so the two agree.
const char* TNewNetlogon_Form::OutputDialogTitleKey(LauncherKind kind) {
    return kind == LauncherKind::Batch      ? "FORM_2_OPENDIALOG_TITLE_3"
           : kind == LauncherKind::Registry ? "FORM_2_OPENDIALOG_TITLE_4"
                                            : "FORM_2_OPENDIALOG_TITLE_5";
}

void TNewNetlogon_Form::NameBrowseButtons() {
    // Picture only: each is named after the dialog it opens.
    FileOpenButton_1_Step_2->setAccessibleName(Text("FORM_2_OPENDIALOG_TITLE_1"));
    FileOpenButton_2_Step_2->setAccessibleName(Text("FORM_2_OPENDIALOG_TITLE_2"));
    // The only one of the three that depends on the kind, which is why EnteredStep calls this
    // method again on reaching step 5.
    FileOpenButton_1_Step_5->setAccessibleName(Text(OutputDialogTitleKey(ChosenKind())));
    for (QToolButton* button :
         {FileOpenButton_1_Step_2, FileOpenButton_2_Step_2, FileOpenButton_1_Step_5}) {
        button->setToolTip(button->accessibleName());
    }
}

// Opens the dialog that belongs to the button and copies the result into the field beside it.
void TNewNetlogon_Form::BrowseClick(QToolButton* button) {
    if (button == FileOpenButton_1_Step_2) {
        // Linux desktops start the native program, which has no extension.
        const bool autostart = ChosenKind() == LauncherKind::Autostart;
        const QString chosen =
            FileDialogs::OpenFile(this, Text("FORM_2_OPENDIALOG_TITLE_1"),
                                  autostart ? QStringLiteral("halvora|halvora|*|*")
                                            : QStringLiteral("*.exe|*.exe|*.*|*.*"),
                                  autostart ? QString() : QStringLiteral("exe"));
        // An empty result means the dialog was cancelled, so the path already entered stays.
        if (!chosen.isEmpty()) Edit_1_Step_2->setText(chosen);
    } else if (button == FileOpenButton_2_Step_2) {
        const QString chosen = FileDialogs::OpenFile(this, Text("FORM_2_OPENDIALOG_TITLE_2"),
                                                     QStringLiteral("*.script|*.script|*.*|*.*"),
                                                     QStringLiteral("script"));
        if (!chosen.isEmpty()) Edit_2_Step_2->setText(chosen);
    } else if (button == FileOpenButton_1_Step_5) {
        const LauncherKind kind = ChosenKind();
        const char* title = OutputDialogTitleKey(kind);
        // Serves as both filter and default suffix. For a registry file it is "reg", and arg puts
        // it in both places of %1: "*.reg|*.reg|*.*|*.*".
        const QString suffix = QString::fromLatin1(kind == LauncherKind::Batch      ? "bat"
                                                   : kind == LauncherKind::Registry ? "reg"
                                                                                    : "desktop");
        // The file is written without a question: the administrator chose it.
        const QString chosen = FileDialogs::SaveFile(
            this, Text(title), QStringLiteral("*.%1|*.%1|*.*|*.*").arg(suffix), suffix,
            QString::fromStdString(DefaultOutputName(kind)), false);
        // The chosen path replaces the default name from step 4; nothing is written until step 6
        // is entered.
        if (!chosen.isEmpty()) Edit_1_Step_5->setText(chosen);
    }
}

}  // namespace halvora::admin
