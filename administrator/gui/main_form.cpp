/*
 * Builds the main window, keeps its status line in step with the button under the mouse or focus,
 * and loads the language texts it needs. LoadAdministratorLanguage has to succeed before a TForm1
 * is made, because the constructor reads its captions. The constructor creates the widgets, then
 * FormCreate fills in the texts and FitStatusLine fixes the size to suit them. Afterwards each
 * button's events pass through eventFilter, which updates the hint, while clicks go to the
 * handlers that open the wizards.
 */
#include "administrator/gui/main_form.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "administrator/core/admin_texts.h"
#include "administrator/core/main_window_texts.h"
#include "common/core/language.h"
#include "common/gui/message_box.h"
#include "resources/pictures.h"

namespace halvora::admin {

namespace {
// The client width and height are lower limits: FitStatusLine goes beyond them when the layout
// needs more room.
constexpr int kClientWidth = 334;
constexpr int kClientHeight = 71;
constexpr int kButtonWidth = 61;
constexpr int kButtonHeight = 45;
constexpr int kHelpGap = 11;  // the help button stands apart from the wizards

QString Text(const char* key) { return MessageBoxes::FromLocal(AdminText(key)); }
}  // namespace

bool LoadAdministratorLanguage(Platform& platform) {
    // No application display name: Qt would append it to every caption, and
    // the captions are exactly the language file's titles.
    MessageBoxes::SetProgramTitle(QStringLiteral("Halvora lite"));
    // An empty folder is reported on stderr but does not end the start-up by itself; the result of
    // LoadLanguage decides.
    const std::string folder = platform.ProgramFolder();
    if (folder.empty()) std::fprintf(stderr, "halvora-admin: %s\n", kNoProgramFolderLine);
    if (LoadLanguage(folder)) return true;
    platform.Beep();
    // The text is a built-in constant, since no language file could be loaded to supply it. There
    // is no main window yet, hence the null parent.
    MessageBoxes::Error(nullptr, QString::fromLatin1(kLanguageErrorText.data()));
    return false;
}

// With CustomizeWindowHint only the listed title bar parts are requested. The maximize button is
// not among them, in keeping with the fixed size set by FitStatusLine.
TForm1::TForm1(Platform& platform, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      platform_(platform) {
    // Comes before the first use of HalvoraPicturePath, for the window icon below.
    HalvoraInitPictures();
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(QIcon(HalvoraPicturePath("AdminIcon")));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Panel1);

    Button_1 = MakeButton("Button_1", "ButtonScript");
    Button_2 = MakeButton("Button_2", "ButtonLauncher");
    Button_3 = MakeButton("Button_3", "ButtonSecurity");
    Button_4 = MakeButton("Button_4", "ButtonMail");
    Button_5 = MakeButton("Button_5", "ButtonHelp");

    Button_1_PopupMenu = new QMenu(this);
    Button_1_PopupMenu->setObjectName(QStringLiteral("Button_1_PopupMenu"));
    Button_1_Popup_A =
        Button_1_PopupMenu->addAction(QIcon(HalvoraPicturePath("MenuNewScript")), QString());
    Button_1_Popup_A->setObjectName(QStringLiteral("Button_1_Popup_A"));
    Button_1_Popup_B =
        Button_1_PopupMenu->addAction(QIcon(HalvoraPicturePath("MenuOpenScript")), QString());
    Button_1_Popup_B->setObjectName(QStringLiteral("Button_1_Popup_B"));
    // The menu drops at the button's lower-left corner as soon as it is
    // pressed; the button itself opens nothing.
    Button_1->setMenu(Button_1_PopupMenu);
    Button_1->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow Qt draws on a button with a menu, so that Button_1 looks like its
    // neighbours.
    Button_1->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));

    StatusBar = new QLabel(Panel1);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusBar->setContentsMargins(3, 0, 3, 0);
    StatusBar->setWordWrap(true);
    StatusBar->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(2, 2, 2, 0);
    buttons->setSpacing(3);
    for (QToolButton* button : {Button_1, Button_2, Button_3, Button_4}) buttons->addWidget(button);
    buttons->addSpacing(kHelpGap);
    buttons->addWidget(Button_5);
    // Takes up spare width at the right end, so the buttons stay together on the left.
    buttons->addStretch(1);
    auto* inside = new QVBoxLayout(Panel1);
    inside->setContentsMargins(2, 2, 2, 2);
    inside->setSpacing(2);
    inside->addLayout(buttons);
    inside->addWidget(StatusBar, 1);

    connect(Button_1, &QToolButton::clicked, this, [this] { Button_1_Click(Button_1); });
    connect(Button_1_Popup_A, &QAction::triggered, this,
            [this] { Button_1_Click(Button_1_Popup_A); });
    connect(Button_1_Popup_B, &QAction::triggered, this,
            [this] { Button_1_Click(Button_1_Popup_B); });
    connect(Button_2, &QToolButton::clicked, this, &TForm1::Button_2_Click);
    connect(Button_3, &QToolButton::clicked, this, &TForm1::Button_3_Click);
    connect(Button_4, &QToolButton::clicked, this, &TForm1::Button_4_Click);
    connect(Button_5, &QToolButton::clicked, this, &TForm1::Button_5_Click);

    // The order matters: FitStatusLine measures the title that FormCreate puts in the status line,
    // and the centring below needs the final size.
    FormCreate();
    FitStatusLine();

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Half the window's size is taken off the centre of the free screen area. In an area of
        // 1920 x 1040 at 0,0 the centre is 959,519; a window of 334 x 71 has its own centre at
        // 166,35 and so moves to 793,484.
        move(screen->availableGeometry().center() - rect().center());
    }
}

QToolButton* TForm1::MakeButton(const char* name, const char* picture) {
    auto* button = new QToolButton(Panel1);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);  // flat until the mouse is over it
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(QIcon(HalvoraPicturePath(picture)));
    button->setIconSize(QSize(40, 40));
    button->setFixedSize(kButtonWidth, kButtonHeight);
    button->setFocusPolicy(Qt::StrongFocus);
    // Sends the button's events through eventFilter first; without it neither the hints nor the
    // extra menu keys would work.
    button->installEventFilter(this);
    return button;
}

// Fills in every text that comes from the language file. The message boxes get the real title here
// in place of the one set at start-up.
void TForm1::FormCreate() {
    QString title = Text("TITLE");
    setWindowTitle(title);
    MessageBoxes::SetProgramTitle(title);
    StatusBar->setText(title);
    Button_1_Popup_A->setText(Text("BUTTON_1_A"));
    Button_1_Popup_B->setText(Text("BUTTON_1_B"));
    // Picture only: the tooltip and a screen reader say what the status line says.
    QToolButton* buttons[] = {Button_1, Button_2, Button_3, Button_4, Button_5};
    // The array counts from 0 and the hint keys from 1, so buttons[0] takes the hint of Button_1.
    for (int i = 0; i < 5; ++i) {
        const QString hint = MessageBoxes::FromLocal(AdminText(ButtonHintKey(i + 1)));
        buttons[i]->setAccessibleName(hint);
        buttons[i]->setToolTip(hint);
    }
}

void TForm1::FitStatusLine() {
    // The window keeps its size while the hints change, so it is made tall
    // enough for the longest of them once, at the width its buttons need.
    layout()->activate();
    // The wider of the two limits wins, so large buttons or margins cannot be cut off.
    const int width = std::max(kClientWidth, layout()->minimumSize().width());
    setFixedWidth(width);
    resize(width, height());
    layout()->activate();  // places the status line at that width
    const QString shown = StatusBar->text();
    int needed = 19;
    // Pass 0 measures the title, passes 1 to 5 the hints. If the tallest text wraps to a height of
    // 34, needed rises from 19 to 34 and stays there.
    for (int i = 0; i <= 5; ++i) {
        StatusBar->setText(i == 0 ? shown : MessageBoxes::FromLocal(AdminText(ButtonHintKey(i))));
        needed = std::max(needed, StatusBar->heightForWidth(StatusBar->width()));
    }
    StatusBar->setText(shown);
    StatusBar->setMinimumHeight(needed);
    // The layout has to take in the new minimum height before it is read for the final size.
    layout()->activate();
    setFixedSize(width, std::max(kClientHeight, layout()->minimumSize().height()));
}

// Sees the events of the five buttons before they do. Hints are a side effect and the event goes
// on to the button; only the menu keys of Button_1 are consumed.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
        MouseMove(watched);
    } else if (event->type() == QEvent::FocusIn) {
        MouseMove(watched);  // keyboard users see the hint of the button they reach
    } else if (watched == Button_1 && event->type() == QEvent::KeyPress) {
        // Keyboard users open the menu with Enter or the menu key, as Space does.
        int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Menu) {
            Button_1->showMenu();
            // Stops the button from handling the same key press again.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A sender that is not one of the buttons leaves the text alone. Nothing reacts to the mouse
// leaving either, so the last hint stays in view.
void TForm1::MouseMove(QObject* sender) {
    const QToolButton* buttons[] = {Button_1, Button_2, Button_3, Button_4, Button_5};
    for (int i = 0; i < 5; ++i) {
        if (sender == buttons[i]) {
            StatusBar->setText(MessageBoxes::FromLocal(AdminText(ButtonHintKey(i + 1))));
            return;
        }
    }
}

void TForm1::Button_1_Click(QObject* sender) {
    // Button_1 itself only drops its menu; the entries act.
    if (sender == Button_1_Popup_A) OpenScriptEditor(ScriptToEdit::New);
    if (sender == Button_1_Popup_B) OpenScriptEditor(ScriptToEdit::Existing);
}

void TForm1::OpenHelpPage() {
    platform_.OpenDocument(HelpPagePath(platform_.ProgramFolder(), "index.htm"));
}

}  // namespace halvora::admin
