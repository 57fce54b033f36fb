// The synchronise phase: what may be deleted from the destination. An entry
// goes only when the source has nothing of its name; one that changed kind
// is replaced by the copy phase (copy_thread_kinds.cpp), which keeps the old
// backup when the new one could not be made. Whatever the walks skip keeps
// its backup, nothing is deleted where the source could not be read
// completely, and a folder that goes takes only what the job's filter
// selects with it.
//
// The destination is walked through the destination seam, so a share
// reached without a mount keeps the same rules as a local disk. Where a
// share's folders have no identity the run can compare with its own, other
// jobs' backups there are recognised by their place on the share.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/core/path_parts.h"
#include "runtime/core/copy_thread.h"
#include "runtime/core/destination_conflicts.h"
#include "runtime/core/file_filter.h"
#include "runtime/core/share_path.h"

namespace halvora {

TMyThreadCopy::SourceHas TMyThreadCopy::SourceEntry(OtherFolder& source, const char* name,
                                                    std::string* spelling) {
    OpenOther(source, false);
    if (source.state == OtherFolder::State::Absent) return SourceHas::Nothing;
    if (source.state != OtherFolder::State::Open) return SourceHas::Unknown;
    const char* found = name;
    if (destinationFolds_) {
        // The backup of `Report.doc` may be spelt `report.doc` there.
        const FoldedNames* names = SourceSpellings(source);
        if (names == nullptr) return SourceHas::Unknown;
        const std::vector<std::string>& like = names->Like(name);
        // Two source names that are one in the backup: it may be either's.
        if (like.size() > 1) return SourceHas::Skipped;
        if (!like.empty()) found = like.front().c_str();
    }
    if (spelling != nullptr) spelling->assign(found);
    // The listing answers for what is still there; whatever would let the
    // backup go (a name it lacks) is looked at itself.
    ListSource(source);
    auto listed = source.kinds.find(found);
    if (listed != source.kinds.end()) {
        if (listed->second == EntryKind::File) return SourceHas::File;
        if (listed->second == EntryKind::Folder) return SourceHas::Folder;
    }
    struct stat st;
    if (::fstatat(source.fd, found, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? SourceHas::Nothing : SourceHas::Unknown;
    }
    if (S_ISDIR(st.st_mode)) return SourceHas::Folder;
    if (S_ISREG(st.st_mode)) return SourceHas::File;
    if (S_ISLNK(st.st_mode) && ::fstatat(source.fd, found, &st, 0) == 0 && S_ISREG(st.st_mode)) {
        return SourceHas::File;
    }
    // A link to a folder, a dangling link, a pipe, a socket or a device.
    return SourceHas::Skipped;
}

bool TMyThreadCopy::MayDeleteIn(const Walked& walked) const {
    const OtherFolder& source = *walked.other;
    return source.state == OtherFolder::State::Open && !source.listingFailed;
}

bool TMyThreadCopy::DestinationLost(int handle, int error) {
    if (destinationLost_) return true;
    if (handle < 0 || !destination_->StoppedAnswering(handle, error)) return false;
    // Every further request would wait for its own time-out and fail as
    // well: one error, and nothing more is asked of the destination.
    destinationLost_ = true;
    const TJob& job = run_.CurrentJobRef();
    std::optional<SharePath> share = ParseSharePath(job.Destination);
    RecordError(job.Destination, share ? share->server : std::string(),
                syncPhase_ ? "ERROR_SHARE_LOST" : "ERROR_SHARE_LOST_COPY");
    return true;
}

void TMyThreadCopy::TellDestinationLost() {
    if (destinationLost_) return;
    destinationLost_ = true;
    const TJob& job = run_.CurrentJobRef();
    std::optional<SharePath> share = ParseSharePath(job.Destination);
    RecordErrorNow(job.Destination, share ? share->server : std::string(), "ERROR_SHARE_LOST_COPY");
}

int TMyThreadCopy::AnsweringHandle(const OtherFolder& dest) {
    for (const OtherFolder* folder = &dest; folder != nullptr; folder = folder->parent) {
        if (folder->fd >= 0) return folder->fd;
    }
    return -1;
}

bool TMyThreadCopy::OtherBackupOnShare(const std::string& path) const {
    if (otherShareDestinations_.empty()) return false;
    std::optional<std::vector<std::string>> place = SharePlaceOf(path);
    return place && std::find(otherShareDestinations_.begin(), otherShareDestinations_.end(),
                              *place) != otherShareDestinations_.end();
}

void TMyThreadCopy::SyncFileAt(Walked& walked, const std::string& name) {
    if (runFiles_.IsRunFile(walked.id, name)) return;
    // A name that is a folder at the source now is the copy phase's to
    // replace: if that failed, the old backup is all there is.
    SourceHas has = SourceEntry(*walked.other, name.c_str());
    if (has != SourceHas::Nothing) return;
    if (!MayDeleteIn(walked)) return;
    // A file or a link: removed as itself, relative to the folder walked.
    std::string dest = JoinPath(*walked.path, name);
    if (destination_->Remove(walked.fd, name.c_str())) {
        NoteWritten(walked.fd, destinationPlace_.Device);
        AddLogEntry("SYNC", dest, "", "0");
    } else if (!DestinationLost(walked.fd, errno)) {
        RecordError(dest, "", "ERROR_7");
    }
}

void TMyThreadCopy::SyncTree(int folder, const std::string& path, OtherFolder& source) {
    struct stat self;
    if (!destination_->LookAt(folder, self)) {
        (void)DestinationLost(folder, errno);
        return;
    }
    std::vector<ListedName> entries;
    const bool complete = destination_->ListLooked(folder, entries);
    if (!complete && DestinationLost(folder, errno)) return;
    openFolders_.push_back(IdOf(self));
    Walked walked{folder, &path, IdOf(self), &source};
    for (ListedName& entry : entries) {
        if (!PassGate() || destinationLost_) break;
        SyncEntry(walked, entry);
    }
    // What was listed was dealt with; the rest of the folder is unknown.
    if (!complete && !stopped_ && !destinationLost_) RecordError(path, *source.path, "ERROR_2");
    openFolders_.pop_back();
}

void TMyThreadCopy::SyncEntry(Walked& walked, ListedName& entry) {
    const std::string& name = entry.name;
    struct stat& st = entry.st;
    // What the listing could not tell is asked of the entry itself.
    if (st.st_mode == 0 && !destination_->Look(walked.fd, name.c_str(), st)) {
        (void)DestinationLost(walked.fd, errno);
        return;  // gone meanwhile, or nothing that can be looked at
    }
    std::string entryPath = JoinPath(*walked.path, name);
    if (S_ISDIR(st.st_mode)) {
        VisitDestinationFolder(walked, name.c_str(), entryPath, st);
        return;
    }
    // Pipes, sockets and devices are never backed up, so never deleted.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return;
    const TJob& job = run_.CurrentJobRef();
    if (!FileSelected(job.FilterKind, job.FilterList, name)) return;
    if (S_ISREG(st.st_mode)) {
        bool readable = destination_->CanRead(walked.fd, name.c_str());
        int error = errno;
        AfterReadabilityTest(entryPath);
        if (!readable) {
            if (!DestinationLost(walked.fd, error)) {
                RecordError(entryPath, JoinPath(*walked.other->path, name), "ERROR_2");
            }
            return;
        }
    }
    // A link is an entry of its own, deleted as a link when the source has
    // nothing of that name.
    SyncFileAt(walked, name);
}

bool TMyThreadCopy::LeftAlone(const FileId& folder, const char* name, const struct stat& st) const {
    // The source root, the run's own files and folders, and other jobs'
    // backups: never entered for deletion, and without an error.
    FileId id = IdOf(st);
    return (sourceRoot_ && id == *sourceRoot_) || runFiles_.IsRunFolder(id) ||
           runFiles_.IsRunFile(folder, name) ||
           std::find(otherDestinations_.begin(), otherDestinations_.end(), id) !=
               otherDestinations_.end();
}

void TMyThreadCopy::VisitDestinationFolder(Walked& walked, const char* name,
                                           const std::string& path, const struct stat& st) {
    FileId id = IdOf(st);
    // A folder already being walked (a bind mount of an ancestor) would loop.
    if (std::find(openFolders_.begin(), openFolders_.end(), id) != openFolders_.end()) return;
    if (LeftAlone(walked.id, name, st) || OtherBackupOnShare(path)) return;
    // Whatever is mounted inside the backup is not part of it.
    if (st.st_dev != destinationPlace_.Device) return;
    if (destinationPlace_.Mount &&
        destination_->MountAt(walked.fd, name) != destinationPlace_.Mount) {
        return;
    }

    std::string spelling;
    SourceHas has = SourceEntry(*walked.other, name, &spelling);
    if (has == SourceHas::Folder) {
        OpenDestinationFolder folder(*destination_, destination_->OpenFolder(walked.fd, name));
        if (folder.Handle() < 0) {
            // A folder that cannot be opened is not walked, as before the
            // seam: nothing listed, nothing deleted.
            (void)DestinationLost(walked.fd, errno);
            return;
        }
        struct stat now;
        // Swapped for another folder between the look and the open.
        if (!destination_->LookAt(folder.Handle(), now) || IdOf(now) != id) return;
        std::string sourcePath = JoinPath(*walked.other->path, spelling);
        OtherFolder child;
        child.parent = walked.other;
        child.name = spelling;
        child.path = &sourcePath;
        child.match = &path;
        SyncTree(folder.Handle(), path, child);
        return;
    }
    // A file that took the folder's name and that the job's filter does not
    // select is never copied, so the copy phase never replaces this folder:
    // the source has no folder of that name any more, and the folder goes
    // with what the filter selects in it.
    const TJob& job = run_.CurrentJobRef();
    if (has == SourceHas::File && !FileSelected(job.FilterKind, job.FilterList, spelling)) {
        has = SourceHas::Nothing;
    }
    if (has != SourceHas::Nothing) return;
    if (!MayDeleteIn(walked)) return;
    bool deletedAny = false;
    bool deleted = DeleteOrphanFolder(walked.fd, name, st, path, deletedAny);
    // A stopped run records nothing more, nor does a lost destination.
    if (stopped_ || destinationLost_) return;
    if (deletedAny) NoteWritten(walked.fd, destinationPlace_.Device);
    if (!deleted) {
        RecordError(*walked.path, "", "ERROR_7");
    } else if (deletedAny) {
        AddLogEntry("SYNC", *walked.path, "", "0");
    }
}

bool TMyThreadCopy::DeleteOrphanFolder(int parent, const char* name, const struct stat& seen,
                                       const std::string& path, bool& deletedAny) {
    // Deletions never leave the destination's file system and mount.
    if (seen.st_dev != destinationPlace_.Device) return false;
    OpenDestinationFolder folder(*destination_, destination_->OpenFolder(parent, name));
    if (folder.Handle() < 0) {
        int error = errno;
        return !DestinationLost(parent, error) && error == ENOENT;
    }
    const int handle = folder.Handle();
    struct stat self;
    if (!destination_->LookAt(handle, self)) {
        (void)DestinationLost(handle, errno);
        return false;
    }
    // Swapped for another folder between the look and the open.
    const FileId id = IdOf(self);
    if (id != IdOf(seen)) return false;
    if (destinationPlace_.Mount && destination_->MountAt(handle, "") != destinationPlace_.Mount) {
        return false;
    }
    // Names are collected first: deleting while reading a folder may make
    // the listing skip or repeat entries.
    std::vector<ListedName> entries;
    bool ok = destination_->ListLooked(handle, entries);
    if (!ok && DestinationLost(handle, errno)) return false;
    const TJob& job = run_.CurrentJobRef();
    for (ListedName& entry : entries) {
        // A large tree takes long: a pause or a stop acts between entries.
        if (!PassGate() || destinationLost_) return false;
        const std::string& child = entry.name;
        struct stat& st = entry.st;
        if (st.st_mode == 0 && !destination_->Look(handle, child.c_str(), st)) {
            int error = errno;
            if (DestinationLost(handle, error)) return false;
            if (error != ENOENT) ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            std::string childPath = JoinPath(path, child);
            if (LeftAlone(id, child.c_str(), st) || OtherBackupOnShare(childPath)) continue;
            if (!DeleteOrphanFolder(handle, child.c_str(), st, childPath, deletedAny)) ok = false;
            continue;
        }
        // The filter decides deletions too: what it does not select stays,
        // and so does the folder that holds it.
        if (runFiles_.IsRunFile(id, child) ||
            !FileSelected(job.FilterKind, job.FilterList, child)) {
            continue;
        }
        if (destination_->Remove(handle, child.c_str())) {
            deletedAny = true;
        } else {
            int error = errno;
            if (DestinationLost(handle, error)) return false;
            if (error != ENOENT) ok = false;
        }
    }
    if (destinationLost_) return false;
    // A folder that still holds what was kept is no failure.
    if (destination_->RemoveFolder(parent, name)) {
        deletedAny = true;
    } else {
        int error = errno;
        if (DestinationLost(parent, error)) return false;
        if (error != ENOTEMPTY && error != EEXIST && error != ENOENT) ok = false;
    }
    return ok;
}

}  // namespace halvora
