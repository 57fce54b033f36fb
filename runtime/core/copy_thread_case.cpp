// A destination that ignores case (an SMB share, FAT, a casefolded folder)
// holds one file for `Report.doc` and `report.doc`. There the walks match
// names as it does: a source renamed in case only renames its backup, the
// synchronise phase finds the source of a backup whatever its spelling, and
// two source names that are one name there are an error each, so that
// neither overwrites the other's backup.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/core/path_parts.h"
#include "runtime/core/case_probe.h"
#include "runtime/core/copy_thread.h"
#include "runtime/core/file_filter.h"
#include "runtime/core/share_path.h"

namespace halvora {

bool TMyThreadCopy::FoldsCaseIn(const OtherFolder& dest) {
    for (const auto& [device, folds] : caseFolding_) {
        if (device == dest.device) return folds;
    }
    bool folds = ProbeFoldsCase(*destination_, dest.fd);
    caseFolding_.emplace_back(dest.device, folds);
    return folds;
}

bool TMyThreadCopy::FoldsCase(const OtherFolder& dest) {
    for (const OtherFolder* folder = &dest; folder != nullptr; folder = folder->parent) {
        if (folder->state == OtherFolder::State::Open) return FoldsCaseIn(*folder);
    }
    return destinationFolds_;
}

void TMyThreadCopy::NoteCaseFolding(const std::string& destination) {
    caseFolding_.clear();
    // A share path is not opened twice for this: an unreachable server would
    // keep the job waiting once more. The share's folders are asked when
    // the copy opens them.
    destinationFolds_ = LooksLikeSharePath(destination);
    if (destinationFolds_) return;
    // A destination made by this job lies on the file system of the nearest
    // folder above it that exists.
    std::string place = destination;
    for (int depth = 0; depth < 256 && !place.empty(); ++depth) {
        bool created = false;
        int fd = destination_->OpenRoot(place, false, 0700, created);
        if (fd >= 0) {
            struct stat st;
            const bool known = destination_->LookAt(fd, st);
            destinationFolds_ = ProbeFoldsCase(*destination_, fd);
            if (known) caseFolding_.emplace_back(st.st_dev, destinationFolds_);
            destination_->CloseFolder(fd);
            return;
        }
        if (errno != ENOENT) return;
        std::string parent = SplitPath(place).Folder;
        if (parent == place) return;
        place = parent;
    }
}

FoldedNames TMyThreadCopy::BackedUpNames(FolderListing& listing) {
    FoldedNames names;
    const TJob& job = run_.CurrentJobRef();
    ListedEntry entry;
    while (listing.Next(entry)) {
        bool file = entry.kind == EntryKind::File;
        if (entry.kind == EntryKind::Link) {
            // Only a link to a file is backed up (as that file).
            struct stat st;
            file = ::fstatat(listing.Fd(), entry.name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (entry.kind == EntryKind::Folder ||
            (file && FileSelected(job.FilterKind, job.FilterList, entry.name))) {
            names.Add(entry.name);
        }
    }
    // A failure shows again in the walk that follows, which reports it.
    listing.Rewind();
    return names;
}

bool TMyThreadCopy::CaseClash(const Walked& walked, const std::string& name,
                              const std::string& path) {
    if (walked.names == nullptr) return false;
    const std::string* other = walked.names->Clash(name);
    if (other == nullptr) return false;
    RecordError(path, JoinPath(*walked.path, *other), "ERROR_CASE_CLASH");
    return true;
}

void TMyThreadCopy::MatchSpelling(OtherFolder& dest, const std::string& name) {
    if (!dest.spellings || dest.state != OtherFolder::State::Open) return;
    const std::string* held = dest.spellings->OtherSpelling(name);
    // Another job writing here may back up the other spelling: renaming
    // would only swap it back and forth.
    if (held == nullptr || destinationShared_) return;
    const std::string old = *held;
    struct stat st;
    if (!destination_->Look(dest.fd, old.c_str(), st)) return;
    // A share's root folder has no local identity: the run's files are
    // never on a share path.
    const FileId folder = dest.id.value_or(FileId{});
    if (runFiles_.IsRunFile(folder, old) ||
        (S_ISDIR(st.st_mode) && LeftAlone(folder, old.c_str(), st))) {
        return;
    }
    if (RenameInCase(dest, old, name)) {
        dest.spellings->Replace(old, name);
        return;
    }
    // Through a temporary name: a file system that ignores case in its name
    // cache takes a rename to another spelling of the same name for one that
    // changes nothing. If this fails, the backup keeps its old spelling and
    // is still matched by it.
    std::string aside = MoveAside(dest.fd, old);
    if (aside.empty()) return;
    if (destination_->Rename(dest.fd, aside.c_str(), name.c_str())) {
        dest.spellings->Replace(old, name);
        return;
    }
    if (!destination_->Rename(dest.fd, aside.c_str(), old.c_str())) {
        RecordError(JoinPath(*dest.path, aside), JoinPath(*dest.path, old), "ERROR_3");
    }
}

bool TMyThreadCopy::RenameInCase(OtherFolder& dest, const std::string& from,
                                 const std::string& to) {
    auto known = std::find_if(caseRenames_.begin(), caseRenames_.end(),
                              [&](const auto& entry) { return entry.first == dest.device; });
    if (known != caseRenames_.end() && !known->second) return false;
    if (!destination_->Rename(dest.fd, from.c_str(), to.c_str())) return false;
    if (known != caseRenames_.end()) return true;
    // Whether the rename took is seen only in a listing: asked once per file
    // system (shares do it; casefolded ext4 and FAT may report a rename that
    // changed nothing).
    std::vector<std::string> names;
    const bool took = destination_->List(dest.fd, names) &&
                      std::find(names.begin(), names.end(), to) != names.end();
    caseRenames_.emplace_back(dest.device, took);
    return took;
}

void TMyThreadCopy::ListSource(OtherFolder& source) {
    if (source.spellings || source.spellingsFailed) return;
    OpenedFolder folder = OpenWalked(source.fd, ".");
    FoldedNames names;
    ListedEntry entry;
    while (folder.listing && folder.listing->Next(entry)) {
        if (destinationFolds_) names.Add(entry.name);
        source.kinds.emplace(entry.name, entry.kind);
    }
    if (!folder.listing || folder.listing->Error() != 0) {
        // What was seen may be incomplete: each name is looked at instead.
        source.kinds.clear();
        source.spellingsFailed = true;
        return;
    }
    source.spellings = std::move(names);
}

const FoldedNames* TMyThreadCopy::SourceSpellings(OtherFolder& source) {
    ListSource(source);
    return source.spellings ? &*source.spellings : nullptr;
}

}  // namespace halvora
