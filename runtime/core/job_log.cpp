#include "runtime/core/job_log.h"

#include <sys/stat.h>

#include <ctime>

#include "common/core/ascii.h"
#include "common/core/language.h"
#include "common/core/text_file.h"
#include "runtime/core/run_destination.h"
#include "runtime/core/share_path.h"

namespace halvora {

namespace {
std::string Loging(const char* key) { return LangText("LOGING", key); }

std::string FormatTime(const std::tm& time, const char* format) {
    char buffer[128];
    size_t n = std::strftime(buffer, sizeof buffer, format, &time);
    return std::string(buffer, n);
}
}  // namespace

void JobLog::Clear() {
    logEntries_.clear();
    openSection_.clear();
}

void JobLog::AddLogEntry(const std::string& kind, const std::string& path,
                         const std::string& otherPath, const std::string& sizeText) {
    std::string upper = UpperCase(kind);
    if (upper == "HEADER") {
        std::tm now = run_.clock.LocalTime();
        logHeader_ = {
            " ",
            std::string("Ostreva Halvora.lite 1.5; ") + HALVORA_WEB_ADDRESS + "; " +
                HALVORA_CONTACT_ADDRESS,
            " " + Loging("LOG_MSG_1_A") + " " + run_.ComputerName + " ",
            " " + Loging("LOG_MSG_1_B") + " " + FormatTime(now, "%x") + ", " +
                FormatTime(now, "%X") + ", " + Loging("LOG_MSG_1_C") + " " +
                run_.RunParams.ScriptPath,
        };
        return;
    }
    if (!run_.CurrentJobRef().LogOn) return;

    TLogEntry entry;
    if (upper == "ERROR") {
        if (run_.ErrorList.empty()) return;
        const TErrorEntry& error = run_.ErrorList.back();
        entry = {error.Path, error.OtherPath, "0", error.Message};
    } else if (upper == "COPY") {
        entry = {path, otherPath, sizeText, Loging("LOG_VALUE_4_A")};
    } else if (upper == "SKIP") {
        entry = {path, otherPath, sizeText, Loging("LOG_VALUE_4_C")};
    } else if (upper == "SYNC") {
        entry = {path, otherPath, sizeText, Loging("LOG_VALUE_5")};
    } else {
        return;
    }
    if (logEntries_.size() >= kMaxPendingEntries) SaveLOGs();
    logEntries_.push_back(std::move(entry));
}

std::string JobLog::EntryLine(const TLogEntry& entry) {
    // Names are escaped: one entry is always exactly one line.
    return "  - " + EscapeControls(entry.Action) + " " + EscapeControls(entry.Path) + " " +
           Loging("LOG_VALUE_3") + " " + EscapeControls(entry.OtherPath) + Loging("LOG_VALUE_2") +
           " " + entry.SizeText;
}

std::string JobLog::JobLine() const {
    return " - " + Loging("LOG_MSG_2") + " " + std::to_string(run_.CurrentJob) + "/" +
           std::to_string(run_.JobCount());
}

// An interrupted run is never given end lines: its thread stands before it
// could write them, and nobody writes them for it.
bool JobLog::RunStopped() const { return run_.RunParams.UserStopped; }

std::vector<std::string> JobLog::EndLines() const {
    const char* outcome = RunStopped()              ? "LOG_MSG_3_B"
                          : !run_.ErrorList.empty() ? "LOG_MSG_3_C"
                                                    : "LOG_MSG_3_A";
    return {" ", " " + Loging(outcome) + " " + std::to_string(run_.ErrorList.size())};
}

bool JobLog::SameLogFile(const std::string& a, const std::string& b) {
    // An empty name is never equal. Names that differ only in letter case are
    // one file on a case-insensitive share (a Windows server) and two files
    // on a local disk, so the file system decides; grouping two real files
    // would leave one of them without its header and end lines.
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    if (LooksLikeSharePath(a) || LooksLikeSharePath(b)) return ShareFiles::SameFile(a, b);
    if (!EqualsNoCase(a, b)) return false;
    struct stat first, second;
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

ShareFiles& JobLog::Share() {
    // Its own client of the share: the run's copies go through another, and
    // the log is written from the copy thread and, once it stands, the window.
    if (!share_)
        share_ = std::make_unique<ShareFiles>(DestinationFor(run_.Settings.ShareCredentials));
    return *share_;
}

void JobLog::Append(const TJob& job, const std::vector<std::string>& lines, bool& written) {
    AppendFailure failure = AppendFailure::None;
    if (LooksLikeSharePath(job.LogFile)) {
        failure = Share().AppendLines(job.LogFile, lines);
        written = failure == AppendFailure::None;
    } else {
        written = AppendLines(job.LogFile, lines, &failure);
    }
    if (failure != AppendFailure::NotRegularFile || notRegularReportedFor_ == run_.CurrentJob) {
        return;
    }
    // A FIFO or device named as a log would block the copy or write into the
    // device; it is skipped, and said once per job.
    notRegularReportedFor_ = run_.CurrentJob;
    run_.ErrorList.push_back(TErrorEntry{job.LogFile, "", Loging(kLogNotRegularFileKey)});
}

void JobLog::SaveLOGHEADER() {
    TJob& job = run_.CurrentJobRef();
    if (!job.LogOn || job.LogFile.empty()) return;
    std::vector<std::string> lines;
    bool firstOfGroup =
        run_.CurrentJob == 1 || !SameLogFile(run_.Job(run_.CurrentJob - 1).LogFile, job.LogFile);
    if (firstOfGroup) lines = logHeader_;
    lines.push_back(JobLine());
    // A log that cannot be written at the start of its job stays silent for
    // the rest of the run.
    bool written = false;
    Append(job, lines, written);
    if (!written) {
        job.LogOn = false;
    } else {
        openSection_ = job.LogFile;
    }
}

void JobLog::SaveLOGs() {
    const TJob& job = run_.CurrentJobRef();
    if (!job.LogFile.empty() && !logEntries_.empty()) {
        std::vector<std::string> lines;
        lines.reserve(logEntries_.size());
        for (const TLogEntry& entry : logEntries_) lines.push_back(EntryLine(entry));
        bool written = false;
        Append(job, lines, written);
    }
    logEntries_.clear();
}

void JobLog::SaveLOGEND() {
    const TJob& job = run_.CurrentJobRef();
    if (!job.LogOn || job.LogFile.empty() || !SameLogFile(openSection_, job.LogFile)) return;
    SaveLOGs();
    bool lastJob = run_.CurrentJob >= run_.JobCount();
    bool endOfGroup =
        lastJob || RunStopped() || !SameLogFile(run_.Job(run_.CurrentJob + 1).LogFile, job.LogFile);
    bool written = false;
    Append(job, endOfGroup ? EndLines() : std::vector<std::string>{}, written);
    if (endOfGroup) openSection_.clear();
}

}  // namespace halvora
