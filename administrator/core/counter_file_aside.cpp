#include "administrator/core/counter_file_aside.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "administrator/core/counter_mail.h"
#include "common/core/text_file.h"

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

}  // namespace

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
