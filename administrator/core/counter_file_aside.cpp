#include "administrator/core/counter_file_aside.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "administrator/core/counter_mail.h"
#include "common/core/applied_record.h"
#include "common/core/ascii.h"
#include "common/core/temporary_name.h"
#include "common/core/text_file.h"
#include "common/core/write_all.h"

namespace halvora::admin {

namespace {

// The rename is only as durable as the folder entry that records it.
void SyncFolderOf(const std::string& path) {
    std::string folder = ParentFolder(path);
    if (folder.empty()) folder = ".";
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Renames without ever replacing what lies at `to`. File systems that do not
// know RENAME_NOREPLACE (some network clients) get a plain rename: the name
// was just found free, and the totals lock keeps every other writer out.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    return ::rename(from.c_str(), to.c_str());
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct Counts {
    long long Megabytes = 0;
    long long Files = 0;
};

// The two lines of a totals file; anything that is no whole number counts as
// 0, as the runtime reads them.
Counts CountsOf(const std::string& content) {
    Counts counts;
    std::vector<std::string> lines = SplitLines(content);
    long long value = 0;
    if (lines.size() > 0 && ParseInt64(Trim(lines[0]), value) && value > 0)
        counts.Megabytes = value;
    if (lines.size() > 1 && ParseInt64(Trim(lines[1]), value) && value > 0) counts.Files = value;
    return counts;
}

long long Sum(long long a, long long b) {
    long long sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<long long>::max() : sum;
}

}  // namespace

PutBackResult PutCountsBack(const std::string& counterFile, const std::string& asideCopy,
                            TotalsLock& lock) {
    PutBackResult result;
    std::optional<std::string> aside = ReadWholeFile(asideCopy);
    if (!aside) {
        result.Problem = asideCopy + ": " + std::strerror(errno);
        return result;
    }
    if (!lock.Acquire(counterFile)) {
        result.Outcome = PutBackOutcome::LockNotHad;
        result.Problem = lock.Problem();
        return result;
    }
    // A backup that ended meanwhile started a new file: its counts stay.
    Counts now;
    Totals held;
    struct stat st {};
    if (::lstat(counterFile.c_str(), &st) == 0) {
        std::optional<std::string> content =
            S_ISREG(st.st_mode) ? ReadWholeFile(counterFile) : std::nullopt;
        if (!content) {
            lock.Release();
            result.Problem = counterFile + " cannot be read";
            return result;
        }
        now = CountsOf(*content);
        held = ParseTotals(*content);
    } else if (errno != ENOENT) {
        int error = errno;
        lock.Release();
        result.Problem = counterFile + ": " + std::strerror(error);
        return result;
    }
    Counts back = CountsOf(*aside);
    std::string text = std::to_string(Sum(now.Megabytes, back.Megabytes)) + "\r\n" +
                       std::to_string(Sum(now.Files, back.Files)) + "\r\n";
    // Runs whose figures the file holds stay known as added when it changes.
    if (!SettleAppliedRecord(counterFile, held, ParseTotals(text))) {
        lock.Release();
        result.Problem = "the applied record beside " + counterFile + " cannot be written";
        return result;
    }
    std::string temporary;
    int fd = CreateTemporaryBeside(counterFile, 0666, temporary);
    bool ok = fd >= 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    int error = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), counterFile.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        if (fd >= 0) ::unlink(temporary.c_str());
        lock.Release();
        result.Problem = counterFile + ": " + std::strerror(error);
        return result;
    }
    // The counts are in the counter file now: the copy goes, so that they
    // can never be mailed twice.
    ::unlink(asideCopy.c_str());
    SyncFolderOf(counterFile);
    lock.Release();
    result.Outcome = PutBackOutcome::PutBack;
    return result;
}

AsideResult MoveCounterFileAside(const std::string& counterFile, std::time_t now,
                                 TotalsLock& lock) {
    AsideResult result;
    if (counterFile.empty() || !IsRegularFile(counterFile)) {
        result.Outcome = AsideOutcome::NoFile;
        return result;
    }
    if (!lock.Acquire(counterFile)) {
        result.Outcome = AsideOutcome::LockNotHad;
        result.Problem = lock.Problem();
        return result;
    }
    // Looked at again under the lock: a runtime may have replaced the file
    // while we waited, which is fine, but it must still be there.
    if (!IsRegularFile(counterFile)) {
        lock.Release();
        result.Outcome = AsideOutcome::NoFile;
        return result;
    }
    // Runs whose figures the file holds stay known as added once it is gone:
    // a run cut off before it cleared its kept figures must not add them to
    // the new file as well.
    std::optional<std::string> content = ReadWholeFile(counterFile);
    if (!content || !SettleAppliedRecord(counterFile, ParseTotals(*content), Totals{})) {
        lock.Release();
        result.Outcome = AsideOutcome::Failed;
        result.Problem = "the applied record beside " + counterFile + " cannot be written";
        return result;
    }
    int error = EEXIST;
    // Another copy of the same name can only appear from outside our lock
    // (a hand-made file); a few tries find the next free name.
    for (int attempt = 0; attempt < 5 && error == EEXIST; ++attempt) {
        std::string dated = DatedCopyPath(counterFile, now);
        if (RenameNoReplace(counterFile, dated) == 0) {
            error = 0;
            result.DatedCopy = dated;
        } else {
            error = errno;
        }
    }
    if (error == 0) SyncFolderOf(counterFile);
    lock.Release();
    if (error != 0) {
        result.Outcome = AsideOutcome::Failed;
        result.Problem = std::strerror(error);
        return result;
    }
    result.Outcome = AsideOutcome::Moved;
    return result;
}

}  // namespace halvora::admin
