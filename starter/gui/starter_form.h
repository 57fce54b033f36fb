#pragma once
// TForm1, the Starter's only window: checks whether this computer may use
// the Starter, lists the scripts it may run and starts the runtime with the
// chosen one. The decisions live in the core; this class shows them.

#include <QWidget>
#include <string>
#include <vector>

#include "common/core/platform.h"
#include "starter/core/script_list.h"
#include "starter/core/starter_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace halvora {

// How the window ended, and so how the Starter ends.
enum class StarterOutcome {
    Open,                // still open, or closed by the user without starting
    Started,             // the runtime was started
    LanguageMissing,     // "Language error!"
    Refused,             // WARNING_1
    SettingsUnreadable,  // WARNING_4: the access rules cannot be read for sure
    RuntimeMissing,      // WARNING_3: no runnable program at the runtime path
    StartFailed,         // WARNING_3: the program could not be started
    PathUnresolved,      // WARNING_3: a relative path could not be made absolute
    ScriptMissing,       // WARNING_2 in an unattended start: nobody can choose again
    NobodyToChoose,      // unattended, and no script named to start
};

// 0 when the runtime was started or the user closed the window, 1 otherwise.
int ExitCodeOf(StarterOutcome outcome);

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(Platform& platform, QWidget* parent = nullptr);

    // Unattended use: once the list is filled, choose this script (its name as
    // the list shows it) and press start.
    void SetAutoStart(const std::string& scriptName) { autoStart_ = scriptName; }

    StarterOutcome Outcome() const { return outcome_; }
    const StarterSettings& Settings() const { return settings_; }

    // Runs once, when the window is first shown. On refusal the window closes
    // itself once control is back in the event loop.
    void FormShow();
    // Fills ComboBox with the scripts of Folder that this computer may run.
    void PlneniComba(const std::string& folder);
    // The user picked a script: preset the shutdown box from its settings.
    void ComboBoxSelect(int index);
    // The start button.
    void Go();

    QLabel* Logo;
    QLabel* Label1;
    QComboBox* ComboBox;
    QCheckBox* CheckBox;
    QCheckBox* CheckBox1;
    QPushButton* BitBtn1;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Message(const std::string& key);
    void End(StarterOutcome outcome);
    void RunAutoStart();
    void CentreOnScreen();

    Platform& platform_;
    bool shown_ = false;
    StarterOutcome outcome_ = StarterOutcome::Open;
    std::string computerName_;
    std::string starterFolder_;
    StarterSettings settings_;
    std::vector<ScriptEntry> scripts_;  // in ComboBox's order
    std::string autoStart_;
};

}  // namespace halvora
