#include "message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace halvora {

namespace {
std::deque<bool> g_queuedAnswers;
bool g_testMode = false;
QStringList g_shownTexts;

bool NonInteractive() {
    const char* value = std::getenv("HALVORA_NONINTERACTIVE");
    return value != nullptr && value[0] == '1';
}

void LogLine(const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString program = QCoreApplication::instance() ? QCoreApplication::applicationName()
                                                   : QStringLiteral("halvora");
    std::fprintf(stderr, "%s: %s\n", program.toLocal8Bit().constData(),
                 line.toLocal8Bit().constData());
    std::fflush(stderr);
    g_shownTexts << text;
}

bool ShowBoxes() { return !g_testMode && !NonInteractive(); }

QString Title() {
    return QCoreApplication::instance() ? QApplication::applicationDisplayName() : QString();
}
}  // namespace

void MessageBoxes::Warning(QWidget* parent, const QString& text) {
    LogLine(text);
    if (ShowBoxes()) QMessageBox::warning(parent, Title(), text, QMessageBox::Ok);
}

void MessageBoxes::Error(QWidget* parent, const QString& text) {
    LogLine(text);
    if (ShowBoxes()) QMessageBox::critical(parent, Title(), text, QMessageBox::Ok);
}

void MessageBoxes::Information(QWidget* parent, const QString& text) {
    LogLine(text);
    if (ShowBoxes()) QMessageBox::information(parent, Title(), text, QMessageBox::Ok);
}

bool MessageBoxes::AskYesNo(QWidget* parent, const QString& text) {
    LogLine(text);
    if (!g_queuedAnswers.empty()) {
        bool answer = g_queuedAnswers.front();
        g_queuedAnswers.pop_front();
        return answer;
    }
    if (!ShowBoxes()) return false;
    return QMessageBox::warning(parent, Title(), text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

void MessageBoxes::QueueAnswers(std::initializer_list<bool> answers) {
    g_testMode = true;
    g_queuedAnswers.insert(g_queuedAnswers.end(), answers.begin(), answers.end());
}

void MessageBoxes::ClearForTest() {
    g_testMode = true;
    g_queuedAnswers.clear();
    g_shownTexts.clear();
}

QStringList MessageBoxes::ShownTexts() { return g_shownTexts; }

QString MessageBoxes::FromLocal(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace halvora
