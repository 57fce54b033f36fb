// The synchronise phase: what may be deleted from the destination. An entry
// goes only when the source has nothing of its name, or has what the copy
// phase backs up as the other kind (a file where the backup holds a folder,
// or the reverse). Whatever the walks skip keeps its backup, and nothing is
// deleted where the source could not be read completely.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/core/path_parts.h"
#include "runtime/core/copy_thread.h"

namespace halvora {

TMyThreadCopy::SourceHas TMyThreadCopy::SourceEntry(OtherFolder& source, const char* name) {
    OpenOther(source, false);
    if (source.state == OtherFolder::State::Absent) return SourceHas::Nothing;
    if (source.state != OtherFolder::State::Open) return SourceHas::Unknown;
    struct stat st;
    if (::fstatat(source.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? SourceHas::Nothing : SourceHas::Unknown;
    }
    if (S_ISDIR(st.st_mode)) return SourceHas::Folder;
    if (S_ISREG(st.st_mode)) return SourceHas::File;
    if (S_ISLNK(st.st_mode) && ::fstatat(source.fd, name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
        return SourceHas::File;
    }
    // A link to a folder, a dangling link, a pipe, a socket or a device.
    return SourceHas::Skipped;
}

bool TMyThreadCopy::MayDeleteIn(const Walked& walked) const {
    const OtherFolder& source = *walked.other;
    return source.state == OtherFolder::State::Open && !source.listingFailed;
}

void TMyThreadCopy::SyncFile(const std::string& DestFolder, const std::string& SourceFolder,
                             const std::string& Name) {
    int fd = ::open(DestFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat self;
    if (fd < 0 || ::fstat(fd, &self) != 0) {
        if (fd >= 0) ::close(fd);
        return;
    }
    OtherFolder source;
    source.path = &SourceFolder;
    source.match = &DestFolder;
    source.matchFd = fd;
    Walked walked{fd, &DestFolder, IdOf(self), &source};
    SyncFileAt(walked, Name);
    ::close(fd);
}

void TMyThreadCopy::SyncFileAt(Walked& walked, const std::string& name) {
    if (runFiles_.IsRunFile(walked.id, name)) return;
    SourceHas has = SourceEntry(*walked.other, name.c_str());
    if (has != SourceHas::Nothing && has != SourceHas::Folder) return;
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

void TMyThreadCopy::VisitDestinationFolder(Walked& walked, const char* name,
                                           const std::string& path, const struct stat& st) {
    FileId id = IdOf(st);
    // The source root, the run's own folders and whatever is mounted inside
    // the backup are not part of it: left whole, without an error.
    if (sourceRoot_ && id == *sourceRoot_) return;
    if (runFiles_.IsRunFolder(id)) return;
    // A run file by its name: the totals lock is a folder that another
    // workstation may hold (or take) this moment.
    if (runFiles_.IsRunFile(walked.id, name)) return;
    if (st.st_dev != destinationPlace_.Device) return;
    if (destinationPlace_.Mount && MountIdAt(walked.fd, name) != destinationPlace_.Mount) return;

    SourceHas has = SourceEntry(*walked.other, name);
    if (has == SourceHas::Folder) {
        std::string sourcePath = JoinPath(*walked.other->path, name);
        OtherFolder child;
        child.parent = walked.other;
        child.name = name;
        child.path = &sourcePath;
        child.match = &path;
        WalkTree(walked.fd, name, path, child, false);
        return;
    }
    if (has != SourceHas::Nothing && has != SourceHas::File) return;
    if (!MayDeleteIn(walked)) return;
    if (runFiles_.HoldsRunFiles(id)) return;
    bool deleted =
        ShellDeleteAt(walked.fd, name, destinationPlace_, sourceRoot_ ? &*sourceRoot_ : nullptr,
                      [this] { return PassGate(); });
    // A stopped run records nothing more.
    if (stopped_) return;
    if (deleted) {
        NoteWritten(walked.fd, destinationPlace_.Device);
        AddLogEntry("SYNC", *walked.path, "", "0");
    } else {
        RecordError(*walked.path, "", "ERROR_7");
    }
}

}  // namespace halvora
