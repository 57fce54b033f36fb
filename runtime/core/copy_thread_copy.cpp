// The copy phase of one file: the readability test, the copy decision, and
// the copy in its steps (open the source, choose the target, copy the data,
// date and name) into a file that gets its final name only when complete.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/core/path_parts.h"
#include "common/core/temporary_name.h"
#include "runtime/core/copy_thread.h"
#include "runtime/core/copy_thread_file_copy.h"
#include "runtime/core/dos_time.h"
#include "runtime/core/open_files.h"
#include "runtime/core/unnamed_file.h"

namespace halvora {

bool TMyThreadCopy::ReadableAt(int folderFd, const char* name, const std::string& path,
                               bool testAccess) {
    // The permission test of an open for reading, without opening: opening
    // every file of a large tree would double the cost of a run that finds
    // nothing changed. The copy itself opens the file and reports ERROR_2
    // when that fails after all.
    readableValid_ = false;
    if (::fstatat(folderFd, name, &readable_, 0) != 0 || !S_ISREG(readable_.st_mode)) return false;
    if (testAccess && ::faccessat(folderFd, name, R_OK, AT_EACCESS) != 0) return false;
    // The copy decision that follows uses this look at the file.
    readablePath_.assign(path);
    readableValid_ = true;
    return true;
}

void TMyThreadCopy::CopyIfChangedAt(Walked& walked, const std::string& name) {
    TJob& job = run_.CurrentJobRef();
    OtherFolder& destFolder = *walked.other;
    std::string source = JoinPath(*walked.path, name);
    struct stat s;
    bool haveSource = false;
    if (readableValid_ && readablePath_ == source) {
        s = readable_;
        haveSource = true;
    } else {
        haveSource = ::fstatat(walked.fd, name.c_str(), &s, 0) == 0;
    }
    readableValid_ = false;
    currentFileSize_ = haveSource ? static_cast<std::uint64_t>(s.st_size) : 0;

    OpenOther(destFolder, false);
    // A link where the folder should be was reported once for the folder;
    // nothing is written through it.
    if (destFolder.state == OtherFolder::State::Link) return;
    // A source renamed in case only: its backup follows.
    if (walked.names != nullptr && !destFolder.madeNow) MatchSpelling(destFolder, name);
    struct stat d;
    DestSeen seen = DestSeen::NotLooked;
    if (NewFolder(destFolder)) {
        seen = DestSeen::Absent;
    } else if (destFolder.state == OtherFolder::State::Open) {
        if (LookAtBackup(destFolder, name, d)) {
            seen = DestSeen::Present;
        } else if (errno == ENOENT) {
            seen = DestSeen::Absent;
        }
    }
    if (seen == DestSeen::Present && S_ISDIR(d.st_mode)) {
        ReplaceFolderByFile(walked, name, d);
        return;
    }
    bool destIsFile = seen == DestSeen::Present && S_ISREG(d.st_mode);
    bool changed = !destIsFile || job.CopyAlways || !haveSource || s.st_size != d.st_size ||
                   !SameDosTime(s.st_mtime, d.st_mtime);
    if (changed) {
        if (seen != DestSeen::Absent || !CopyBesideTheWalk(walked, name, false)) {
            CopyFileAt(walked, name, seen, &d);
        }
        return;
    }
    // The walk left the permission test to this point: a file that is
    // copied is opened, which tests it, and only one that is not needs it.
    std::string dest = JoinPath(*destFolder.path, name);
    if (::faccessat(walked.fd, name.c_str(), R_OK, AT_EACCESS) != 0) {
        RecordError(source, dest, "ERROR_2");
        return;
    }
    if (!MatchFileBits(destFolder, name, d, s.st_mode & 0777)) {
        RecordError(source, dest, "ERROR_PERMISSIONS");
        return;
    }
    job.DoneBytes += currentFileSize_;
    currentFileDone_ = currentFileSize_;
    ShowProgress();
    AddLogEntry("SKIP", source, dest, std::to_string(currentFileSize_));
}

bool TMyThreadCopy::NewFolder(const OtherFolder& dest) {
    // A folder made by this walk holds only what the walk wrote there, and
    // the walk meets each name once: nothing in it needs a look (on a share,
    // a round trip per file saved).
    return dest.state == OtherFolder::State::Absent ||
           (dest.state == OtherFolder::State::Open && dest.madeNow);
}

bool TMyThreadCopy::LookAtBackup(const OtherFolder& dest, const std::string& name,
                                 struct stat& st) {
    const ListedName* listed = FindListed(dest.listed, name);
    // A name the listing missed may be there in another spelling where case
    // is ignored, or have come meanwhile: only the destination can tell.
    if (listed == nullptr || listed->st.st_mode == 0) {
        return destination_->Look(dest.fd, name.c_str(), st);
    }
    // A folder where the source has a file is judged next (whose folder it
    // is, whether it may go), which needs to know which folder it is: the
    // listing may not tell that.
    if (S_ISDIR(listed->st.st_mode) && listed->st.st_ino == 0) {
        return destination_->Look(dest.fd, name.c_str(), st);
    }
    st = listed->st;
    return true;
}

void TMyThreadCopy::RemoveLeftovers(OtherFolder& dest, int sourceFd) {
    std::vector<std::string> names;
    // A listing cut short still names leftovers worth removing, and what it
    // tells of the rest still spares a look each.
    if (destination_->ListingTellsKinds(dest.fd)) {
        dest.listedAt = std::chrono::steady_clock::now();
        (void)destination_->ListLookedWithoutIds(dest.fd, dest.listed);
        std::sort(dest.listed.begin(), dest.listed.end(),
                  [](const ListedName& a, const ListedName& b) { return a.name < b.name; });
        names.reserve(dest.listed.size());
        for (const ListedName& entry : dest.listed) names.push_back(entry.name);
    } else {
        (void)destination_->List(dest.fd, names);
    }
    // Where case is ignored, the same listing tells the backup's spelling of
    // each name, so that a source renamed in case only can be followed.
    if (FoldsCaseIn(dest)) {
        dest.spellings.emplace();
        for (const std::string& name : names) {
            if (!IsTemporaryName(name)) dest.spellings->Add(name);
        }
    }
    for (const std::string& name : names) {
        if (!IsTemporaryName(name)) continue;
        struct stat st;
        // A source file of that very name is backed up, not a leftover.
        if (::fstatat(sourceFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
            continue;
        }
        // What cannot be removed now is tried again by the next run.
        if (!destination_->Look(dest.fd, name.c_str(), st)) continue;
        if (S_ISREG(st.st_mode)) {
            (void)destination_->Remove(dest.fd, name.c_str());
        } else if (S_ISDIR(st.st_mode)) {
            RemoveWaitingLeftover(dest, name.c_str(), st);
        }
    }
}

void TMyThreadCopy::RemoveWaitingLeftover(OtherFolder& dest, const char* name,
                                          const struct stat& seen) {
    // A folder waiting for its name holds only the files the run wrote
    // there: a folder made inside one names it first. One that holds
    // anything else is not the run's and stays whole; so does a mount.
    if (seen.st_dev != dest.device) return;
    OpenDestinationFolder folder(*destination_, destination_->OpenFolder(dest.fd, name));
    if (folder.Handle() < 0) return;
    struct stat self;
    // Swapped for another folder between the look and the open.
    if (!destination_->LookAt(folder.Handle(), self) || IdOf(self) != IdOf(seen)) return;
    std::vector<ListedName> entries;
    if (!destination_->ListLooked(folder.Handle(), entries)) return;
    for (ListedName& entry : entries) {
        struct stat& st = entry.st;
        if (st.st_mode == 0 && !destination_->Look(folder.Handle(), entry.name.c_str(), st)) {
            return;
        }
        if (!S_ISREG(st.st_mode)) return;
    }
    for (const ListedName& entry : entries) {
        (void)destination_->Remove(folder.Handle(), entry.name.c_str());
    }
    (void)destination_->RemoveFolder(dest.fd, name);
}

void TMyThreadCopy::CopyFileAt(Walked& walked, const std::string& name, DestSeen seen,
                               const struct stat* destStat, bool openTests) {
    FileCopy copy(walked, name);
    copy.seen = seen;
    if (seen == DestSeen::Present) copy.existing = *destStat;

    // A file written to while it is copied would leave a backup that no
    // version of it ever held: such a copy is thrown away and made once more,
    // and a file that changes again is an error, its last backup kept.
    CopyStep step = CopyStep::Next();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        step = OpenSource(copy, openTests);
        if (step.GoesOn()) step = ChooseTarget(copy);
        if (step.GoesOn()) step = CopyData(copy);
        if (step.GoesOn() && !SourceUnchangedSince(copy.source, copy.before)) {
            step = CopyStep::Failed("ERROR_CHANGED");
            run_.CurrentJobRef().DoneBytes -= currentFileDone_;
            Abandon(copy);
            continue;
        }
        break;
    }
    if (step.GoesOn()) step = DateAndName(copy);
    // A destination that stopped answering is one error of the job, not one
    // per file; the temporary file stays for a later run to remove, since
    // removing it now would wait for another time-out.
    if (step.destinationError != 0 &&
        DestinationLost(AnsweringHandle(copy.dest), step.destinationError)) {
        copy.temporary.clear();
        Abandon(copy);
        return;
    }
    Abandon(copy);
    if (step.errorKey != nullptr) RecordError(copy.sourcePath, copy.destPath, step.errorKey);
    if (step.ended) return;
    AddLogEntry("COPY", copy.sourcePath, copy.destPath, std::to_string(copy.before.st_size));
    ++run_.CopiedFiles;
    // Each file costs the disk a block of its own besides its data.
    writeBehind_.Wrote(static_cast<std::uint64_t>(copy.before.st_size) + 4096);
}

void TMyThreadCopy::Abandon(FileCopy& copy) {
    if (copy.source >= 0) ::close(copy.source);
    copy.source = -1;
    // Closed only to be removed: a late write error no longer matters.
    if (copy.target >= 0) (void)destination_->Close(copy.target);
    copy.target = -1;
    if (!copy.temporary.empty()) (void)destination_->Remove(copy.dest.fd, copy.temporary.c_str());
    copy.temporary.clear();
}

CopyStep TMyThreadCopy::OpenSource(FileCopy& copy, bool openTests) {
    copy.source =
        ::openat(copy.walked.fd, copy.name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (copy.source < 0) {
        if (TooManyOpenFiles(errno)) return CopyStep::Failed(kTooManyOpenFiles);
        return CopyStep::Failed(errno == ENOENT && !openTests ? "ERROR_5" : "ERROR_2");
    }
    // Tested before the destination is touched: a file that cannot be read
    // makes no folder in the backup.
    if (::fstat(copy.source, &copy.before) != 0 || !S_ISREG(copy.before.st_mode)) {
        return CopyStep::Failed("ERROR_2");
    }
    currentFileSize_ = static_cast<std::uint64_t>(copy.before.st_size);
    copy.wanted = copy.before.st_mode & 0777;
    return CopyStep::Next();
}

bool SourceUnchangedSince(int source, const struct stat& before) {
    struct stat after;
    return ::fstat(source, &after) == 0 && after.st_size == before.st_size &&
           after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           after.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
           after.st_ctim.tv_sec == before.st_ctim.tv_sec &&
           after.st_ctim.tv_nsec == before.st_ctim.tv_nsec && after.st_nlink == before.st_nlink;
}

CopyStep TMyThreadCopy::ChooseTarget(FileCopy& copy) {
    OtherFolder& dest = copy.dest;
    OpenOther(dest, true);
    if (dest.state == OtherFolder::State::Link) return CopyStep::Quiet();  // reported once
    if (dest.state != OtherFolder::State::Open) {
        errno = dest.error;
        return CopyStep::DestinationFailed(TooManyOpenFiles(dest.error) ? kTooManyOpenFiles
                                                                        : "ERROR_1");
    }

    // The copy decision has just looked: a name that appears or changes
    // meanwhile is replaced by the rename like any other backup file.
    if (copy.seen == DestSeen::NotLooked) {
        copy.seen = destination_->Look(dest.fd, copy.name.c_str(), copy.existing)
                        ? DestSeen::Present
                        : DestSeen::Absent;
    }
    const bool destExists = copy.seen == DestSeen::Present;
    // A folder is in the way, or the destination is the source file itself
    // (a hard link): nothing to write.
    if (destExists &&
        (S_ISDIR(copy.existing.st_mode) || IdOf(copy.existing) == IdOf(copy.before))) {
        return CopyStep::Failed("ERROR_3");
    }

    // Every copy is written without a name, under a temporary name or in a
    // folder under a temporary name, and gets its final path when complete:
    // after a failure, a stop, a kill or a power loss, the final path holds
    // the last good backup or nothing, never a part.
    //
    // Never more readable than the source. Created with the source's bits at
    // once where the creation mask takes none of them away, which spares a
    // call per file; otherwise they are set after the creation.
    copy.unnamed = false;
    copy.inWaitingFolder = false;
    const bool modeAtCreation = umask_ && (copy.wanted & *umask_) == 0;
    const mode_t createMode = modeAtCreation ? copy.wanted : 0600;
    copy.datePlace = DatePlaceIn(dest);
    int createError = 0;
    if (!destExists && !dest.waitingAs.empty()) {
        // In a folder that waits for its name no final path shows the copy
        // yet: it is written under its own name there.
        copy.target = destination_->CreateFile(dest.fd, copy.name.c_str(), createMode);
        createError = copy.target < 0 ? errno : 0;
        copy.inWaitingFolder = copy.target >= 0;
        if (copy.inWaitingFolder) copy.temporary = copy.name;
    } else {
        // A new copy on a local disk is written without a name (where the
        // date goes on the open file anyway): it leaves nothing behind when
        // the run dies, and naming it costs less than creating and renaming
        // a temporary name. A replaced backup needs the rename.
        if (!destExists && copy.datePlace == DatePlace::OnOpenFile && UnnamedFilesIn(dest)) {
            copy.target = destination_->CreateUnnamed(dest.fd, createMode);
            copy.unnamed = copy.target >= 0;
            if (!copy.unnamed && UnnamedFilesUnsupported(errno)) NoUnnamedFilesIn(dest);
        }
        for (int attempt = 0; attempt < 16 && copy.target < 0; ++attempt) {
            copy.temporary = TemporaryName();
            copy.target = destination_->CreateFile(dest.fd, copy.temporary.c_str(), createMode);
            createError = copy.target < 0 ? errno : 0;
            if (copy.target < 0 && createError != EEXIST) break;
        }
    }
    if (copy.target < 0) {
        copy.temporary.clear();
        if (TooManyOpenFiles(createError)) return CopyStep::Failed(kTooManyOpenFiles);
        // A folder that takes no new file still holds a backup file that may
        // be written; refreshing it in place would leave it torn by a stop, a
        // kill or a full disk. It keeps the last good backup instead.
        errno = createError;
        if (destExists && (createError == EACCES || createError == EPERM)) {
            return CopyStep::DestinationFailed("ERROR_NO_NEW_FILE");
        }
        return CopyStep::DestinationFailed("ERROR_3");
    } else if (!modeAtCreation && !destination_->SetMode(copy.target, copy.wanted) &&
               !KeepsNoModeBits(errno)) {
        return CopyStep::DestinationFailed("ERROR_3");
    }
    return CopyStep::Next();
}

CopyStep TMyThreadCopy::DateAndName(FileCopy& copy) {
    OtherFolder& dest = copy.dest;
    const struct stat& source = copy.before;
    // The copy carries the source's time from before the copy: if the source
    // changed meanwhile, the next run sees a difference and copies it again.
    // Both times are given: some share clients ignore a change that leaves
    // the access time out. A date that does not stick would make every later
    // run copy the file again, silently: it is read back.
    const timespec times[2] = {source.st_atim, {DosRoundedTime(source.st_mtime), 0}};
    bool dated = false;
    struct stat back;
    bool lookedBack = false;
    if (copy.datePlace == DatePlace::OnOpenFile) {
        bool set = destination_->SetTimes(copy.target, times);
        lookedBack = destination_->LookAt(copy.target, back);
        dated = set && lookedBack && SameDosTime(back.st_mtime, source.st_mtime);
        // A default ACL of the folder, not the creation mask, may have
        // decided the bits of the creation.
        if (lookedBack && (back.st_mode & 0777) != copy.wanted &&
            !destination_->SetMode(copy.target, copy.wanted) && !KeepsNoModeBits(errno)) {
            return CopyStep::Failed("ERROR_3");
        }
    }
    // Named while still open: a file without a name is gone once closed.
    if (copy.unnamed && !NameUnnamed(dest, copy.target, copy.name, copy.temporary)) {
        return CopyStep::Failed("ERROR_3");
    }
    const bool closed = destination_->Close(copy.target);
    const int closeError = errno;
    copy.target = -1;
    if (!closed) {
        // A late write error (network shares). A copy named before its
        // close loses its name again, if the name is still its own.
        struct stat now;
        if (copy.unnamed && lookedBack && destination_->Look(dest.fd, copy.name.c_str(), now) &&
            IdOf(now) == IdOf(back)) {
            (void)destination_->Remove(dest.fd, copy.name.c_str());
        }
        errno = closeError;
        return CopyStep::DestinationFailed("ERROR_4");
    }
    if (copy.inWaitingFolder) {
        copy.temporary.clear();
    } else if (!copy.temporary.empty()) {
        if (!destination_->Rename(dest.fd, copy.temporary.c_str(), copy.name.c_str())) {
            return CopyStep::DestinationFailed("ERROR_3");
        }
        copy.temporary.clear();
    }
    if (copy.datePlace == DatePlace::AfterRename) {
        if (!destination_->SetTimesAt(dest.fd, copy.name.c_str(), times) ||
            !destination_->Look(dest.fd, copy.name.c_str(), back)) {
            // The request failed: the destination may have stopped answering.
            NoteWritten(dest.fd, dest.device);
            return CopyStep::DestinationFailed("ERROR_12");
        }
        dated = SameDosTime(back.st_mtime, source.st_mtime);
    }
    NoteWritten(dest.fd, dest.device);
    // The copy is complete and stays, but is not counted as copied.
    if (!dated) return CopyStep::Failed("ERROR_12");
    return CopyStep::Next();
}

}  // namespace halvora
