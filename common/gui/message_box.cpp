/*
 * Logs each message to standard error and records it with its title before deciding whether a box
 * may appear. The answer to a question comes from the queue first, then is No if boxes are
 * suppressed, and only otherwise comes from a modal box. The switches, queue and records are
 * globals of this file without a lock, so calls belong on the GUI thread.
 */
#include "common/gui/message_box.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <cstdio>
#include <deque>

#include "common/core/environment_options.h"
#include "common/gui/byte_text.h"

namespace halvora {

namespace {
std::deque<bool> g_queuedAnswers;
// Set by both test functions and not cleared here, so boxes stay suppressed for the rest of the
// process.
bool g_testMode = false;
bool g_noScreen = false;
QStringList g_shownTexts;
QStringList g_shownTitles;

bool NonInteractive() { return Environment().nonInteractive; }

QString g_programTitle;

QString Title() {
    if (!g_programTitle.isEmpty()) return g_programTitle;
    return QCoreApplication::instance() ? QApplication::applicationDisplayName() : QString();
}

QString TitleOr(const QString& title) { return title.isEmpty() ? Title() : title; }

// Line breaks turn into spaces in the logged line only; the recorded text keeps them. Both lists
// grow together, so the same index gives a box's text and its title.
void LogLine(const QString& text, const QString& title = QString()) {
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString program = QCoreApplication::instance() ? QCoreApplication::applicationName()
                                                   : QStringLiteral("halvora");
    std::fprintf(stderr, "%s: %s\n", program.toLocal8Bit().constData(),
                 line.toLocal8Bit().constData());
    std::fflush(stderr);
    g_shownTexts << text;
    g_shownTitles << TitleOr(title);
}

bool ShowBoxes() { return !g_testMode && !g_noScreen && !NonInteractive(); }
}  // namespace

std::unique_ptr<QMessageBox> MessageBoxes::Build(QMessageBox::Icon icon, QWidget* parent,
                                                 const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton,
                                                 const QString& title) {
    auto box = std::make_unique<QMessageBox>(icon, TitleOr(title), text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton) box->setDefaultButton(defaultButton);
    // A short text makes a narrow box, and the window manager then cuts its
    // title ("Language error!" under "Halvora Starter" reads "Halvo...").
    // A spacer as wide as the title plus room for the frame's buttons keeps it
    // whole; the box sizes itself from its layout.
    constexpr int kTitleBarButtons = 120;
    // A title 200 pixels wide asks for 320.
    int wanted = box->fontMetrics().horizontalAdvance(box->windowTitle()) + kTitleBarButtons;
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        // Adding at rowCount() opens a new row below the existing ones, spanning all columns, so
        // no widget is displaced; the grid takes ownership of the spacer.
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

void MessageBoxes::Warning(QWidget* parent, const QString& text, const QString& title) {
    LogLine(text, title);
    if (ShowBoxes()) {
        // exec() blocks until the box closes; the temporary pointer then deletes it.
        Build(QMessageBox::Warning, parent, text, QMessageBox::Ok, QMessageBox::NoButton, title)
            ->exec();
    }
}

void MessageBoxes::Error(QWidget* parent, const QString& text) {
    LogLine(text);
    if (ShowBoxes()) Build(QMessageBox::Critical, parent, text, QMessageBox::Ok)->exec();
}

void MessageBoxes::Information(QWidget* parent, const QString& text) {
    LogLine(text);
    if (ShowBoxes()) Build(QMessageBox::Information, parent, text, QMessageBox::Ok)->exec();
}

bool MessageBoxes::AskYesNo(QWidget* parent, const QString& text, const QString& title) {
    LogLine(text, title);
    // Queued answers win over the suppression switches, even in an unattended run.
    if (!g_queuedAnswers.empty()) {
        bool answer = g_queuedAnswers.front();
        g_queuedAnswers.pop_front();
        return answer;
    }
    if (!ShowBoxes()) return false;
    // Anything but Yes counts as No.
    return Build(QMessageBox::Warning, parent, text, QMessageBox::Yes | QMessageBox::No,
                 QMessageBox::No, title)
               ->exec() == QMessageBox::Yes;
}

void MessageBoxes::SetProgramTitle(const QString& title) { g_programTitle = title; }

void MessageBoxes::SetNoScreen(bool noScreen) { g_noScreen = noScreen; }

// Appends, so answers queued by separate calls are used in order: {true, false} and then {true}
// answer three questions true, false, true, and a fourth gets No.
void MessageBoxes::QueueAnswers(std::initializer_list<bool> answers) {
    g_testMode = true;
    g_queuedAnswers.insert(g_queuedAnswers.end(), answers.begin(), answers.end());
}

// Leaves the program title and the no-screen switch as they were.
void MessageBoxes::ClearForTest() {
    g_testMode = true;
    g_queuedAnswers.clear();
    g_shownTexts.clear();
    g_shownTitles.clear();
}

QStringList MessageBoxes::ShownTexts() { return g_shownTexts; }

QStringList MessageBoxes::ShownTitles() { return g_shownTitles; }

QString MessageBoxes::FromLocal(const std::string& bytes) { return TextOfBytes(bytes); }

}  // namespace halvora
