#pragma once
// Every message box of our programs goes through here, so that
//  - each text also reaches standard error as one line (a logon program often
//    runs where nobody watches; the line ends up in the session's journal),
//  - unattended runs (HALVORA_NONINTERACTIVE=1) never block on a box: the
//    text is only logged and the box's default answer is taken,
//  - tests can give the next answers instead of a user.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

class QWidget;

namespace halvora {

class MessageBoxes {
public:
    // Every box is titled with the program's name unless a title is given.
    // A warning box with one OK button.
    static void Warning(QWidget* parent, const QString& text, const QString& title = QString());
    // An error box with one OK button.
    static void Error(QWidget* parent, const QString& text);
    // A plain message with one OK button.
    static void Information(QWidget* parent, const QString& text);
    // A warning box with Yes and No; true for Yes. No is the default answer.
    static bool AskYesNo(QWidget* parent, const QString& text, const QString& title = QString());

    // The title of boxes shown without one. Kept here rather than as Qt's
    // application display name, which Qt would append to every window caption.
    static void SetProgramTitle(const QString& title);
    // Where no screen shows the program's windows (drawn offscreen for a
    // service or a terminal session) nobody could answer a box: its text
    // goes to stderr only, as in an unattended run, and the default answer
    // is taken.
    static void SetNoScreen(bool noScreen);

    // Tests: answers consumed by the next AskYesNo calls (boxes with only OK
    // are then not shown either), and the texts of every box so far.
    static void QueueAnswers(std::initializer_list<bool> answers);
    static void ClearForTest();
    static QStringList ShownTexts();
    // The titles of the same boxes, in the same order.
    static QStringList ShownTitles();

    // The box every call above shows: the program's title, wide enough that
    // the title is never cut. Public so tests can look at one without showing it.
    static std::unique_ptr<QMessageBox> Build(
        QMessageBox::Icon icon, QWidget* parent, const QString& text,
        QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
        const QString& title = QString());

    // Bytes of our 8-bit files to text for display, by the one rule of all
    // three programs (common/gui/byte_text.h): no byte is lost or merged.
    static QString FromLocal(const std::string& bytes);
};

}  // namespace halvora
