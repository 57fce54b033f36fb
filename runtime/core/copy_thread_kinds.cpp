// A name that changed kind at the source: a file that became a folder, or a
// folder that became a file. Its backup takes the new kind in the same run,
// as rsync -a does, with or without /SYNC: the old backup is moved aside
// under a temporary name, the new one is written, and the old one goes only
// then. Nothing is replaced that may hold what is not this job's: another
// job's backup, the run's own files, what the job's filter does not select,
// or anything in a destination another job writes into too.

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/core/path_parts.h"
#include "common/core/temporary_name.h"
#include "runtime/core/copy_thread.h"
#include "runtime/core/file_filter.h"

namespace halvora {

std::string TMyThreadCopy::MoveAside(int folderFd, const std::string& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string aside = TemporaryName();
        struct stat st;
        if (destination_->Look(folderFd, aside.c_str(), st) || errno != ENOENT) continue;
        if (!destination_->Rename(folderFd, name.c_str(), aside.c_str())) return {};
        return aside;
    }
    return {};
}

bool TMyThreadCopy::KindMayChange(int folder, const char* name, const struct stat& st,
                                  const std::string& path) {
    if (destinationShared_) return false;
    struct stat self;
    if (!destination_->LookAt(folder, self)) return false;
    const FileId folderId = IdOf(self);
    const TJob& job = run_.CurrentJobRef();
    if (!S_ISDIR(st.st_mode)) {
        return !runFiles_.IsRunFile(folderId, name) &&
               FileSelected(job.FilterKind, job.FilterList, name);
    }
    if (LeftAlone(folderId, name, st) || OtherBackupOnShare(path)) return false;
    // What is mounted inside the backup is not part of it.
    if (st.st_dev != self.st_dev ||
        destination_->MountAt(folder, name) != destination_->MountAt(folder, "")) {
        return false;
    }
    OpenDestinationFolder opened(*destination_, destination_->OpenFolder(folder, name));
    struct stat now;
    // Swapped for another folder between the look and the open.
    if (opened.Handle() < 0 || !destination_->LookAt(opened.Handle(), now) ||
        IdOf(now) != IdOf(st)) {
        return false;
    }
    std::vector<ListedName> entries;
    if (!destination_->ListLooked(opened.Handle(), entries)) return false;
    for (ListedName& entry : entries) {
        if (entry.st.st_mode == 0 &&
            !destination_->Look(opened.Handle(), entry.name.c_str(), entry.st)) {
            return false;
        }
        if (!KindMayChange(opened.Handle(), entry.name.c_str(), entry.st,
                           JoinPath(path, entry.name))) {
            return false;
        }
    }
    return true;
}

void TMyThreadCopy::ReplaceFolderByFile(Walked& walked, const std::string& name,
                                        const struct stat& folder) {
    OtherFolder& dest = *walked.other;
    const std::string source = JoinPath(*walked.path, name);
    const std::string destPath = JoinPath(*dest.path, name);
    std::string aside;
    if (KindMayChange(dest.fd, name.c_str(), folder, destPath)) aside = MoveAside(dest.fd, name);
    if (aside.empty()) {
        RecordError(source, destPath, "ERROR_3");
        return;
    }
    CopyFileAt(walked, name, DestSeen::Absent, nullptr);
    struct stat now;
    if (!destination_->Look(dest.fd, name.c_str(), now) || !S_ISREG(now.st_mode)) {
        // No new copy (an error, or a stop): the old backup gets its name
        // back, unless something else took the name meanwhile.
        if (!destination_->Look(dest.fd, name.c_str(), now) && errno == ENOENT &&
            !destination_->Rename(dest.fd, aside.c_str(), name.c_str())) {
            RecordError(JoinPath(*dest.path, aside), destPath, "ERROR_3");
        }
        return;
    }
    DeviceAndMount place = destinationPlace_;
    destinationPlace_ = DeviceAndMount{dest.device, destination_->MountAt(dest.fd, "")};
    bool deletedAny = false;
    struct stat moved;
    bool deleted =
        destination_->Look(dest.fd, aside.c_str(), moved) &&
        DeleteOrphanFolder(dest.fd, aside.c_str(), moved, JoinPath(*dest.path, aside), deletedAny);
    destinationPlace_ = place;
    if (!deleted && !stopped_) RecordError(JoinPath(*dest.path, aside), "", "ERROR_7");
}

bool TMyThreadCopy::MoveFileAside(OtherFolder& other, const struct stat& st) {
    OtherFolder& parent = *other.parent;
    if (!KindMayChange(parent.fd, other.name.c_str(), st, *other.path)) return false;
    other.aside = MoveAside(parent.fd, other.name);
    return !other.aside.empty();
}

}  // namespace halvora
