#pragma once
// Input boxes of the Administrator go through here, like its message boxes
// and file dialogs, so that tests give the typed text instead of a user and
// unattended runs (HALVORA_NONINTERACTIVE=1) never block: a box with no
// answer given is cancelled.

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace halvora::admin {

class InputBoxes {
public:
    // The confirmed text, or nullopt when cancelled.
    static std::optional<QString> Ask(QWidget* parent, const QString& caption,
                                      const QString& prompt);

    // Tests: texts for the next boxes, in order (nullopt cancels), and the
    // prompts of every box so far.
    static void QueueAnswers(std::initializer_list<std::optional<QString>> answers);
    static void ClearForTest();
    static QStringList Prompts();
};

}  // namespace halvora::admin
