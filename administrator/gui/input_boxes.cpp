/*
 * Asks for a line of text, or takes the next queued answer in its place. Ask logs the prompt
 * first, then tries the queue, then cancels in test mode or an unattended run, and only then shows
 * a QInputDialog.
 */
#include "administrator/gui/input_boxes.h"

#include <QInputDialog>
#include <deque>

#include "common/core/environment_options.h"

namespace halvora::admin {

namespace {
// Cancelled answers are kept as a flag beside the text.
struct Answer {
    // Keeps a confirmed empty text apart from a cancelled box.
    bool confirmed;
    QString text;
};
std::deque<Answer> g_answers;
bool g_testMode = false;
QStringList g_prompts;

bool NonInteractive() { return Environment().nonInteractive; }
}  // namespace

std::optional<QString> InputBoxes::Ask(QWidget* parent, const QString& caption,
                                       const QString& prompt) {
    g_prompts << prompt;
    if (!g_answers.empty()) {
        Answer answer = g_answers.front();
        g_answers.pop_front();
        if (!answer.confirmed) return std::nullopt;
        return answer.text;
    }
    if (g_testMode || NonInteractive()) return std::nullopt;
    bool ok = false;
    QString text =
        QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, QString(), &ok);
    // A cancelled box also gives an empty text, so ok decides and not the text.
    if (!ok) return std::nullopt;
    return text;
}

void InputBoxes::QueueAnswers(std::initializer_list<std::optional<QString>> answers) {
    g_testMode = true;
    for (const std::optional<QString>& answer : answers) {
        // For nullopt the stored text is just a filler, as Ask checks the flag first.
        g_answers.push_back({answer.has_value(), answer.value_or(QString())});
    }
}

void InputBoxes::ClearForTest() {
    // Leaves test mode on, so a box with an empty queue is cancelled and not shown.
    g_testMode = true;
    g_answers.clear();
    g_prompts.clear();
}

QStringList InputBoxes::Prompts() { return g_prompts; }

}  // namespace halvora::admin
