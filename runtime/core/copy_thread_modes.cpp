// Permission bits of backups that already exist: a chmod at the source
// changes neither size nor date, so without this a file made private after
// its first backup would stay readable by everyone there.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "common/core/path_parts.h"
#include "runtime/core/copy_thread.h"

namespace halvora {

namespace {

constexpr mode_t kPermissionBits = 07777;

// A file system that keeps no bits of its own (many shares) says so, or
// takes the call and keeps what it had: asking again every run would cost a
// round trip per file for nothing; it is asked once per job.
}  // namespace

bool TMyThreadCopy::KeepsModeBits(const OtherFolder& dest) const {
    return std::find(noModeBits_.begin(), noModeBits_.end(), dest.device) == noModeBits_.end();
}

void TMyThreadCopy::MatchFolderBits(OtherFolder& dest, const struct stat& st) {
    // Without its owner's rwx nothing could be backed up into it.
    const mode_t wanted = (dest.mode & 0777) | 0700;
    if ((st.st_mode & kPermissionBits) == wanted || !KeepsModeBits(dest)) return;
    struct stat back;
    if (destination_->SetMode(dest.fd, wanted)) {
        if (destination_->LookAt(dest.fd, back) && (back.st_mode & kPermissionBits) != wanted) {
            noModeBits_.push_back(dest.device);
        }
        return;
    }
    if (KeepsNoModeBits(errno)) {
        noModeBits_.push_back(dest.device);
        return;
    }
    RecordError(*dest.match, *dest.path, "ERROR_PERMISSIONS");
}

bool TMyThreadCopy::MatchFileBits(OtherFolder& dest, const std::string& name,
                                  const struct stat& backup, mode_t wanted) {
    if ((backup.st_mode & kPermissionBits) == wanted || !KeepsModeBits(dest)) return true;
    struct stat back;
    if (destination_->SetModeAt(dest.fd, name.c_str(), wanted)) {
        if (destination_->Look(dest.fd, name.c_str(), back) &&
            (back.st_mode & kPermissionBits) != wanted) {
            noModeBits_.push_back(dest.device);
        }
        return true;
    }
    if (KeepsNoModeBits(errno)) {
        noModeBits_.push_back(dest.device);
        return true;
    }
    return false;
}

}  // namespace halvora
