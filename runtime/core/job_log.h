#pragma once
// The job log files: a header per group of consecutive jobs that share a log
// file, a line per job, a line per copied, skipped or deleted file and per
// error, and two end lines with the outcome. Entries are buffered (at most
// 300) and written in bursts; every write opens the file for appending and
// closes it again. Failures to write are silent: the log never stops a backup.
// The one exception: a log path that names a FIFO, a device or a folder is
// never opened for writing, and that is recorded as an error once per job.
// Control characters in names are written escaped, so a name cannot forge
// log lines. A log named by a share path is written through a client of the
// share of its own, with the same lines and the same rules.

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/backup_run_state.h"
#include "runtime/core/share_files.h"

namespace halvora {

struct TLogEntry {
    std::string Path;
    std::string OtherPath;
    std::string SizeText;
    std::string Action;
};

// LOGING key of the error recorded for a log path that is no regular file.
inline constexpr const char* kLogNotRegularFileKey = "ERROR_LOG_FILE";

class JobLog {
public:
    static constexpr size_t kMaxPendingEntries = 300;

    explicit JobLog(BackupRunState& run) : run_(run) {}

    // Kind "HEADER" builds the run's four header lines (date and time now);
    // "COPY", "SKIP", "SYNC" queue an entry from the arguments; "ERROR" queues
    // one from the last ErrorList entry. Kinds compare without regard to case.
    void AddLogEntry(const std::string& kind, const std::string& path, const std::string& otherPath,
                     const std::string& sizeText);
    // All act on run.CurrentJob.
    void SaveLOGHEADER();
    void SaveLOGs();
    // Ends the job's part of its log section; the section's end lines when it
    // is the last job of its group or the run was stopped by the user. A job
    // whose section was never begun (stopped while measuring, before its
    // header) gets nothing.
    void SaveLOGEND();

    const std::vector<std::string>& LogHeader() const { return logHeader_; }
    const std::vector<TLogEntry>& LogEntries() const { return logEntries_; }
    // Empties the pending entries without writing them (start of a run).
    void Clear();

    // The entry line of the log file, without its line end.
    static std::string EntryLine(const TLogEntry& entry);

private:
    std::string JobLine() const;
    std::vector<std::string> EndLines() const;
    bool RunStopped() const;
    static bool SameLogFile(const std::string& a, const std::string& b);
    void Append(const TJob& job, const std::vector<std::string>& lines, bool& written);
    // The client of the share for logs on a share path, made at the first.
    ShareFiles& Share();

    BackupRunState& run_;
    std::vector<std::string> logHeader_;
    std::vector<TLogEntry> logEntries_;
    // The log file whose section for this run has its header but not yet its
    // end lines; empty when none. End lines go only into an open section.
    std::string openSection_;
    int notRegularReportedFor_ = 0;  // the job whose log was found unwritable
    std::unique_ptr<ShareFiles> share_;
};

}  // namespace halvora
