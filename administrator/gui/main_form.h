#pragma once
// TForm1, the Administrator's main window: a tool bar of five picture buttons
// over a status line. Each button opens a fresh wizard (or the help page);
// the window itself decides nothing else.
//
// The buttons' click handlers only say which button opens what; the openers
// are named by what they open and live in files of their own
// (main_form_open_script_editor.cpp, ...), one per wizard.

#include <QWidget>

#include "common/core/platform.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QToolButton;

namespace halvora::admin {

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // The language file must be loaded (see LoadAdministratorLanguage).
    explicit TForm1(Platform& platform, QWidget* parent = nullptr);

    // The status hints: the text of BUTTON_n for the button under the mouse.
    void MouseMove(QObject* sender);
    // Shared by Button_1 and its two menu entries; acts only for the entries.
    void Button_1_Click(QObject* sender);
    void Button_2_Click() { OpenLauncherWizard(); }
    void Button_3_Click() { OpenSecurityWizard(); }
    void Button_4_Click() { OpenCounterMailWizard(); }
    void Button_5_Click() { OpenHelpPage(); }

    // Each opens a fresh window that frees itself when it closes.
    enum class ScriptToEdit { New, Existing };
    void OpenScriptEditor(ScriptToEdit script);
    void OpenLauncherWizard();
    void OpenSecurityWizard();
    void OpenCounterMailWizard();
    // HELP/index.htm of the program folder, with the desktop's program.
    void OpenHelpPage();

    Platform& platform() { return platform_; }

    QFrame* Panel1;
    QToolButton* Button_1;
    QToolButton* Button_2;
    QToolButton* Button_3;
    QToolButton* Button_4;
    QToolButton* Button_5;
    QLabel* StatusBar;
    QMenu* Button_1_PopupMenu;
    QAction* Button_1_Popup_A;
    QAction* Button_1_Popup_B;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    QToolButton* MakeButton(const char* name, const char* picture);
    void FitStatusLine();

    Platform& platform_;
};

// Start-up of the program before the main window: the application title and
// the language file of the program folder. False after "Language error!" has
// been shown; the program then ends without a window.
bool LoadAdministratorLanguage(Platform& platform);

}  // namespace halvora::admin
