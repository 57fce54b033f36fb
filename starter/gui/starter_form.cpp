/*
 * Shows the picker window and starts the runtime with the chosen script. The first show event does
 * the real setup: language, access rules, settings, admission, then the script list; a failed step
 * records its outcome and closes the window. Go, reached by button, Enter or automatic start,
 * checks the choice, builds the command and starts it. The outcome stays Open until one of these
 * paths sets it, and main turns it into the exit code after the event loop ends.
 */
#include "starter/gui/starter_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <cstdio>

#include "common/core/language.h"
#include "common/gui/fresh_enter_key.h"
#include "common/gui/message_box.h"
#include "resources/pictures.h"
#include "starter/core/access_rules_gate.h"
#include "starter/core/admission.h"
#include "starter/core/launch_command.h"

namespace halvora {

namespace {
constexpr const char* kSection = "STARTER";
const QString kDesignCaption = QStringLiteral("Halvora Starter");

QString Text(const char* key) { return MessageBoxes::FromLocal(LangText(kSection, key)); }

// For the administrator: where nobody watches, the session's journal keeps it.
void LogLine(const std::string& line) {
    std::fprintf(stderr, "halvora-starter: %s\n", line.c_str());
    // Flushed at once, so the line is out before a message box blocks.
    std::fflush(stderr);
}
}  // namespace

// Open means the user closed the window without starting anything, which is a normal end and gives
// 0 like a successful start.
int ExitCodeOf(StarterOutcome outcome) {
    return outcome == StarterOutcome::Open || outcome == StarterOutcome::Started ? 0 : 1;
}

TForm1::TForm1(Platform& platform, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      platform_(platform) {
    HalvoraInitPictures();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kDesignCaption);
    setWindowIcon(QIcon(HalvoraPicturePath("StarterIcon")));

    Logo = new QLabel(this);
    Logo->setObjectName(QStringLiteral("Logo"));
    Logo->setPixmap(QPixmap(HalvoraPicturePath("StarterLogo")));
    Logo->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));

    ComboBox = new QComboBox(this);
    ComboBox->setObjectName(QStringLiteral("ComboBox"));
    ComboBox->setEditable(false);
    ComboBox->setMinimumWidth(260);
    ComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    CheckBox = new QCheckBox(this);
    CheckBox->setObjectName(QStringLiteral("CheckBox"));
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(false);

    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    QPixmap glyph(HalvoraPicturePath("StartGlyph"));
    BitBtn1->setIcon(QIcon(glyph));
    BitBtn1->setIconSize(glyph.size());
    // Picture only: the tooltip and the accessible name say what it does.
    BitBtn1->setDefault(true);
    BitBtn1->setFocusPolicy(Qt::StrongFocus);

    auto* layout = new QGridLayout(this);
    // The window follows the layout's size hint and cannot be resized by hand; longer texts or
    // script names still make it grow.
    layout->setSizeConstraint(QLayout::SetFixedSize);  // fixed single border
    layout->setHorizontalSpacing(12);
    layout->addWidget(Logo, 0, 0, 4, 1);
    layout->addWidget(Label1, 0, 1, 1, 2);
    layout->addWidget(ComboBox, 1, 1);
    layout->addWidget(BitBtn1, 1, 2);
    layout->addWidget(CheckBox, 2, 1, 1, 2);
    layout->addWidget(CheckBox1, 3, 1, 1, 2);
    Label1->setBuddy(ComboBox);
    // Enter starts a backup: only a press that began while this window showed
    // counts, never a Return still held from the box before it.
    new FreshEnterKey(this, [this] {
        if (BitBtn1->isEnabled()) BitBtn1->click();
    });

    // The activated signal comes from a user's choice only, not from setCurrentIndex, so
    // PlneniComba and RunAutoStart set the shutdown preset themselves.
    connect(ComboBox, &QComboBox::activated, this, &TForm1::ComboBoxSelect);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::Go);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Setup must run once: later shows, and those sent by the window system such as a restore
    // after minimising, would otherwise reload everything and discard the user's choice.
    if (shown_ || event->spontaneous()) return;
    shown_ = true;
    FormShow();
    // Comes after FormShow, because the texts and script names loaded there decide the window's
    // size.
    CentreOnScreen();
    // An outcome other than Open means FormShow has already refused and queued the close.
    // Otherwise the start waits for the event loop, so the show is finished before Go opens a box
    // or closes the window.
    if (outcome_ == StarterOutcome::Open && !autoStart_.empty()) {
        QTimer::singleShot(0, this, &TForm1::RunAutoStart);
    }
}

// The order matters: the language comes first because later messages and the settings are read
// through it, and the rules are checked before they are used. Each failing step calls End and
// returns, which leaves the script list unfilled.
void TForm1::FormShow() {
    Logo->setAutoFillBackground(false);  // the logo's own transparency shows the window
    computerName_ = platform_.ComputerName();
    starterFolder_ = platform_.ProgramFolder();
    if (starterFolder_.empty()) LogLine(kNoProgramFolderLine);

    if (!LoadLanguage(starterFolder_)) {
        platform_.Beep();
        // Without a parent, like the runtime's: this window is not placed yet,
        // so a box centred on it would sit in a corner of the screen.
        MessageBoxes::Error(nullptr, QString::fromLatin1(kLanguageErrorText.data()));
        End(StarterOutcome::LanguageMissing);
        return;
    }

    // Exactly the language file's title: an application display name would
    // be appended to it.
    setWindowTitle(Text("TITLE"));
    MessageBoxes::SetProgramTitle(Text("TITLE"));
    Label1->setText(Text("LABEL1"));
    CheckBox->setText(Text("CHECKBOX1"));
    CheckBox1->setText(Text("CHECKBOX2"));
    BitBtn1->setToolTip(Text("BUTTON_START"));
    BitBtn1->setAccessibleName(Text("BUTTON_START"));

    // Before any rule is read: a rule read wrongly admits whom it denies.
    if (std::optional<AccessRulesRefusal> refusal = CheckStarterAccessRules(starterFolder_)) {
        LogLine(refusal->Line);
        platform_.Beep();
        MessageBoxes::Information(
            this,
            Text("WARNING_4").replace(QStringLiteral("%1"), MessageBoxes::FromLocal(refusal->Key)));
        End(StarterOutcome::SettingsUnreadable);
        return;
    }

    settings_ = ReadStarterSettings(starterFolder_, computerName_);
    // Disabling the box does not clear it: a script's preset may still tick it, so Go tests
    // ShutdownAllowed again.
    CheckBox->setEnabled(settings_.ShutdownAllowed);

    if (!IsAdmitted(settings_, computerName_)) {
        Message("WARNING_1");
        End(StarterOutcome::Refused);
        return;
    }
    // The combo box and scripts_ are emptied and filled together, because an index in one is used
    // as the index in the other.
    ComboBox->clear();
    scripts_.clear();
    PlneniComba(settings_.ScriptsFolder);
}

// Fills the list in the order of scripts_, so entry i of the box is scripts_[i]. Scripts that
// cannot be listed go to the log only, not to the user.
void TForm1::PlneniComba(const std::string& folder) {
    ScriptListing listing = ListScripts(folder, settings_, computerName_);
    for (const std::string& line : listing.Unlisted) LogLine(line);
    scripts_ = std::move(listing.Scripts);
    for (const ScriptEntry& script : scripts_)
        ComboBox->addItem(MessageBoxes::FromLocal(script.Name));
    // Nothing to start: the list shows why, and the button cannot be pressed.
    BitBtn1->setEnabled(!scripts_.empty());
    if (!scripts_.empty()) {
        ComboBox->setCurrentIndex(0);
        // Selecting by code does not trigger ComboBoxSelect, so the first script's preset is
        // applied here.
        CheckBox->setChecked(ScriptShutdownPreset(scripts_.front().Name));
    } else {
        // The placeholder text shows only while no entry is selected.
        ComboBox->setCurrentIndex(-1);
        ComboBox->setPlaceholderText(Text("COMBOBOX_NONESCRIPT"));
    }
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            // Leaves the outcome as it is, so Escape before any start ends with exit code 0.
            close();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void TForm1::ComboBoxSelect(int index) {
    // Guards the index before the cast to size_t, where -1 would become a huge number.
    if (index < 0 || index >= static_cast<int>(scripts_.size())) return;
    CheckBox->setChecked(ScriptShutdownPreset(scripts_[static_cast<size_t>(index)].Name));
}

// Two kinds of failure are kept apart. A missing choice or script file warns and returns with the
// window open and the outcome still Open, so another script can be picked; anything after that
// closes the window, whether the start worked or not.
void TForm1::Go() {
    int index = ComboBox->currentIndex();
    if (index < 0 || index >= static_cast<int>(scripts_.size())) {
        Message("WARNING_2");
        return;
    }
    std::string scriptPath =
        ScriptPathFor(settings_.ScriptsFolder, scripts_[static_cast<size_t>(index)].FileName);
    // The list was read when the window opened, so the file may have been deleted or renamed
    // since.
    if (!ScriptFileExists(scriptPath)) {
        Message("WARNING_2");
        return;
    }
    // Both are needed: with SHUTDOWN not ALLOW and a preset of TRUE, the box is ticked but greyed
    // out, and the result must be false.
    bool shutdown = settings_.ShutdownAllowed && CheckBox->isChecked();
    std::string unresolved;
    std::optional<LaunchCommand> command = BuildLaunchCommand(
        settings_.RuntimePath, scriptPath, shutdown, CheckBox1->isChecked(), &unresolved);

    StarterOutcome outcome = StarterOutcome::Started;
    // The tests run from cheapest to final: command is dereferenced only once it is known to
    // exist, and StartProgram is reached only for a runnable file.
    if (!command) {
        LogLine("cannot tell which file \"" + unresolved +
                "\" is: the working folder is gone, so the relative path cannot be made absolute");
        outcome = StarterOutcome::PathUnresolved;
    } else if (!IsRunnableProgram(command->Program)) {
        outcome = StarterOutcome::RuntimeMissing;
    } else if (!platform_.StartProgram(command->Program, command->Arguments,
                                       command->WorkingFolder)) {
        // Nothing runs although the user believes it does: say so.
        outcome = StarterOutcome::StartFailed;
    }
    if (outcome != StarterOutcome::Started) Message("WARNING_3");
    // Set after the message box but before close, so the outcome is in place when the event loop
    // ends and main asks for it.
    outcome_ = outcome;
    close();
}

void TForm1::Message(const std::string& key) {
    platform_.Beep();
    MessageBoxes::Information(this, Text(key.c_str()));
}

void TForm1::End(StarterOutcome outcome) {
    // Stored at once, not with the delayed close, because showEvent reads it right after FormShow
    // to decide about the automatic start.
    outcome_ = outcome;
    // Closing from inside the show handler would be undone by the show itself.
    QTimer::singleShot(0, this, &QWidget::close);
}

// Matches the name in exact case and without the extension: "Daily" finds Daily.txt, "daily" does
// not. It takes the same steps as a user, so the preset and all checks in Go apply. A script
// hidden from this computer is not in scripts_ and ends as ScriptMissing.
void TForm1::RunAutoStart() {
    for (size_t i = 0; i < scripts_.size(); ++i) {
        if (scripts_[i].Name != autoStart_) continue;
        ComboBox->setCurrentIndex(static_cast<int>(i));
        ComboBoxSelect(static_cast<int>(i));
        Go();
        // A script that vanished leaves the window open for another choice,
        // which nobody will make here.
        if (outcome_ == StarterOutcome::Open) {
            // Go returned without closing, which happens only when it found no script file; Go has
            // already shown the warning.
            outcome_ = StarterOutcome::ScriptMissing;
            close();
        }
        return;
    }
    Message("WARNING_2");
    outcome_ = StarterOutcome::ScriptMissing;
    close();
}

void TForm1::CentreOnScreen() {
    QScreen* target = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (target == nullptr) return;
    // Applies the final size first, since width and height are used below.
    adjustSize();
    QRect area = target->availableGeometry();
    // On a 1920x1080 area at 0,0 the centre is 959,539, so a 400x200 window moves to 759,439.
    move(area.center() - QPoint(width() / 2, height() / 2));
}

}  // namespace halvora
