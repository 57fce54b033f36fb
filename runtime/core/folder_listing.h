#pragma once
// One folder's entries as the walks see them: each with its kind, "." and
// ".." left out, and a failure of the listing told apart from its end.

#include <dirent.h>
#include <sys/stat.h>

#include <string>

namespace halvora {

enum class EntryKind { Folder, File, Link, Other };

struct ListedEntry {
    const char* name = nullptr;  // valid until the next call of Next
    EntryKind kind = EntryKind::Other;
    struct stat st {};
    bool haveStat = false;  // st holds the entry's own look (not following a link)
};

class FolderListing {
public:
    // Takes over dir (closed by the destructor); fd is the folder's own.
    FolderListing(DIR* dir, int fd) : dir_(dir), fd_(fd) {}
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // The next entry; false at the end or on a failure (then Error() != 0).
    [[nodiscard]] bool Next(ListedEntry& entry);
    int Error() const { return error_; }
    // Starts the listing again from its first entry.
    void Rewind() {
        ::rewinddir(dir_);
        error_ = 0;
    }
    int Fd() const { return fd_; }

    // The entry's own look, if Next did not take it already.
    [[nodiscard]] bool Look(ListedEntry& entry) const;

private:
    DIR* dir_;
    int fd_;
    int error_ = 0;
};

}  // namespace halvora
