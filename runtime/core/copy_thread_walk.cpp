// The tree walks of the copy thread, one per phase: measuring the source,
// copying it, and (copy_thread_sync.cpp) synchronising the destination.
// Below a root every folder is opened relative to its open parent, as
// itself and never through a link.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/core/path_parts.h"
#include "runtime/core/copy_thread.h"
#include "runtime/core/file_filter.h"

namespace halvora {

namespace {
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
}  // namespace

DIR* TMyThreadCopy::StartListing(int fd) { return ::fdopendir(fd); }

void TMyThreadCopy::WalkFolder(const std::string& Folder, const std::string& OtherFolder,
                               bool Browse) {
    openFolders_.clear();
    struct OtherFolder other;
    other.path = &OtherFolder;
    other.match = &Folder;
    if (syncPhase_ && !Browse) {
        // The destination, through the seam: a share path has no descriptor.
        bool created = false;
        int root = destination_->OpenRoot(Folder, false, 0700, created);
        if (root < 0) {
            (void)ReportDestinationFault(Folder);
            return;
        }
        SyncTree(root, Folder, other);
        destination_->CloseFolder(root);
        openFolders_.clear();
        return;
    }
    int rootFd = -1;
    if (!syncPhase_ && sourceRootFd_ >= 0 && Folder == run_.CurrentJobRef().Source) {
        rootFd = ::openat(sourceRootFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        rootFd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (rootFd < 0) return;
    if (Browse) {
        MeasureTree(rootFd, ".", Folder);
    } else {
        CopyTree(rootFd, ".", Folder, other);
    }
    ::close(rootFd);
    openFolders_.clear();
}

TMyThreadCopy::OpenedFolder TMyThreadCopy::OpenWalked(int parentFd, const char* name) {
    OpenedFolder opened;
    int fd = ::openat(parentFd, name, kFolderFlags);
    if (fd < 0 || ::fstat(fd, &opened.self) != 0) {
        opened.error = errno;
        if (fd >= 0) ::close(fd);
        return opened;
    }
    opened.id = IdOf(opened.self);
    DIR* dir = StartListing(fd);
    if (dir == nullptr) {
        // A folder whose listing cannot start is one that cannot be read.
        opened.error = errno != 0 ? errno : EIO;
        ::close(fd);
        return opened;
    }
    opened.listing = std::make_unique<FolderListing>(dir, fd);
    return opened;
}

bool TMyThreadCopy::SourceFolderSkipped(const struct stat& st) const {
    FileId id = IdOf(st);
    // A folder already being walked (a bind mount of an ancestor) would loop;
    // the destination inside the source is not part of the source.
    return std::find(openFolders_.begin(), openFolders_.end(), id) != openFolders_.end() ||
           (destinationRoot_ && id == *destinationRoot_);
}

bool TMyThreadCopy::FollowSourceLink(int folderFd, ListedEntry& entry) {
    // The source side follows links to files but never to folders; a dangling
    // link names nothing to back up.
    entry.haveStat = false;
    if (::fstatat(folderFd, entry.name, &entry.st, 0) == 0) {
        if (!S_ISREG(entry.st.st_mode)) return false;
        entry.haveStat = true;
    } else if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
        return false;
    }
    // A link that cannot be followed for another reason is a file that
    // cannot be read.
    entry.kind = EntryKind::File;
    return true;
}

void TMyThreadCopy::MeasureTree(int parentFd, const char* name, const std::string& path) {
    OpenedFolder folder = OpenWalked(parentFd, name);
    if (!folder.listing) return;
    FolderListing& listing = *folder.listing;
    openFolders_.push_back(*folder.id);
    const int fd = listing.Fd();
    ListedEntry entry;
    while (PassGate() && listing.Next(entry)) {
        if (entry.kind == EntryKind::Link && !FollowSourceLink(fd, entry)) continue;
        if (entry.kind == EntryKind::Folder) {
            if (!listing.Look(entry) || SourceFolderSkipped(entry.st)) continue;
            std::string child(entry.name);
            MeasureTree(fd, child.c_str(), JoinPath(path, child));
        } else if (entry.kind == EntryKind::File && listing.Look(entry)) {
            run_.CurrentJobRef().TotalBytes += static_cast<std::uint64_t>(entry.st.st_size);
        }
    }
    openFolders_.pop_back();
}

void TMyThreadCopy::CopyTree(int parentFd, const char* name, const std::string& path,
                             OtherFolder& dest) {
    OpenedFolder folder = OpenWalked(parentFd, name);
    if (!folder.listing) {
        // An existing source folder that cannot be read is an error: its
        // files are not backed up. A folder that is gone is not. Nothing is
        // deleted on the strength of a listing that never started.
        if (folder.error != ENOENT && folder.error != ENOTDIR) {
            RecordError(path, *dest.path, "ERROR_2");
            if (folder.id) failedListings_.push_back(*folder.id);
        }
        return;
    }
    FolderListing& listing = *folder.listing;
    const bool atRoot = openFolders_.empty();
    openFolders_.push_back(*folder.id);
    dest.mode = folder.self.st_mode;
    dest.matchFd = listing.Fd();
    Walked walked{listing.Fd(), &path, *folder.id, &dest};
    // Names that differ only in case would share one backup where the
    // destination ignores case: they are known before anything is copied.
    std::optional<FoldedNames> names;
    if (FoldsCase(dest)) {
        names = BackedUpNames(listing);
        walked.names = &*names;
    }
    ListedEntry entry;
    while (PassGateBetweenEntries() && listing.Next(entry)) {
        if (atRoot) ++sourceRootEntries_;
        CopyEntry(walked, listing, entry);
    }
    if (listing.Error() != 0 && !stopped_) {
        // The rest of the folder is unknown: an error, and no deletion on the
        // strength of what was seen.
        RecordError(path, *dest.path, "ERROR_2");
        failedListings_.push_back(*folder.id);
    }
    openFolders_.pop_back();
    dest.matchFd = -1;
    // A new folder takes its name once its copies are whole, after a stop
    // too: an unfinished copy is gone by then, and what was complete stays.
    const bool named = NameWaitingFolder(dest);
    // The file that held the folder's name goes once the folder's files are
    // backed up; after a stop it is a leftover that a later run removes.
    // The copies written beside the walk into the folder are among them.
    if (!dest.aside.empty() && !stopped_) TellDone(true);
    if (named && !dest.aside.empty() && !stopped_ && dest.parent != nullptr) {
        // One left behind is removed by a later run like any leftover.
        (void)destination_->Remove(dest.parent->fd, dest.aside.c_str());
        dest.aside.clear();
    }
}

void TMyThreadCopy::CopyEntry(Walked& walked, const FolderListing& listing, ListedEntry& entry) {
    // Pipes, sockets and devices hold no data that a backup could keep.
    if (entry.kind == EntryKind::Other) return;
    // A destination that stopped answering was said once: nothing more is
    // asked of it, where each request would wait for its time-out.
    if (destinationLost_) return;
    if (entry.kind == EntryKind::Link && !FollowSourceLink(walked.fd, entry)) return;
    std::string name(entry.name);
    std::string entryPath = JoinPath(*walked.path, name);
    ReportPath(entryPath, false);
    if (entry.kind == EntryKind::Folder) {
        if (!listing.Look(entry) || SourceFolderSkipped(entry.st)) return;
        if (CaseClash(walked, name, entryPath)) return;
        if (walked.names != nullptr) {
            // A folder renamed in case only: its backup follows.
            OpenOther(*walked.other, false);
            if (!walked.other->madeNow) MatchSpelling(*walked.other, name);
        }
        std::string otherPath = JoinPath(*walked.other->path, name);
        OtherFolder child;
        child.parent = walked.other;
        child.name = name;
        child.path = &otherPath;
        child.match = &entryPath;
        CopyTree(walked.fd, name.c_str(), entryPath, child);
        return;
    }
    const TJob& job = run_.CurrentJobRef();
    if (!FileSelected(job.FilterKind, job.FilterList, name)) return;
    if (CaseClash(walked, name, entryPath)) return;
    OtherFolder& dest = *walked.other;
    if (!entry.haveStat && NewFolder(dest)) {
        // Everything is copied into a folder the walk found missing or made:
        // the copy's own look at the file it opens is the test.
        AfterReadabilityTest(entryPath);
        if (!CopyBesideTheWalk(walked, name, true)) {
            CopyFileAt(walked, name, DestSeen::Absent, nullptr, true);
        }
        return;
    }
    bool readable = ReadableAt(walked.fd, name.c_str(), entryPath, false);
    AfterReadabilityTest(entryPath);
    if (!readable) {
        RecordError(entryPath, JoinPath(*dest.path, name), "ERROR_2");
        return;
    }
    CopyIfChangedAt(walked, name);
}

}  // namespace halvora
