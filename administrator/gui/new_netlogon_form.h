#pragma once
// TNewNetlogon_Form, the logon launcher wizard: in six steps the
// administrator chooses the kind of file (logon batch file, registry file,
// or an XDG autostart entry for Linux desktops), the runtime and the script,
// the days, the shutdown, cycle and memory/wait options and the output path;
// the wizard then writes the file and shows a result page. The files
// themselves are built by the core (launcher_files.h).

#include <QSpinBox>

#include "administrator/core/launcher_files.h"
#include "administrator/gui/step_wizard_frame.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTextBrowser;
class QToolButton;

namespace halvora::admin {

// A spin box changed by its arrows only: no typing.
class ArrowsOnlySpinBox : public QSpinBox {
public:
    explicit ArrowsOnlySpinBox(QWidget* parent);
};

class TNewNetlogon_Form : public StepWizardFrame {
    Q_OBJECT

public:
    explicit TNewNetlogon_Form(Platform& platform, QWidget* parent = nullptr);

    // Builds the launch command from the controls and writes the file of the
    // given kind to the path in Edit_1_Step_5; true when it was written whole.
    bool CreateBAT_REG(LauncherKind kind);
    // The kind chosen on step 1.
    LauncherKind ChosenKind() const;
    // The controls' values as the core takes them.
    LauncherChoices Choices() const;
    // The Windows code page the batch and registry files are written in.
    static std::string CodePage();

    void BrowseClick(QToolButton* button);
    // The key of the save dialog's title for the launcher file of this kind.
    static const char* OutputDialogTitleKey(LauncherKind kind);
    void NameBrowseButtons();
    void ChangeDayClick();
    void ChangeSpecialSettings();

    QRadioButton* RadioButton_1_Step_1;
    QRadioButton* RadioButton_2_Step_1;
    QRadioButton* RadioButton_3_Step_1;  // XDG autostart entry
    QLabel* Label_1_Step_1;
    QLabel* Label_2_Step_1;
    QLabel* Label_3_Step_1;

    QLabel* Label_1_Step_2;
    QLineEdit* Edit_1_Step_2;
    QToolButton* FileOpenButton_1_Step_2;
    QLabel* Label_2_Step_2;
    QLineEdit* Edit_2_Step_2;
    QToolButton* FileOpenButton_2_Step_2;
    QLabel* Label_3_Step_2;

    QRadioButton* RadioButton_1_Step_3;
    QRadioButton* RadioButton_2_Step_3;
    QCheckBox* CheckBox_Step_3[kDayBoxCount];  // CheckBox_1_Step_3 ... CheckBox_7_Step_3

    QCheckBox* CheckBox_1_Step_4;
    QLabel* Label_1_Step_4;
    ArrowsOnlySpinBox* Spin_1_Step_4;
    QLabel* Label_2_Step_4;
    QLabel* Label_3_Step_4;
    ArrowsOnlySpinBox* Spin_2_Step_4;
    QLabel* Label_4_Step_4;
    QCheckBox* CheckBox_2_Step_4;
    QCheckBox* CheckBox_3_Step_4;
    QLabel* Label_5_Step_4;

    QLabel* Label_1_Step_5;
    QLineEdit* Edit_1_Step_5;
    QToolButton* FileOpenButton_1_Step_5;
    QLabel* Label_2_Step_5;  // where an autostart entry belongs
    QLabel* Label_3_Step_5;  // where a name without a folder goes
    QLabel* Image_2_Step_5;

    QTextBrowser* WebBrowser_Step_6;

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
    QToolButton* BrowseButton(QWidget* panel, const char* name);
};

}  // namespace halvora::admin
