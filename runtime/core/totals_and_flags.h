#pragma once
// The totals file (two lines: megabytes and files copied by all runs so far)
// and the status flag files left for the administrator.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/core/share_lock.h"
#include "common/core/totals.h"

namespace halvora {

class ShareFiles;

inline constexpr const char* kFlagOk = "hv_ok.flag";
inline constexpr const char* kFlagErrorUser = "hv_error_user.flag";
inline constexpr const char* kFlagErrorFile = "hv_error_file.flag";

// Adds a run to the totals read from the file. Megabytes: the whole sum of
// the old value (when above 0) and the run's bytes / 1,000,000, rounded half
// to even; exact integer arithmetic. Files: the old value (when above 0) plus
// the run's files.
Totals AddRunToTotals(const Totals& old, std::uint64_t copiedBytes, std::uint64_t copiedFiles);

// The steps of an update after which a kill must lose and double nothing.
enum class TotalsStep {
    PendingKept,     // the run's own figures are kept on this computer
    LockTaken,       // the totals lock is held
    RecordWritten,   // the applied record names the figures being added
    TotalsReplaced,  // the totals file holds them
    PendingCleared,  // this computer no longer keeps them
};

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
    // The folder where this computer keeps figures not yet added
    // (PendingCounts). Empty: none are kept, and a run whose update fails is
    // not counted.
    std::string PendingFolder;
    // Called after each step; tests end the process there.
    std::function<void(TotalsStep)> AfterStep;
    // The most ids of added figures the applied record remembers.
    size_t AppliedLimit = 4096;
};

enum class TotalsUpdateResult {
    Updated,
    NotRegularFile,  // the path names a folder, FIFO, device...: left alone
    LockNotHad,      // another holder kept the lock for the whole wait
    LockRefused,     // the lock folder cannot be made there
    Interrupted,     // the stop flag was set while waiting
    CannotRead,      // the totals file or its applied record cannot be read
    CannotWrite,     // the new totals file or record cannot be written
    CannotReplace,   // the new totals file cannot take the old one's place
    LockLost,        // the lock was broken as stale before the replace
};

struct TotalsUpdate {
    TotalsUpdateResult Result = TotalsUpdateResult::CannotWrite;
    std::string Problem;  // what went wrong, for stderr and the error list
    // The run's figures wait on this computer for a later run (only when
    // the update failed).
    bool KeptPending = false;
    // Figures of earlier runs of this computer added by this update.
    size_t EarlierAdded = 0;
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
//
// Where the rename may be made in two steps (the old file deleted, then the
// new one renamed: through a share client, or a mount of a share), a totals
// file or applied record that a run killed in between left only in its
// temporary file is put back first.
//
// A share path (\\server\share\..., smb://...) is reached through the client
// given as options.Lock.Files (a ShareFiles), lock and all, by the same rules;
// a path of the kernel's file system only without one.
//
// With a pending folder, the run's figures are kept there first, and the
// update adds them together with every figure kept there earlier for this
// totals file, each exactly once (the applied record beside the totals file
// says which are in), then clears them. A failed update leaves them kept.
TotalsUpdate UpdateTotalsFile(const std::string& path, std::uint64_t copiedBytes,
                              std::uint64_t copiedFiles, const TotalsUpdateOptions& options = {});

// The flag files live in a folder of the kernel's file system or, given the
// run's client of the share, on a share path; a share path without a client
// is left alone (never read as a local folder of that odd name).

// True when any of the three flag files exists in the folder ("/" at the end
// optional). False for an empty folder setting.
bool AnyFlagFilePresent(const std::string& flagFolder, ShareFiles* share = nullptr);
void DeleteFlagFiles(const std::string& flagFolder, ShareFiles* share = nullptr);

enum class FlagCheck { Proceed, Refuse };

// The check at start: with no flag folder, or no flag file in it, proceed.
// With a flag file present: refuse when flagStop is set (nothing is deleted),
// else delete the three flag files and proceed.
FlagCheck CheckFlagFilesAtStart(const std::string& flagFolder, bool flagStop,
                                ShareFiles* share = nullptr);

enum class RunOutcome { Completed, StoppedByUser, Interrupted };

// At close, with a flag folder set: deletes the three flag files, creates the
// folder with its parents, then writes "hv_ok.flag" for a completed run
// without errors, "hv_error_file.flag" for a completed run with errors and
// "hv_error_user.flag" for a run that did not complete (both only when
// createAll is set). A run that did not complete never gets "hv_ok.flag".
void WriteFlagFiles(const std::string& flagFolder, RunOutcome outcome, bool createAll,
                    size_t errorCount, ShareFiles* share = nullptr);

}  // namespace halvora
