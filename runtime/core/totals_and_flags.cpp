#include "runtime/core/totals_and_flags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>

#include "common/core/ascii.h"
#include "common/core/path_parts.h"
#include "common/core/read_all.h"
#include "common/core/temporary_name.h"
#include "common/core/text_file.h"
#include "common/core/write_all.h"

namespace halvora {

namespace {
constexpr std::uint64_t kBytesPerMegabyte = 1000000;
constexpr std::int64_t kMaxTotal = std::numeric_limits<std::int64_t>::max();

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

std::int64_t TotalsLineValue(std::string_view line) {
    long long value = 0;
    if (!ParseInt64(Trim(line), value)) return 0;
    return value;
}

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
    const auto until = std::chrono::steady_clock::now() + options.ReadRetry;
    while (true) {
        errno = 0;
        std::optional<std::string> content = ReadFreshly(path);
        if (content) {
            error = 0;
            return content;
        }
        error = errno != 0 ? errno : EIO;
        if (::access(path.c_str(), F_OK) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
            error = 0;
            return std::nullopt;
        }
        bool stop = options.Lock.Stop != nullptr && options.Lock.Stop->load();
        if (stop || std::chrono::steady_clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TotalsUpdate UpdateTotalsFile(const std::string& path, std::uint64_t copiedBytes,
                              std::uint64_t copiedFiles, const TotalsUpdateOptions& options) {
    using Result = TotalsUpdateResult;
    if (path.empty()) return {Result::Failed, "no totals file is set"};
    // A device node or FIFO replaced by a rename would be gone for good.
    if (NamesNonRegularFile(path)) {
        return {Result::NotRegularFile,
                "the totals file " + path + " is not a regular file; it was left alone"};
    }
    CreateFolders(ParentFolder(path));

    // The lock lives in a file of its own: the totals file is replaced by a
    // rename, and a lock on the replaced file would not stop the next reader.
    ShareLock lock;
    switch (lock.Acquire(ShareLock::LockPathFor(path), options.Lock)) {
        case ShareLockResult::Acquired:
            break;
        case ShareLockResult::TimedOut:
            return {Result::LockNotHad, lock.Problem()};
        case ShareLockResult::Stopped:
            return {Result::Interrupted, lock.Problem()};
        case ShareLockResult::Failed:
            return {Result::Failed, lock.Problem()};
    }
    if (NamesNonRegularFile(path)) {
        return {Result::NotRegularFile,
                "the totals file " + path + " is not a regular file; it was left alone"};
    }

    Totals old;
    int readError = 0;
    std::optional<std::string> content = ReadTotalsText(path, options, readError);
    if (content) {
        std::vector<std::string> lines = SplitLines(*content);
        if (lines.size() > 0) old.Megabytes = TotalsLineValue(lines[0]);
        if (lines.size() > 1) old.Files = TotalsLineValue(lines[1]);
    } else if (readError != 0) {
        // Writing the run alone over counts that cannot be read would lose them.
        return {Result::Failed,
                "the totals file " + path + " cannot be read: " + std::strerror(readError)};
    }
    Totals updated = AddRunToTotals(old, copiedBytes, copiedFiles);
    std::string text =
        std::to_string(updated.Megabytes) + "\r\n" + std::to_string(updated.Files) + "\r\n";
    // A run that adds nothing (the daily run with nothing new) to a file that
    // already holds these very bytes leaves it alone: writing them again
    // would cost two flushes to the disk and change nothing.
    if (content && *content == text) return {Result::Updated, {}};

    std::string temporary;
    int fd = CreateTemporaryBeside(path, 0666, temporary);
    if (fd < 0) {
        return {Result::Failed,
                "the totals file " + path + " cannot be written: " + std::strerror(errno)};
    }
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(temporary.c_str());
        return {Result::Failed, "the totals file " + path + " cannot be written"};
    }
    // The rename replaces the old file in one step, so the totals file is never
    // missing; a share that refuses it for a moment gets a bounded retry.
    auto until = std::chrono::steady_clock::now() + options.RenameRetry;
    while (::rename(temporary.c_str(), path.c_str()) != 0) {
        int error = errno;
        bool stop = options.Lock.Stop != nullptr && options.Lock.Stop->load();
        if (error == ENOENT || error == EISDIR || error == ENOTDIR || stop ||
            std::chrono::steady_clock::now() >= until) {
            ::unlink(temporary.c_str());
            return {Result::Failed,
                    "the totals file " + path + " cannot be replaced: " + std::strerror(error)};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    SyncFolderOf(path);
    return {Result::Updated, {}};
}

bool AnyFlagFilePresent(const std::string& flagFolder) {
    if (flagFolder.empty()) return false;
    for (const char* name : {kFlagOk, kFlagErrorUser, kFlagErrorFile}) {
        if (::access(FlagPath(flagFolder, name).c_str(), F_OK) == 0) return true;
    }
    return false;
}

void DeleteFlagFiles(const std::string& flagFolder) {
    if (flagFolder.empty()) return;
    for (const char* name : {kFlagOk, kFlagErrorUser, kFlagErrorFile}) {
        ::unlink(FlagPath(flagFolder, name).c_str());
    }
}

FlagCheck CheckFlagFilesAtStart(const std::string& flagFolder, bool flagStop) {
    if (!AnyFlagFilePresent(flagFolder)) return FlagCheck::Proceed;
    if (flagStop) return FlagCheck::Refuse;
    DeleteFlagFiles(flagFolder);
    return FlagCheck::Proceed;
}

void WriteFlagFiles(const std::string& flagFolder, RunOutcome outcome, bool createAll,
                    size_t errorCount) {
    if (flagFolder.empty()) return;
    DeleteFlagFiles(flagFolder);
    CreateFolders(flagFolder);
    if (outcome == RunOutcome::Completed) {
        if (errorCount == 0) {
            CreateEmptyFile(FlagPath(flagFolder, kFlagOk));
        } else if (createAll) {
            CreateEmptyFile(FlagPath(flagFolder, kFlagErrorFile));
        }
    } else if (createAll) {
        CreateEmptyFile(FlagPath(flagFolder, kFlagErrorUser));
    }
}

}  // namespace halvora
