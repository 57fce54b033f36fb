#pragma once
// The totals file (two lines: megabytes and files copied by all runs so far)
// and the status flag files left for the administrator.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/core/share_lock.h"

namespace halvora {

inline constexpr const char* kFlagOk = "hv_ok.flag";
inline constexpr const char* kFlagErrorUser = "hv_error_user.flag";
inline constexpr const char* kFlagErrorFile = "hv_error_file.flag";

struct Totals {
    std::int64_t Megabytes = 0;
    std::int64_t Files = 0;
};

// The value of one totals line: a whole number (blanks around it allowed);
// anything else, or a missing line, counts as 0.
std::int64_t TotalsLineValue(std::string_view line);

// Adds a run to the totals read from the file. Megabytes: the whole sum of
// the old value (when above 0) and the run's bytes / 1,000,000, rounded half
// to even; exact integer arithmetic. Files: the old value (when above 0) plus
// the run's files.
Totals AddRunToTotals(const Totals& old, std::uint64_t copiedBytes, std::uint64_t copiedFiles);

struct TotalsUpdateOptions {
    // The lock's settings: this computer's name, the bounded wait, the stop
    // flag of the termination signals, and where the waits and breaks are told.
    ShareLockOptions Lock;
    // How long a refused rename (a reader on a Windows share holds the file
    // open) is tried again.
    std::chrono::milliseconds RenameRetry{5000};
    // How long a totals file that is there but refuses to be read (a share
    // still closing another workstation's handle on it) is read again.
    std::chrono::milliseconds ReadRetry{5000};
};

enum class TotalsUpdateResult {
    Updated,
    NotRegularFile,  // the path names a folder, FIFO, device...: left alone
    LockNotHad,      // another holder kept the lock for the whole wait
    Interrupted,     // the stop flag was set while waiting
    Failed,          // cannot be read, written or replaced
};

struct TotalsUpdate {
    TotalsUpdateResult Result = TotalsUpdateResult::Failed;
    std::string Problem;  // what went wrong, for stderr and the error list
    explicit operator bool() const { return Result == TotalsUpdateResult::Updated; }
};

// The totals file's content; nullopt with error 0 when there is no totals
// file, with the system's error when it is there and cannot be read. A share
// refuses the open for a moment while it still closes the handle of the
// workstation that wrote the file just before (that close returns before the
// server has closed it), so a file that is there is read again within
// options.ReadRetry. Its size is asked of the server, not taken from what
// this client last saw: the file may have grown on another workstation.
std::optional<std::string> ReadTotalsText(const std::string& path,
                                          const TotalsUpdateOptions& options, int& error);

// Adds a run to the totals file under the share lock "<path>.lock" and
// replaces the file atomically (a temporary file in the same folder, then a
// rename), so concurrent runs on several workstations lose no count and a
// crash never leaves the file missing, empty or half-written. Missing folders
// are created. Only a regular file, or no file, is ever touched.
TotalsUpdate UpdateTotalsFile(const std::string& path, std::uint64_t copiedBytes,
                              std::uint64_t copiedFiles, const TotalsUpdateOptions& options = {});

// True when any of the three flag files exists in the folder ("/" at the end
// optional). False for an empty folder setting.
bool AnyFlagFilePresent(const std::string& flagFolder);
void DeleteFlagFiles(const std::string& flagFolder);

enum class FlagCheck { Proceed, Refuse };

// The check at start: with no flag folder, or no flag file in it, proceed.
// With a flag file present: refuse when flagStop is set (nothing is deleted),
// else delete the three flag files and proceed.
FlagCheck CheckFlagFilesAtStart(const std::string& flagFolder, bool flagStop);

enum class RunOutcome { Completed, StoppedByUser, Interrupted };

// At close, with a flag folder set: deletes the three flag files, creates the
// folder with its parents, then writes "hv_ok.flag" for a completed run
// without errors, "hv_error_file.flag" for a completed run with errors and
// "hv_error_user.flag" for a run that did not complete (both only when
// createAll is set). A run that did not complete never gets "hv_ok.flag".
void WriteFlagFiles(const std::string& flagFolder, RunOutcome outcome, bool createAll,
                    size_t errorCount);

}  // namespace halvora
