#pragma once
// The destination side of a backup in one place: every folder the engine
// opens, lists, makes or deletes from there and every file it writes, names
// and dates goes through these operations. Folders are handles, each opened
// relative to its open parent and never through a link, so nothing that
// changes a path during the run can point a write elsewhere. A native client
// of a network share implements the same operations on its own handles.
//
// Handles are ints; an operation that makes one returns -1 with errno set
// when it fails, and the others say whether they did what was asked.

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/date_place.h"

namespace halvora {

// A name of a folder and what it was when the folder was listed (a link
// seen as itself); st_mode 0 where the listing could not tell. Of a file or
// a link a local listing tells the kind alone (st_mode, the rest zero); a
// folder's entry is whole.
struct ListedName {
    std::string name;
    struct stat st {};
};

// The entry of `name` in entries sorted by name, or null.
inline const ListedName* FindListed(const std::vector<ListedName>& sorted,
                                    const std::string& name) {
    auto found = std::lower_bound(
        sorted.begin(), sorted.end(), name,
        [](const ListedName& entry, const std::string& wanted) { return entry.name < wanted; });
    return found != sorted.end() && found->name == name ? &*found : nullptr;
}

class Destination {
public:
    virtual ~Destination() = default;

    // --- folders ---

    // A root folder by the path its job names: a link on that path is the
    // administrator's to make and is followed. With `create`, missing
    // folders on the way are made one by one, each from its open parent and
    // given `mode` plus its owner's rwx through its own handle; `created`
    // tells whether the root itself was made now.
    [[nodiscard]] virtual int OpenRoot(const std::string& path, bool create, mode_t mode,
                                       bool& created) = 0;
    // A folder in an open folder, never through a link.
    [[nodiscard]] virtual int OpenFolder(int parent, const char* name) = 0;
    // The same, with what the opened folder is (as LookAt tells it); st_mode
    // 0 where that could not be told. A share looks at a folder to open it,
    // so this spares it a second look.
    [[nodiscard]] virtual int OpenFolderLooked(int parent, const char* name, struct stat& st) {
        st = {};
        const int folder = OpenFolder(parent, name);
        if (folder >= 0 && !LookAt(folder, st)) st = {};
        return folder;
    }
    // A folder that a listing of `parent` made a moment ago showed as a
    // folder, `st` being what that listing told of it: opened without
    // asking again where opening costs a request (a share), which then
    // leaves `st` as it is. Elsewhere it is OpenFolderLooked, and `st` what
    // the opening told.
    [[nodiscard]] virtual int OpenListedFolder(int parent, const char* name, struct stat& st) {
        return OpenFolderLooked(parent, name, st);
    }
    // A new folder in an open folder, opened and given `mode` plus its
    // owner's rwx through that handle; -1 with EEXIST when the name is
    // taken, with ENOTDIR when a link replaced it before it was opened.
    [[nodiscard]] virtual int MakeFolder(int parent, const char* name, mode_t mode) = 0;
    // The names in an open folder, "." and ".." left out; false when the
    // listing failed (the names seen so far are kept).
    [[nodiscard]] virtual bool List(int folder, std::vector<std::string>& names) = 0;
    // The same with what each name is: where the listing tells it (a share),
    // without asking once more per name.
    [[nodiscard]] virtual bool ListLooked(int folder, std::vector<ListedName>& entries) = 0;
    // The same where which file each name is need not be told: st_ino is 0
    // where telling it would cost more (a share's client asks itself for
    // its connection once per name to tell it); kind, size, dates and
    // st_dev are as ListLooked tells them. Enough to decide what to copy,
    // never to tell one file from another.
    [[nodiscard]] virtual bool ListLookedWithoutIds(int folder, std::vector<ListedName>& entries) {
        return ListLooked(folder, entries);
    }
    // Whether ListLooked tells what each name is from the listing itself
    // (a share): then one listing of a folder costs less than a look at
    // each of its names.
    [[nodiscard]] virtual bool ListingTellsKinds(int folder) = 0;
    // What a name in an open folder is, a link seen as itself.
    [[nodiscard]] virtual bool Look(int folder, const char* name, struct stat& st) = 0;
    // Removes a file or a link (never what it points to).
    [[nodiscard]] virtual bool Remove(int folder, const char* name) = 0;
    // Removes an empty folder; false with ENOTEMPTY (or EEXIST) while it
    // holds anything.
    [[nodiscard]] virtual bool RemoveFolder(int folder, const char* name) = 0;
    // Whether a name of an open folder that was seen as a file can be
    // opened for reading now, as far as that can be told without opening.
    [[nodiscard]] virtual bool CanRead(int folder, const char* name) = 0;
    // The mount a name in an open folder belongs to ("" for the folder
    // itself), not through a link; nullopt where that is not told.
    [[nodiscard]] virtual std::optional<std::uint64_t> MountAt(int folder, const char* name) = 0;
    // Whether the errno of a failed operation on a handle says that its
    // side stopped answering as a whole (a share whose server is gone),
    // rather than that one entry failed.
    [[nodiscard]] virtual bool StoppedAnswering(int handle, int error) = 0;
    // Renames within one folder, replacing what the new name held.
    [[nodiscard]] virtual bool Rename(int folder, const char* from, const char* to) = 0;
    // Moves a file of an open folder into another open folder of the same
    // destination under the same name, replacing what that name held there.
    [[nodiscard]] virtual bool MoveInto(int from, const char* name, int to) = 0;
    // Makes what was written on the folder's file system durable.
    [[nodiscard]] virtual bool Flush(int folder) = 0;
    // Where a copy's date is set on the folder's file system.
    [[nodiscard]] virtual DatePlace DatePlaceIn(int folder) = 0;
    // Whether a file of the folder closed through Close is closed on its
    // file system when Close returns, so that a date set by name afterwards
    // is the last word on it. A mount's client may close later (FUSE), and
    // the server then stamps its own time: there only a rename between the
    // close and the date makes sure.
    [[nodiscard]] virtual bool ClosedWhenCloseReturns(int folder) = 0;
    // Whether the folder's kind of file system matches names without regard
    // to case, as far as its kind tells (a probe tells better).
    [[nodiscard]] virtual bool FoldsCaseByKind(int folder) = 0;
    // Sets the dates of a name in an open folder, not through a link.
    [[nodiscard]] virtual bool SetTimesAt(int folder, const char* name,
                                          const timespec times[2]) = 0;
    // The permission bits of a name in an open folder, not through a link.
    [[nodiscard]] virtual bool SetModeAt(int folder, const char* name, mode_t mode) = 0;
    virtual void CloseFolder(int folder) = 0;

    // --- files ---

    // A new file without a name in an open folder, for writing; -1 with
    // errno set (see UnnamedFilesUnsupported) where the file system has none.
    [[nodiscard]] virtual int CreateUnnamed(int folder, mode_t mode) = 0;
    // Gives a file made by CreateUnnamed a name: 0, or the errno (EEXIST
    // when the name is taken: it is never replaced).
    [[nodiscard]] virtual int NameUnnamed(int file, int folder, const char* name) = 0;
    // A new file of that name, never an existing one or through a link.
    [[nodiscard]] virtual int CreateFile(int folder, const char* name, mode_t mode) = 0;
    // Copies up to `size` bytes from a local file's offset to the file's
    // offset without passing them through the caller; -1 with errno
    // (EXDEV, EOPNOTSUPP, ...) where it cannot.
    [[nodiscard]] virtual ssize_t CopyIn(int source, int file, size_t size) = 0;
    // Writes all bytes or fewer with errno set; returns how many.
    [[nodiscard]] virtual size_t Write(int file, const char* data, size_t size) = 0;
    // Moves the file's write offset; the bytes skipped stay a hole.
    [[nodiscard]] virtual bool Seek(int file, off_t offset) = 0;
    // Sets the file's size (a hole where it grows).
    [[nodiscard]] virtual bool SetSize(int file, off_t size) = 0;
    [[nodiscard]] virtual bool SetTimes(int file, const timespec times[2]) = 0;
    // The permission bits of an open file or folder.
    [[nodiscard]] virtual bool SetMode(int handle, mode_t mode) = 0;
    // What an open file or folder is now.
    [[nodiscard]] virtual bool LookAt(int handle, struct stat& st) = 0;
    // False on a late write error (network shares report them here).
    [[nodiscard]] virtual bool Close(int file) = 0;

    // --- the run's own files (logs, flags, totals) ---

    // An existing regular file of an open folder for reading, never through
    // a link; -1 with EINVAL when the name is no regular file.
    [[nodiscard]] virtual int OpenToRead(int folder, const char* name) = 0;
    // Reads up to `size` bytes; 0 at the end, -1 with errno.
    [[nodiscard]] virtual ssize_t Read(int file, char* data, size_t size) = 0;
    // A regular file of an open folder, made when missing, for writing at
    // its end, never through a link; -1 with EINVAL when the name is no
    // regular file (a folder, a FIFO: nothing is written into those).
    [[nodiscard]] virtual int OpenToAppend(int folder, const char* name, mode_t mode) = 0;

    // --- other clients, for files written side by side ---

    // Where every request waits for its answer from afar (a share), new
    // files are written by several clients of the same destination at once,
    // each on a thread of its own: another client of the destination of the
    // open folder, or null where that gains nothing (a local disk).
    [[nodiscard]] virtual std::unique_ptr<Destination> NewClient(int /*folder*/) { return nullptr; }
    // What another client of the same destination needs to open an open
    // folder of this one without asking anything again (AdoptFolder);
    // empty where no client is offered.
    [[nodiscard]] virtual std::string FolderAddress(int /*folder*/) { return {}; }
    // A folder of FolderAddress, open in this client (closed by
    // CloseFolder); -1 with errno set where it cannot be.
    [[nodiscard]] virtual int AdoptFolder(const std::string& /*address*/) {
        errno = EOPNOTSUPP;
        return -1;
    }
};

// A destination folder held open for a while, closed through the seam that
// opened it whatever way the holder leaves.
class OpenDestinationFolder {
public:
    OpenDestinationFolder(Destination& destination, int handle)
        : destination_(destination), handle_(handle) {}
    ~OpenDestinationFolder() {
        if (handle_ >= 0) destination_.CloseFolder(handle_);
    }
    OpenDestinationFolder(const OpenDestinationFolder&) = delete;
    OpenDestinationFolder& operator=(const OpenDestinationFolder&) = delete;
    int Handle() const { return handle_; }

private:
    Destination& destination_;
    int handle_;
};

// True for an errno of SetMode or SetModeAt that says the file system keeps
// no permission bits of its own (many shares): the copy keeps what it keeps.
inline bool KeepsNoModeBits(int error) { return error == EOPNOTSUPP || error == ENOSYS; }

}  // namespace halvora
