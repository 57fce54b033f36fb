#include "runtime/core/totals_and_flags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>

#include "common/core/applied_record.h"
#include "common/core/ascii.h"
#include "common/core/path_parts.h"
#include "common/core/read_all.h"
#include "common/core/temporary_name.h"
#include "common/core/text_file.h"
#include "common/core/write_all.h"
#include "runtime/core/client_file_system.h"
#include "runtime/core/pending_counts.h"
#include "runtime/core/share_files.h"
#include "runtime/core/share_path.h"

namespace halvora {

namespace {
constexpr std::uint64_t kBytesPerMegabyte = 1000000;
constexpr std::int64_t kMaxTotal = std::numeric_limits<std::int64_t>::max();
// The totals file and its applied record are read whole through a share
// client only up to this size: far above what they hold (two numbers; a few
// thousand ids), far below what could exhaust the memory.
constexpr size_t kLongestTotalsFile = 16 * 1024 * 1024;

std::int64_t SaturatingAdd(std::int64_t a, std::uint64_t b) {
    if (b > static_cast<std::uint64_t>(kMaxTotal - a)) return kMaxTotal;
    return a + static_cast<std::int64_t>(b);
}

std::string FlagPath(const std::string& folder, const char* name) { return JoinPath(folder, name); }

void SyncFolderOf(const std::string& path) {
    std::string folder = ParentFolder(path);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The whole content of a regular file, read through a fresh look at its size.
// An SMB client over FUSE keeps a file's size for a moment after it last saw
// it: when another workstation has since replaced the file with a longer
// one, a plain read stops at the old size and loses the end of the new
// content (a count cut to its first digits). AT_STATX_FORCE_SYNC makes the
// client ask the server before the read.
std::optional<std::string> ReadFreshly(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct statx fresh {};
    struct stat st {};
    bool regular =
        ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_TYPE | STATX_SIZE, &fresh) == 0
            ? S_ISREG(fresh.stx_mode)
            : ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::string content;
    bool ok = regular && ReadAll(fd, content);
    int error = regular ? errno : EINVAL;
    ::close(fd);
    if (!ok) {
        errno = error;
        return std::nullopt;
    }
    return content;
}

bool CreateEmptyFile(const std::string& path) {
    // Non-blocking: a FIFO put in the place of a flag never holds the close up.
    int fd =
        ::open(path.c_str(),
               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) return false;
    return ::close(fd) == 0;
}
}  // namespace

Totals AddRunToTotals(const Totals& old, std::uint64_t copiedBytes, std::uint64_t copiedFiles) {
    Totals result;
    std::int64_t base = old.Megabytes > 0 ? old.Megabytes : 0;
    std::int64_t whole = SaturatingAdd(base, copiedBytes / kBytesPerMegabyte);
    std::uint64_t rest = copiedBytes % kBytesPerMegabyte;
    // Round the whole sum, not the run alone: an exact half goes to the even
    // neighbour, which depends on the old value.
    bool roundUp =
        rest > kBytesPerMegabyte / 2 || (rest == kBytesPerMegabyte / 2 && whole % 2 != 0);
    result.Megabytes = roundUp ? SaturatingAdd(whole, 1) : whole;
    result.Files = SaturatingAdd(old.Files > 0 ? old.Files : 0, copiedFiles);
    return result;
}

std::optional<std::string> ReadTotalsText(const std::string& path,
                                          const TotalsUpdateOptions& options, int& error) {
    share_lock_files::Files* share = options.Lock.Files;
    const auto until = std::chrono::steady_clock::now() + options.ReadRetry;
    while (true) {
        errno = 0;
        std::optional<std::string> content =
            share ? share->ReadBounded(path, kLongestTotalsFile) : ReadFreshly(path);
        if (content) {
            error = 0;
            return content;
        }
        error = errno != 0 ? errno : EIO;
        bool missing = share ? share->Look(path).Kind == share_lock_files::EntryKind::Missing
                             : ::access(path.c_str(), F_OK) != 0;
        if (missing && (errno == ENOENT || errno == ENOTDIR)) {
            error = 0;
            return std::nullopt;
        }
        bool stop = options.Lock.Stop != nullptr && options.Lock.Stop->load();
        if (stop || std::chrono::steady_clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

namespace {

enum class Written { Done, CannotWrite, CannotReplace };

// Renames `from` over `to`; a share that refuses the rename for a moment (a
// reader on a Windows share holds the file open) gets a bounded retry. 0 or
// the errno of the last refusal.
int RenameRetried(share_lock_files::Files& files, const std::string& from, const std::string& to,
                  const TotalsUpdateOptions& options) {
    const auto until = std::chrono::steady_clock::now() + options.RenameRetry;
    int error = 0;
    while ((error = files.Rename(from, to)) != 0) {
        bool stop = options.Lock.Stop != nullptr && options.Lock.Stop->load();
        if (error == ENOENT || error == EISDIR || error == ENOTDIR || stop ||
            std::chrono::steady_clock::now() >= until) {
            return error;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

// Replaces a file of the totals folder: a temporary file beside it, flushed,
// then renamed over it (in one step on a local disk; a mount of a share may
// make it two, as the share client does).
Written ReplaceBeside(const std::string& path, const std::string& text,
                      const TotalsUpdateOptions& options, int& error) {
    std::string temporary;
    int fd = CreateTemporaryBeside(path, 0666, temporary);
    if (fd < 0) {
        error = errno;
        return Written::CannotWrite;
    }
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        if (error == 0) error = EIO;
        return Written::CannotWrite;
    }
    error = RenameRetried(share_lock_files::Kernel(), temporary, path, options);
    if (error != 0) {
        ::unlink(temporary.c_str());
        return Written::CannotReplace;
    }
    return Written::Done;
}

// The same through a client of the share: the new file is complete once
// the server has accepted its close, and the rename is the server's.
Written ReplaceOnShare(share_lock_files::Files& share, const std::string& path,
                       const std::string& text, const TotalsUpdateOptions& options, int& error) {
    PathParts parts = SplitPath(path);
    std::string temporary;
    error = EEXIST;
    for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
        temporary = JoinPath(parts.Folder, TemporaryNameFor(parts.Name));
        error = share.CreateFileWith(temporary, text);
    }
    if (error != 0) {
        // A file made and not written whole is ours to remove.
        if (error != EEXIST) (void)share.RemoveFile(temporary);
        return Written::CannotWrite;
    }
    error = RenameRetried(share, temporary, path, options);
    if (error != 0) {
        (void)share.RemoveFile(temporary);
        return Written::CannotReplace;
    }
    return Written::Done;
}

Written Replace(const std::string& path, const std::string& text,
                const TotalsUpdateOptions& options, int& error) {
    if (options.Lock.Files != nullptr) {
        return ReplaceOnShare(*options.Lock.Files, path, text, options, error);
    }
    return ReplaceBeside(path, text, options, error);
}

// Something there that is no regular file (a folder, FIFO, device).
bool NamesNonRegular(const std::string& path, const TotalsUpdateOptions& options) {
    if (options.Lock.Files == nullptr) return NamesNonRegularFile(path);
    share_lock_files::EntryKind kind = options.Lock.Files->Look(path).Kind;
    return kind == share_lock_files::EntryKind::Folder ||
           kind == share_lock_files::EntryKind::Other;
}

// An empty record when there is none (`missing` tells that), read the way
// the totals file is: through a mount, too, with the size the server gives
// it now.
std::optional<AppliedRecord> ReadRecord(const std::string& path, const TotalsUpdateOptions& options,
                                        bool* missing = nullptr) {
    if (missing != nullptr) *missing = false;
    int error = 0;
    TotalsUpdateOptions once = options;
    once.ReadRetry = std::chrono::milliseconds(0);
    std::optional<std::string> content = ReadTotalsText(path, once, error);
    if (!content && error != 0) {
        errno = error;
        return std::nullopt;
    }
    if (missing != nullptr) *missing = !content;
    return content ? ParseAppliedRecord(*content) : AppliedRecord{};
}

// Whether a replace of a file of the totals folder may have been made in
// two steps: the old file deleted, then the new one renamed. Samba's client
// replaces a name so, and so does smbnetfs, a mount made of that client;
// the kernel's SMB client deletes and renames again when the server refuses
// a rename over a file. On a local disk the rename is one step, and a file
// found missing there was taken away on purpose.
bool ReplaceMayTakeTwoSteps(const std::string& where, const TotalsUpdateOptions& options) {
    return options.Lock.Files != nullptr || IsOnClientFileSystem(SplitPath(where).Folder);
}

// The files of the totals folder: the share client's, or the kernel's.
share_lock_files::Files& FilesOf(const TotalsUpdateOptions& options) {
    return options.Lock.Files != nullptr ? *options.Lock.Files : share_lock_files::Kernel();
}

// A run killed between the two steps of a replace left the totals only in
// its temporary file. The applied record, written before the replace, names
// what the file held after that update: the temporary file holding exactly
// that goes back in place (under the lock), instead of counting from
// nothing. Nullopt when there is none to put back, or with `error` set when
// there is one and it cannot be put back: counting from nothing then would
// write the run alone over the counts.
std::optional<std::string> PutBackReplaced(share_lock_files::Files& share, const std::string& where,
                                           const TotalsUpdateOptions& options, int& error,
                                           std::string& temporary) {
    error = 0;
    std::optional<AppliedRecord> record = ReadRecord(AppliedRecordPathFor(where), options);
    if (!record || record->After == Totals{}) return std::nullopt;
    const std::string text = FormatTotals(record->After);
    const PathParts parts = SplitPath(where);
    for (const std::string& name : share.Names(parts.Folder)) {
        if (!IsTemporaryNameFor(name, parts.Name)) continue;
        temporary = JoinPath(parts.Folder, name);
        std::optional<std::string> held = share.ReadBounded(temporary, kLongestTotalsFile);
        if (!held || *held != text) continue;
        error = RenameRetried(share, temporary, where, options);
        if (error != 0) return std::nullopt;
        if (options.Lock.Report) {
            options.Lock.Report("the totals file " + where +
                                " was missing after a run that ended while replacing it; put "
                                "back from " +
                                temporary);
        }
        return text;
    }
    return std::nullopt;
}

void After(const TotalsUpdateOptions& options, TotalsStep step) {
    if (options.AfterStep) options.AfterStep(step);
}

// The applied record is replaced the same way, before the totals file: a run
// killed between the two steps left it only in its temporary file, beside a
// totals file that still holds what the old record was written for. Counted
// from no record, every figure this computer keeps would be added again, the
// ones the totals file already holds too. Each temporary file of the record
// holds a record written under the lock, whose ids were in the totals file
// when it was written (or are its last ones, and count only while the file
// holds what it names): so every id any of them shows as added for the
// totals file as it is now stays added. That record goes back in place and
// the temporary files go. Nullopt when there is none to put back, or with
// `failed` set when it cannot be put back.
std::optional<AppliedRecord> PutBackRecord(share_lock_files::Files& share,
                                           const std::string& recordPath, const Totals& current,
                                           const TotalsUpdateOptions& options, bool& failed) {
    failed = false;
    const PathParts parts = SplitPath(recordPath);
    std::vector<std::string> temporaries;
    AppliedRecord merged;
    merged.After = current;
    std::set<std::string> seen;
    for (const std::string& name : share.Names(parts.Folder)) {
        if (!IsTemporaryNameFor(name, parts.Name)) continue;
        const std::string temporary = JoinPath(parts.Folder, name);
        std::optional<std::string> held = share.ReadBounded(temporary, kLongestTotalsFile);
        if (!held) {
            // What it holds cannot be told: counting without it could add twice.
            failed = true;
            return std::nullopt;
        }
        temporaries.push_back(temporary);
        const AppliedRecord found = ParseAppliedRecord(*held);
        for (const std::string& id : found.AddedTo(current)) {
            if (seen.insert(id).second) merged.Base.push_back(id);
        }
    }
    if (temporaries.empty()) return std::nullopt;
    int error = 0;
    if (Replace(recordPath, FormatAppliedRecord(merged), options, error) != Written::Done) {
        failed = true;
        return std::nullopt;
    }
    for (const std::string& temporary : temporaries) (void)share.RemoveFile(temporary);
    if (options.Lock.Report) {
        options.Lock.Report("the applied record " + recordPath +
                            " was missing after a run that ended while replacing it; put back "
                            "from " +
                            std::to_string(temporaries.size()) + " temporary file(s)");
    }
    return merged;
}

// A run that copied nothing, where this computer keeps no figure of an
// earlier run for the file either, would leave a file of two clean lines
// as it is: one read tells it, without the lock. Every workstation's run
// with nothing new then neither waits for another's lock nor costs the
// share the requests of taking one. Whatever else (no file yet, a file to
// be written in its clean form, figures to add) is done under the lock.
// The file is only ever replaced whole, so a read without the lock sees one
// version or none.
bool AlreadyComplete(const std::string& path, const std::string& where, std::uint64_t copiedBytes,
                     std::uint64_t copiedFiles, std::optional<PendingCounts>& store,
                     const TotalsUpdateOptions& options) {
    if (copiedBytes != 0 || copiedFiles != 0) return false;
    std::vector<PendingCount> pending;
    if (store && (!store->For(path, pending) || !pending.empty())) return false;
    // A file that cannot be read now is waited for under the lock.
    TotalsUpdateOptions once = options;
    once.ReadRetry = {};
    int readError = 0;
    std::optional<std::string> content = ReadTotalsText(where, once, readError);
    return content && *content == FormatTotals(AddRunToTotals(ParseTotals(*content), 0, 0));
}

}  // namespace

TotalsUpdate UpdateTotalsFile(const std::string& path, std::uint64_t copiedBytes,
                              std::uint64_t copiedFiles, const TotalsUpdateOptions& options) {
    using Result = TotalsUpdateResult;
    if (path.empty()) return {Result::CannotWrite, "no totals file is set"};

    // The run's figures are kept on this computer before anything on the
    // share is tried, so neither a failure there nor a kill can lose them.
    std::optional<PendingCounts> store;
    std::string ownId;
    std::string storeProblem;
    if (!options.PendingFolder.empty()) store.emplace(options.PendingFolder);
    if (store && (copiedBytes != 0 || copiedFiles != 0)) {
        ownId = store->NewId();
        if (store->Add({ownId, copiedBytes, copiedFiles, path})) {
            After(options, TotalsStep::PendingKept);
        } else {
            storeProblem = store->Problem();
            ownId.clear();
        }
    }
    const bool ownKept = !ownId.empty();
    // Not kept: added directly, and lost if the update fails.
    const std::uint64_t directBytes = ownKept ? 0 : copiedBytes;
    const std::uint64_t directFiles = ownKept ? 0 : copiedFiles;
    auto fail = [&](Result result, std::string problem) {
        TotalsUpdate update{result, std::move(problem)};
        update.KeptPending = ownKept;
        if (!storeProblem.empty()) update.Problem += "; " + storeProblem;
        return update;
    };

    // A share path is reached only through the client the caller gives, and
    // in the one spelling whose names the lock joins with '/'. The pending
    // figures stay keyed by the path as the settings name it.
    std::string where = path;
    if (LooksLikeSharePath(path)) {
        std::optional<std::string> normalized = ShareFiles::Normalized(path);
        if (!normalized || options.Lock.Files == nullptr) {
            return fail(Result::CannotWrite,
                        "the totals file " + path +
                            (normalized ? " is on a share, and no client of it was given"
                                        : " is no valid share path (\\\\server\\share\\file)"));
        }
        where = *normalized;
    } else if (options.Lock.Files != nullptr) {
        return fail(Result::CannotWrite,
                    "the totals file " + path + " is no share path, but a share client was given");
    }

    // A device node or FIFO replaced by a rename would be gone for good.
    const std::string notRegular =
        "the totals file " + path + " is not a regular file; it was left alone";
    if (NamesNonRegular(where, options)) return fail(Result::NotRegularFile, notRegular);
    if (AlreadyComplete(path, where, copiedBytes, copiedFiles, store, options)) {
        return {Result::Updated, {}};
    }
    if (options.Lock.Files != nullptr) {
        (void)options.Lock.Files->MakeFolders(SplitPath(where).Folder);
    } else {
        CreateFolders(ParentFolder(where));
    }

    // The lock lives in a folder of its own: the totals file is replaced by a
    // rename, and a lock on the replaced file would not stop the next reader.
    ShareLock lock;
    switch (lock.Acquire(ShareLock::LockPathFor(where), options.Lock)) {
        case ShareLockResult::Acquired:
            break;
        case ShareLockResult::TimedOut:
            return fail(Result::LockNotHad, lock.Problem());
        case ShareLockResult::Stopped:
            return fail(Result::Interrupted, lock.Problem());
        case ShareLockResult::Failed:
            return fail(Result::LockRefused, lock.Problem());
    }
    After(options, TotalsStep::LockTaken);
    if (NamesNonRegular(where, options)) return fail(Result::NotRegularFile, notRegular);

    int readError = 0;
    std::optional<std::string> content = ReadTotalsText(where, options, readError);
    if (!content && readError != 0) {
        // Writing the run alone over counts that cannot be read would lose them.
        return fail(Result::CannotRead,
                    "the totals file " + path + " cannot be read: " + std::strerror(readError));
    }
    const bool twoStepReplace = ReplaceMayTakeTwoSteps(where, options);
    if (!content && twoStepReplace) {
        int error = 0;
        std::string temporary;
        content = PutBackReplaced(FilesOf(options), where, options, error, temporary);
        if (error != 0) {
            return fail(Result::CannotReplace, "the totals file " + path +
                                                   " is missing and cannot be put back from " +
                                                   temporary + ": " + std::strerror(error));
        }
    }
    const Totals old = content ? ParseTotals(*content) : Totals{};

    // The figures this computer keeps for this file, less those that the
    // applied record shows are in already (a run killed before it cleared them).
    const std::string recordPath = AppliedRecordPathFor(where);
    std::vector<PendingCount> pending;
    AppliedRecord record;
    std::set<std::string> alreadyAdded;
    if (store) {
        if (NamesNonRegular(recordPath, options)) {
            return fail(Result::CannotRead,
                        "the applied record " + recordPath + " is not a regular file");
        }
        bool missing = false;
        std::optional<AppliedRecord> read = ReadRecord(recordPath, options, &missing);
        if (!read) {
            return fail(Result::CannotRead, "the applied record " + recordPath +
                                                " cannot be read: " + std::strerror(errno));
        }
        record = *read;
        if (missing && twoStepReplace) {
            if (!lock.StillHeld()) {
                return fail(Result::LockLost, "the lock " + ShareLock::LockPathFor(where) +
                                                  " was broken by another run; the applied "
                                                  "record was not put back");
            }
            bool failed = false;
            std::optional<AppliedRecord> putBack =
                PutBackRecord(FilesOf(options), recordPath, old, options, failed);
            if (failed) {
                return fail(Result::CannotRead, "the applied record " + recordPath +
                                                    " is missing and cannot be put back from "
                                                    "its temporary files");
            }
            if (putBack) record = *putBack;
        }
        alreadyAdded = record.AddedTo(old);
        if (!store->For(path, pending)) return fail(Result::CannotRead, store->Problem());
    }
    Totals updated = AddRunToTotals(old, directBytes, directFiles);
    std::vector<std::string> added;
    std::set<std::string> cleared;
    std::set<std::string> stillKept;
    for (const PendingCount& p : pending) {
        stillKept.insert(p.Id);
        cleared.insert(p.Id);
        if (alreadyAdded.count(p.Id)) continue;
        updated = AddRunToTotals(updated, p.Bytes, p.Files);
        added.push_back(p.Id);
    }

    // The record first: a kill before the totals file is replaced leaves a
    // record whose last ids do not count, as the file does not hold them.
    if (!added.empty()) {
        if (!lock.StillHeld()) {
            return fail(Result::LockLost, "the lock " + ShareLock::LockPathFor(where) +
                                              " was broken by another run; the totals file "
                                              "was not replaced");
        }
        AppliedRecord next = NextAppliedRecord(record, old, store->Owner(), stillKept, added,
                                               updated, options.AppliedLimit);
        int error = 0;
        if (Replace(recordPath, FormatAppliedRecord(next), options, error) != Written::Done) {
            return fail(Result::CannotWrite, "the applied record " + recordPath +
                                                 " cannot be written: " + std::strerror(error));
        }
        After(options, TotalsStep::RecordWritten);
    }

    // A run that adds nothing (the daily run with nothing new) to a file that
    // already holds these very bytes leaves it alone: writing them again
    // would cost two flushes to the disk and change nothing.
    std::string text = FormatTotals(updated);
    if (!content || *content != text) {
        if (!lock.StillHeld()) {
            return fail(Result::LockLost, "the lock " + ShareLock::LockPathFor(where) +
                                              " was broken by another run; the totals file "
                                              "was not replaced");
        }
        int error = 0;
        switch (Replace(where, text, options, error)) {
            case Written::Done:
                break;
            case Written::CannotWrite:
                return fail(Result::CannotWrite, "the totals file " + path +
                                                     " cannot be written: " + std::strerror(error));
            case Written::CannotReplace:
                return fail(
                    Result::CannotReplace,
                    "the totals file " + path + " cannot be replaced: " + std::strerror(error));
        }
        if (options.Lock.Files == nullptr) SyncFolderOf(where);
        After(options, TotalsStep::TotalsReplaced);
    }

    TotalsUpdate update{Result::Updated, {}};
    update.EarlierAdded = added.size() - (ownKept && !alreadyAdded.count(ownId) ? 1 : 0);
    if (store && !store->Remove(cleared)) {
        // In the file and named by the record: the next run clears them.
        update.Problem = store->Problem();
    } else if (store && !cleared.empty()) {
        After(options, TotalsStep::PendingCleared);
    }
    return update;
}

namespace {

// The flag file's path on a share, in the spelling the share client takes;
// empty for a malformed share path.
std::string ShareFlagPath(const std::string& folder, const char* name) {
    std::optional<std::string> normalized = ShareFiles::Normalized(folder);
    return normalized ? JoinPath(*normalized, name) : std::string();
}

}  // namespace

bool AnyFlagFilePresent(const std::string& flagFolder, ShareFiles* share) {
    if (flagFolder.empty()) return false;
    const bool onShare = LooksLikeSharePath(flagFolder);
    if (onShare && share == nullptr) return false;
    for (const char* name : {kFlagOk, kFlagErrorUser, kFlagErrorFile}) {
        if (onShare) {
            std::string flag = ShareFlagPath(flagFolder, name);
            if (!flag.empty() && share->Exists(flag)) return true;
        } else if (::access(FlagPath(flagFolder, name).c_str(), F_OK) == 0) {
            return true;
        }
    }
    return false;
}

void DeleteFlagFiles(const std::string& flagFolder, ShareFiles* share) {
    if (flagFolder.empty()) return;
    const bool onShare = LooksLikeSharePath(flagFolder);
    if (onShare && share == nullptr) return;
    for (const char* name : {kFlagOk, kFlagErrorUser, kFlagErrorFile}) {
        if (onShare) {
            std::string flag = ShareFlagPath(flagFolder, name);
            if (!flag.empty()) (void)share->RemoveFile(flag);
        } else {
            ::unlink(FlagPath(flagFolder, name).c_str());
        }
    }
}

FlagCheck CheckFlagFilesAtStart(const std::string& flagFolder, bool flagStop, ShareFiles* share) {
    if (!AnyFlagFilePresent(flagFolder, share)) return FlagCheck::Proceed;
    if (flagStop) return FlagCheck::Refuse;
    DeleteFlagFiles(flagFolder, share);
    return FlagCheck::Proceed;
}

void WriteFlagFiles(const std::string& flagFolder, RunOutcome outcome, bool createAll,
                    size_t errorCount, ShareFiles* share) {
    if (flagFolder.empty()) return;
    const bool onShare = LooksLikeSharePath(flagFolder);
    if (onShare && (share == nullptr || !ShareFiles::Normalized(flagFolder))) return;
    DeleteFlagFiles(flagFolder, share);
    const char* flag = nullptr;
    if (outcome == RunOutcome::Completed) {
        if (errorCount == 0) {
            flag = kFlagOk;
        } else if (createAll) {
            flag = kFlagErrorFile;
        }
    } else if (createAll) {
        flag = kFlagErrorUser;
    }
    if (onShare) {
        (void)share->MakeFolders(*ShareFiles::Normalized(flagFolder));
        if (flag != nullptr) share->CreateEmpty(ShareFlagPath(flagFolder, flag));
        return;
    }
    CreateFolders(flagFolder);
    if (flag != nullptr) CreateEmptyFile(FlagPath(flagFolder, flag));
}

}  // namespace halvora
