// The synchronise phase: what may be deleted from the destination. An entry
// goes only when the source has nothing of its name; one that changed kind
// is replaced by the copy phase (copy_thread_kinds.cpp), which keeps the old
// backup when the new one could not be made. Whatever the walks skip keeps
// its backup, nothing is deleted where the source could not be read
// completely, and a folder that goes takes only what the job's filter
// selects with it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/core/path_parts.h"
#include "runtime/core/copy_thread.h"
#include "runtime/core/file_filter.h"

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

void TMyThreadCopy::SyncFileAt(Walked& walked, const std::string& name) {
    if (runFiles_.IsRunFile(walked.id, name)) return;
    // A name that is a folder at the source now is the copy phase's to
    // replace: if that failed, the old backup is all there is.
    SourceHas has = SourceEntry(*walked.other, name.c_str());
    if (has != SourceHas::Nothing) return;
    if (!MayDeleteIn(walked)) return;
    // A file or a link: removed as itself, relative to the folder walked.
    std::string dest = JoinPath(*walked.path, name);
    if (::unlinkat(walked.fd, name.c_str(), 0) == 0) {
        NoteWritten(walked.fd, destinationPlace_.Device);
        AddLogEntry("SYNC", dest, "", "0");
    } else {
        RecordError(dest, "", "ERROR_7");
    }
}

void TMyThreadCopy::SyncTree(int parentFd, const char* name, const std::string& path,
                             OtherFolder& source) {
    OpenedFolder folder = OpenWalked(parentFd, name);
    if (!folder.listing) return;  // nothing listed, nothing deleted
    FolderListing& listing = *folder.listing;
    openFolders_.push_back(*folder.id);
    source.matchFd = listing.Fd();
    Walked walked{listing.Fd(), &path, *folder.id, &source};
    ListedEntry entry;
    while (PassGate() && listing.Next(entry)) SyncEntry(walked, listing, entry);
    if (listing.Error() != 0 && !stopped_) RecordError(path, *source.path, "ERROR_2");
    openFolders_.pop_back();
    source.matchFd = -1;
}

void TMyThreadCopy::SyncEntry(Walked& walked, const FolderListing& listing, ListedEntry& entry) {
    if (entry.kind == EntryKind::Other) return;
    std::string name(entry.name);
    if (entry.kind == EntryKind::Folder) {
        if (listing.Look(entry)) {
            VisitDestinationFolder(walked, name.c_str(), JoinPath(*walked.path, name), entry.st);
        }
        return;
    }
    const TJob& job = run_.CurrentJobRef();
    if (!FileSelected(job.FilterKind, job.FilterList, name)) return;
    if (entry.kind == EntryKind::File) {
        std::string entryPath = JoinPath(*walked.path, name);
        bool readable = ReadableAt(walked.fd, name.c_str(), entryPath, true);
        AfterReadabilityTest(entryPath);
        if (!readable) {
            RecordError(entryPath, JoinPath(*walked.other->path, name), "ERROR_2");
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
    if (LeftAlone(walked.id, name, st)) return;
    // Whatever is mounted inside the backup is not part of it.
    if (st.st_dev != destinationPlace_.Device) return;
    if (destinationPlace_.Mount && MountIdAt(walked.fd, name) != destinationPlace_.Mount) return;

    std::string spelling;
    SourceHas has = SourceEntry(*walked.other, name, &spelling);
    if (has == SourceHas::Folder) {
        std::string sourcePath = JoinPath(*walked.other->path, spelling);
        OtherFolder child;
        child.parent = walked.other;
        child.name = spelling;
        child.path = &sourcePath;
        child.match = &path;
        SyncTree(walked.fd, name, path, child);
        return;
    }
    if (has != SourceHas::Nothing) return;
    if (!MayDeleteIn(walked)) return;
    bool deletedAny = false;
    bool deleted = DeleteOrphanFolder(walked.fd, name, st, deletedAny);
    // A stopped run records nothing more.
    if (stopped_) return;
    if (deletedAny) NoteWritten(walked.fd, destinationPlace_.Device);
    if (!deleted) {
        RecordError(*walked.path, "", "ERROR_7");
    } else if (deletedAny) {
        AddLogEntry("SYNC", *walked.path, "", "0");
    }
}

bool TMyThreadCopy::DeleteOrphanFolder(int parentFd, const char* name, const struct stat& seen,
                                       bool& deletedAny) {
    // Deletions never leave the destination's file system and mount.
    if (seen.st_dev != destinationPlace_.Device) return false;
    OpenedFolder folder = OpenWalked(parentFd, name);
    if (!folder.listing) return folder.error == ENOENT;
    // Swapped for another folder between the look and the open.
    if (*folder.id != IdOf(seen)) return false;
    FolderListing& listing = *folder.listing;
    const int fd = listing.Fd();
    if (destinationPlace_.Mount && MountIdAt(fd, "") != destinationPlace_.Mount) return false;
    // Names are collected first: deleting while reading a folder may make
    // the listing skip or repeat entries.
    std::vector<std::string> names;
    ListedEntry entry;
    while (listing.Next(entry)) names.emplace_back(entry.name);
    bool ok = listing.Error() == 0;
    const TJob& job = run_.CurrentJobRef();
    for (const std::string& child : names) {
        // A large tree takes long: a pause or a stop acts between entries.
        if (!PassGate()) return false;
        struct stat st;
        if (::fstatat(fd, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (LeftAlone(*folder.id, child.c_str(), st)) continue;
            if (!DeleteOrphanFolder(fd, child.c_str(), st, deletedAny)) ok = false;
            continue;
        }
        // The filter decides deletions too: what it does not select stays,
        // and so does the folder that holds it.
        if (runFiles_.IsRunFile(*folder.id, child) ||
            !FileSelected(job.FilterKind, job.FilterList, child)) {
            continue;
        }
        if (::unlinkat(fd, child.c_str(), 0) == 0) {
            deletedAny = true;
        } else if (errno != ENOENT) {
            ok = false;
        }
    }
    folder.listing.reset();
    // A folder that still holds what was kept is no failure.
    if (::unlinkat(parentFd, name, AT_REMOVEDIR) == 0) {
        deletedAny = true;
    } else if (errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT) {
        ok = false;
    }
    return ok;
}

}  // namespace halvora
