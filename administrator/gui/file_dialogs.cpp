/*
 * Puts file and folder dialogs in front of a queue of prepared answers. The three dialog functions
 * each fill in a request and hand it to GivenAnswer, which logs it and decides whether a real
 * dialog is needed. A QFileDialog is built only when GivenAnswer returns nullopt. The queue, the
 * log and the test flag are shared by the whole process, so the order of dialog calls decides
 * which answer each one takes.
 */
#include "administrator/gui/file_dialogs.h"

#include <deque>

#include "common/core/environment_options.h"

namespace halvora::admin {

namespace {
std::deque<QString> g_answers;
// Set by QueueAnswers and ClearForTest and not reset here, so after either call no real dialog
// opens in this process.
bool g_testMode = false;
QList<FileDialogRequest> g_requests;

bool NonInteractive() { return Environment().nonInteractive; }

// The queued answer, or nullopt when a real dialog is to be shown; an
// unattended run with nothing queued cancels.
std::optional<QString> GivenAnswer(const FileDialogRequest& request) {
    // Logged before an answer is looked for, so cancelled and unattended dialogs appear in
    // Requests too.
    g_requests << request;
    // The queue comes before the mode checks, so a queued answer is used in an unattended run as
    // well.
    if (!g_answers.empty()) {
        QString answer = g_answers.front();
        g_answers.pop_front();
        return answer;
    }
    // An empty string inside the optional means cancelled and is returned to the caller as it is;
    // nullopt would open a dialog.
    if (g_testMode || NonInteractive()) return QString();
    return std::nullopt;
}
}  // namespace

// Reads the parts in pairs of text and patterns. "Logs|*.log;*.txt" becomes "Logs (*.log *.txt)",
// as Qt separates patterns by blanks and entries by ";;".
QString FileDialogs::QtFilter(const QString& filter) {
    QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Testing i + 1 drops a last text that has no patterns; an empty filter gives one part and so
    // no entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

QString FileDialogs::OpenFile(QWidget* parent, const QString& title, const QString& filter,
                              const QString& defaultSuffix) {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::OpenFile;
    request.title = title;
    request.filter = filter;
    request.defaultSuffix = defaultSuffix;
    if (std::optional<QString> given = GivenAnswer(request)) return *given;

    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The file need not exist: the caller reports a name that cannot be read.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QtFilter(filter));
    // Qt appends this to a typed name that has no suffix.
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

QString FileDialogs::SaveFile(QWidget* parent, const QString& title, const QString& filter,
                              const QString& defaultSuffix, const QString& proposedName,
                              bool confirmOverwrite) {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::SaveFile;
    request.title = title;
    request.filter = filter;
    request.defaultSuffix = defaultSuffix;
    request.proposed = proposedName;
    request.confirmOverwrite = confirmOverwrite;
    if (std::optional<QString> given = GivenAnswer(request)) return *given;

    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QtFilter(filter));
    dialog.setDefaultSuffix(defaultSuffix);
    // Qt asks before overwriting by default in save mode, so only the opposite case needs an
    // option.
    if (!confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!proposedName.isEmpty()) dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

QString FileDialogs::Folder(QWidget* parent, const QString& title, const QString& startFolder) {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Folder;
    request.title = title;
    request.proposed = startFolder;
    // The start folder is logged as the proposed name, the field SaveFile uses for its file name.
    if (std::optional<QString> given = GivenAnswer(request)) return *given;

    QFileDialog dialog(parent, title, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::ReadOnly);  // no "new folder" button
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

void FileDialogs::QueueAnswers(const QStringList& answers) {
    g_testMode = true;
    // Appends to answers still waiting; ClearForTest is what empties the queue.
    for (const QString& answer : answers) g_answers.push_back(answer);
}

void FileDialogs::ClearForTest() {
    g_testMode = true;
    g_answers.clear();
    g_requests.clear();
}

QList<FileDialogRequest> FileDialogs::Requests() { return g_requests; }

}  // namespace halvora::admin
