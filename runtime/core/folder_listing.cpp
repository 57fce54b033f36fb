/*
 * Reads a folder entry by entry, taking the kind from the directory record where it is given and
 * from a stat where it is not.
 */
#include "runtime/core/folder_listing.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace halvora {

namespace {

EntryKind KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::Folder;
    if (S_ISREG(mode)) return EntryKind::File;
    if (S_ISLNK(mode)) return EntryKind::Link;
    return EntryKind::Other;
}

}  // namespace

FolderListing::~FolderListing() {
    if (dir_ != nullptr) ::closedir(dir_);
}

bool FolderListing::Next(ListedEntry& entry) {
    while (true) {
        // readdir returns null both at the end and on a failure; only errno tells them apart, and
        // the end leaves it unchanged, so it must be zero beforehand.
        errno = 0;
        dirent* found = ::readdir(dir_);
        if (found == nullptr) {
            error_ = errno;
            return false;
        }
        const char* name = found->d_name;
        if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        entry.name = name;
        // The caller may pass the same entry again, and the previous file's st must not pass for
        // this one's.
        entry.haveStat = false;
        switch (found->d_type) {
            case DT_DIR:
                entry.kind = EntryKind::Folder;
                break;
            case DT_REG:
                entry.kind = EntryKind::File;
                break;
            case DT_LNK:
                entry.kind = EntryKind::Link;
                break;
            case DT_UNKNOWN:
                // Some file systems do not say: one look tells, and is kept.
                entry.kind = Look(entry) ? KindOf(entry.st.st_mode) : EntryKind::Other;
                break;
            default:
                entry.kind = EntryKind::Other;
                break;
        }
        return true;
    }
}

// A failed look leaves haveStat false, so a later call tries again; a successful one is not
// repeated for the same entry.
bool FolderListing::Look(ListedEntry& entry) const {
    if (!entry.haveStat) {
        entry.haveStat = ::fstatat(fd_, entry.name, &entry.st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    return entry.haveStat;
}

}  // namespace halvora
