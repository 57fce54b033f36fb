#pragma once
// Every file and folder dialog of the Administrator goes through here, so
//  - tests give the answer instead of a user (and see what was asked),
//  - unattended runs (HALVORA_NONINTERACTIVE=1) never block: a dialog with
//    no answer given is cancelled.

#include <QFileDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace halvora::admin {

struct FileDialogRequest {
    enum class Kind { OpenFile, SaveFile, Folder };
    Kind kind = Kind::OpenFile;
    QString title;
    QString filter;         // "*.script|*.script|*.*|*.*" form, as given
    QString defaultSuffix;  // without the dot
    QString proposed;       // file name or folder the dialog starts with
    QFileDialog::Options options;
    bool confirmOverwrite = false;
};

class FileDialogs {
public:
    // A file to open, which need not exist (its folder must); empty when
    // cancelled. filter is in the "text|patterns|text|patterns" form.
    static QString OpenFile(QWidget* parent, const QString& title, const QString& filter,
                            const QString& defaultSuffix);
    // A file to write; empty when cancelled. Asks before overwriting when
    // confirmOverwrite is set.
    static QString SaveFile(QWidget* parent, const QString& title, const QString& filter,
                            const QString& defaultSuffix, const QString& proposedName,
                            bool confirmOverwrite);
    // A folder; empty when cancelled. No button for making a new folder.
    static QString Folder(QWidget* parent, const QString& title, const QString& startFolder);

    // Tests: answers for the next dialogs, in order (an empty text cancels),
    // and every dialog asked for so far.
    static void QueueAnswers(const QStringList& answers);
    static void ClearForTest();
    static QList<FileDialogRequest> Requests();

    // "*.log|*.log|*.*|*.*" -> "*.log (*.log);;*.* (*.*)".
    static QString QtFilter(const QString& filter);
};

}  // namespace halvora::admin
