#pragma once
// TNewSecurity_Form, the security settings wizard: seven steps that collect
// who may use the Starter and run which script, where the scripts, the
// runtime, the totals file and the flag files lie, and then write the
// settings file from a template Language.ini and show the result page.
// The window only gathers the choices; the settings block, its checks and
// the file writing are core code (settings_block.h, settings_file_writer.h).

#include <vector>

#include "administrator/core/computer_name_rule.h"
#include "administrator/core/script_security.h"
#include "administrator/core/settings_file_writer.h"
#include "administrator/core/workstation_list.h"
#include "administrator/gui/step_wizard_frame.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTextBrowser;
class QToolButton;

namespace halvora::admin {

class TNewSecurity_Form : public StepWizardFrame {
    Q_OBJECT

public:
    explicit TNewSecurity_Form(Platform& platform, QWidget* parent = nullptr);

    void BrowseClick(QObject* sender);
    void AddRemoveWorkStation(QObject* sender);
    void AddRemoveScripts();
    void ComboBoxChange();
    void ChangeScripts();
    void ComboBoxChange1();
    void ChangeFlags();

    void LoadScripts();
    // Writes the target file; true when it was written completely.
    bool CreateINI();

    // What the administrator chose so far, as the settings block takes it.
    SecurityChoices Choices() const;
    const std::vector<TScriptSecurity>& ScriptTable() const { return scripts_; }
    const SettingsFileOutcome& LastOutcome() const { return outcome_; }

    // Step 1
    QLineEdit* Edit_1_Step_1;
    QToolButton* FileOpenButton_1_Step_1;
    QLineEdit* Edit_2_Step_1;
    QToolButton* FileOpenButton_2_Step_1;
    QLabel* Label_1_Step_1;
    QLabel* Label_2_Step_1;
    QLabel* Label_3_Step_1;
    QLabel* Label_4_Step_1;  // where a name without a folder goes
    // Step 2
    QCheckBox* CheckBox_1_Step_2;
    QCheckBox* CheckBox_2_Step_2;
    QCheckBox* CheckBox_3_Step_2;
    QSpinBox* Spin_1_Step_2;
    QLabel* Label_1_Step_2;
    QLabel* Label_2_Step_2;
    QLabel* Label_3_Step_2;
    QLabel* Label_4_Step_2;
    QLabel* Label_5_Step_2;
    // Step 3
    QLabel* Label_1_Step_3;
    QListWidget* ListView_1_Step_3;
    QPushButton* Button_1_Step_3;
    QPushButton* Button_2_Step_3;
    QPushButton* Button_3_Step_3;
    // Step 4
    QLabel* Label_1_Step_4;
    QLabel* Label_2_Step_4;  // the fixed "*." before the extension
    QLineEdit* Edit_1_Step_4;
    QLabel* Label_3_Step_4;
    QLineEdit* Edit_2_Step_4;
    QToolButton* FileOpenButton_1_Step_4;
    QLabel* Label_4_Step_4;
    QLineEdit* Edit_3_Step_4;
    QToolButton* FileOpenButton_2_Step_4;
    // Step 5
    QLabel* Label_1_Step_5;
    QComboBox* ComboBox_1_Step_5;
    QPushButton* Button_1_Step_5;
    QLabel* Label_2_Step_5;
    QLineEdit* Edit_1_Step_5;
    QLabel* Label_3_Step_5;
    QLineEdit* Edit_2_Step_5;
    QCheckBox* CheckBox_1_Step_5;
    QLabel* Label_4_Step_5;
    QLabel* Label_5_Step_5;  // says why the list is empty, naming the folder
    // Step 6
    QLabel* Label_1_Step_6;
    QLineEdit* Edit_1_Step_6;
    QToolButton* FileOpenButton_1_Step_6;
    QCheckBox* CheckBox_1_Step_6;
    QLabel* Label_2_Step_6;
    QLineEdit* Edit_2_Step_6;
    QToolButton* FileOpenButton_2_Step_6;
    QCheckBox* CheckBox_2_Step_6;
    QCheckBox* CheckBox_3_Step_6;
    QLabel* Label_3_Step_6;
    QLabel* Label_4_Step_6;
    QLineEdit* Edit_3_Step_6;  // the credentials file for the share
    QToolButton* FileOpenButton_3_Step_6;
    // Step 7
    QTextBrowser* WebBrowser_Step_7;

protected:
    void ShowingForm() override;
    bool MayEnterStep(int step) override;
    void EnteredStep(int step, bool forward) override;

private:
    void BuildStep1(QWidget* panel);
    void BuildStep2(QWidget* panel);
    void BuildStep3(QWidget* panel);
    void BuildStep4(QWidget* panel);
    void BuildStep5(QWidget* panel);
    void BuildStep6(QWidget* panel);
    void SetCaptions();
    // The per-script fields can edit only a configurable, shown script.
    void EnableScriptFields();
    // Beep and the message that names the name and the rule it breaks.
    void TellNameProblem(const ComputerNameProblem& problem);
    // Whether every per-script list names only what a computer can be
    // called; if not, shows the first script that does not and says why.
    bool ScriptListsNameComputers();
    QToolButton* BrowseButton(QWidget* panel, const char* name);
    void TellAboutEmptyFolder();

    WorkstationList workstations_;
    std::vector<TScriptSecurity> scripts_;
    int current_ = -1;
    bool filling_ = false;
    bool scriptsLoaded_ = false;
    SettingsFileOutcome outcome_;
};

}  // namespace halvora::admin
