/*
 * Carries out file work on a share by splitting each path into a parent folder and a last name,
 * opening the folder through the destination, and acting on the name inside it. PlaceOf does that
 * split for the methods that work on one entry, while MakeFolders, Names and ServerNow open the
 * folder they are given. Failures travel by errno: methods returning int hand it back as their
 * result, with 0 for success, and the others leave it for the caller. Clean-up calls may change
 * errno, so it is saved or read before them where it matters.
 */
#include "runtime/core/share_files.h"

#include <unistd.h>

#include <cerrno>
#include <random>

#include "runtime/core/share_path.h"

namespace halvora {

namespace files = share_lock_files;

namespace {

std::string Spelled(const SharePath& path, size_t folders) {
    std::string text = "smb://" + path.server + "/" + path.share;
    for (size_t i = 0; i < folders && i < path.folders.size(); ++i) text += "/" + path.folders[i];
    return text;
}

// Keeps errno of the failure that matters across the clean-up after it.
class KeptErrno {
public:
    KeptErrno() : error_(errno) {}
    ~KeptErrno() { errno = error_; }
    KeptErrno(const KeptErrno&) = delete;
    KeptErrno& operator=(const KeptErrno&) = delete;

private:
    int error_;
};

// A failure that left errno at 0 would otherwise be returned as 0, which callers read as success.
int ErrorOr(int fallback) { return errno != 0 ? errno : fallback; }

}  // namespace

ShareFiles::ShareFiles(std::unique_ptr<Destination> destination)
    : destination_(std::move(destination)) {}

std::optional<std::string> ShareFiles::Normalized(const std::string& path) {
    std::optional<SharePath> share = ParseSharePath(path);
    if (!share) return std::nullopt;
    return Spelled(*share, share->folders.size());
}

// A malformed path equals nothing, not even itself.
bool ShareFiles::SameFile(const std::string& a, const std::string& b) {
    std::optional<SharePath> first = ParseSharePath(a);
    std::optional<SharePath> second = ParseSharePath(b);
    return first && second && ShareKey(*first) == ShareKey(*second);
}

int ShareFiles::OpenFolder(const std::string& folder, bool create) {
    bool created = false;
    return destination_->OpenRoot(folder, create, 0755, created);
}

std::optional<ShareFiles::Place> ShareFiles::PlaceOf(const std::string& path, bool create) {
    std::optional<SharePath> share = ParseSharePath(path);
    if (!share || share->folders.empty()) {
        errno = EINVAL;
        return std::nullopt;
    }
    int folder = OpenFolder(Spelled(*share, share->folders.size() - 1), create);
    if (folder < 0) return std::nullopt;
    Place place;
    place.folder = std::make_unique<OpenDestinationFolder>(*destination_, folder);
    place.name = share->folders.back();
    return place;
}

AppendFailure ShareFiles::AppendLines(const std::string& path,
                                      const std::vector<std::string>& lines) {
    std::optional<Place> place = PlaceOf(path, true);
    if (!place) return AppendFailure::CannotWrite;
    int file = destination_->OpenToAppend(place->Handle(), place->name.c_str(), 0644);
    if (file < 0) {
        // errno must be read before any other call; EINVAL from the open is taken to mean that the
        // name is no regular file.
        return errno == EINVAL ? AppendFailure::NotRegularFile : AppendFailure::CannotWrite;
    }
    std::string buffer;
    for (const std::string& line : lines) {
        buffer += line;
        buffer += kLineEnd;
    }
    // Write and close are separate statements so that a short write does not skip the close.
    bool written = destination_->Write(file, buffer.data(), buffer.size()) == buffer.size();
    // The server reports a write it could not keep when the file is closed.
    bool closed = destination_->Close(file);
    return written && closed ? AppendFailure::None : AppendFailure::CannotWrite;
}

bool ShareFiles::CreateEmpty(const std::string& path) {
    std::optional<Place> place = PlaceOf(path, false);
    if (!place) return false;
    int file = destination_->OpenToAppend(place->Handle(), place->name.c_str(), 0644);
    if (file < 0) return false;
    // The open makes a missing file but keeps the content of one already there, so the size is cut
    // to 0 explicitly. Missing parent folders are not made.
    bool emptied = destination_->SetSize(file, 0);
    bool closed = destination_->Close(file);
    return emptied && closed;
}

bool ShareFiles::Exists(const std::string& path) {
    return Look(path).Kind != files::EntryKind::Missing;
}

files::Entry ShareFiles::Look(const std::string& path) {
    std::optional<Place> place = PlaceOf(path, false);
    if (!place) return {};
    struct stat st {};
    if (!destination_->Look(place->Handle(), place->name.c_str(), st)) {
        // The lock tells a missing lock from a share that failed by errno.
        KeptErrno kept;
        // The folder is let go here, while kept is still alive. Left to the end of the function it
        // would go after kept, which is declared later and destroyed first, and could change the
        // restored errno.
        place.reset();
        return {};
    }
    files::Entry entry;
    if (S_ISDIR(st.st_mode)) {
        entry.Kind = files::EntryKind::Folder;
    } else if (S_ISREG(st.st_mode)) {
        entry.Kind = files::EntryKind::File;
    } else {
        entry.Kind = files::EntryKind::Other;
    }
    entry.Device = st.st_dev;
    entry.Inode = st.st_ino;
    // The server's own time: the share client passes on what it stamped.
    entry.ModifiedAt = st.st_mtime;
    return entry;
}

int ShareFiles::MakeFolder(const std::string& path) {
    std::optional<Place> place = PlaceOf(path, false);
    if (!place) return ErrorOr(EIO);
    // Success yields an open handle to the new folder, which has to be closed even though only its
    // creation was wanted. The parent must already exist.
    int made = destination_->MakeFolder(place->Handle(), place->name.c_str(), 0755);
    if (made < 0) return ErrorOr(EIO);
    destination_->CloseFolder(made);
    return 0;
}

// The folder goes to the destination as given, without ParseSharePath, so the caller supplies the
// spelling that Normalized returns.
int ShareFiles::MakeFolders(const std::string& folder) {
    int made = OpenFolder(folder, true);
    if (made < 0) return ErrorOr(EIO);
    destination_->CloseFolder(made);
    return 0;
}

int ShareFiles::CreateFileWith(const std::string& path, const std::string& content) {
    std::optional<Place> place = PlaceOf(path, false);
    if (!place) return ErrorOr(EIO);
    // A new file only: the server decides that in one step for all clients.
    int file = destination_->CreateFile(place->Handle(), place->name.c_str(), 0644);
    if (file < 0) return ErrorOr(EIO);
    bool written = destination_->Write(file, content.data(), content.size()) == content.size();
    // The write's error is taken before the close can replace it; a close error counts only when
    // the write succeeded. A file that failed here stays in place.
    int error = written ? 0 : ErrorOr(EIO);
    if (!destination_->Close(file) && error == 0) error = ErrorOr(EIO);
    return error;
}

std::optional<std::string> ShareFiles::ReadBounded(const std::string& path, size_t limit) {
    std::optional<Place> place = PlaceOf(path, false);
    if (!place) return std::nullopt;
    int file = destination_->OpenToRead(place->Handle(), place->name.c_str());
    if (file < 0) return std::nullopt;
    // One byte more than the limit tells a longer file from a full one.
    std::string content;
    char buffer[8192];
    bool ok = true;
    // With a limit of 100, a file of 100 bytes goes round again and meets the end, while one of
    // 101 leaves the loop and is refused with EFBIG.
    while (content.size() <= limit) {
        ssize_t n = destination_->Read(file, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<size_t>(n));
    }
    {
        // A failed read must still show its own errno after the close.
        KeptErrno kept;
        (void)destination_->Close(file);
    }
    if (!ok) return std::nullopt;
    if (content.size() > limit) {
        errno = EFBIG;
        return std::nullopt;
    }
    return content;
}

int ShareFiles::Rename(const std::string& from, const std::string& to) {
    std::optional<SharePath> source = ParseSharePath(from);
    std::optional<SharePath> target = ParseSharePath(to);
    if (!source || !target || source->folders.empty() || target->folders.empty()) return EINVAL;
    SharePath sourceFolder = *source;
    SharePath targetFolder = *target;
    sourceFolder.folders.pop_back();
    targetFolder.folders.pop_back();
    // The share client renames within one folder, which is all the lock
    // and the totals file ever need.
    if (ShareKey(sourceFolder) != ShareKey(targetFolder)) return EXDEV;
    std::optional<Place> place = PlaceOf(from, false);
    if (!place) return ErrorOr(EIO);
    if (!destination_->Rename(place->Handle(), place->name.c_str(),
                              target->folders.back().c_str())) {
        return ErrorOr(EIO);
    }
    return 0;
}

int ShareFiles::RemoveFile(const std::string& path) {
    std::optional<Place> place = PlaceOf(path, false);
    if (!place) return ErrorOr(EIO);
    // The share client removes a folder only as a folder; a folder named
    // like a file says so as the kernel would.
    struct stat st {};
    // When the look itself fails, the removal is still tried, and its errno is what the caller
    // gets.
    if (destination_->Look(place->Handle(), place->name.c_str(), st) && S_ISDIR(st.st_mode)) {
        return EISDIR;
    }
    return destination_->Remove(place->Handle(), place->name.c_str()) ? 0 : ErrorOr(EIO);
}

int ShareFiles::RemoveFolder(const std::string& path) {
    std::optional<Place> place = PlaceOf(path, false);
    if (!place) return ErrorOr(EIO);
    return destination_->RemoveFolder(place->Handle(), place->name.c_str()) ? 0 : ErrorOr(EIO);
}

std::vector<std::string> ShareFiles::Names(const std::string& folder) {
    std::vector<std::string> names;
    int open = OpenFolder(folder, false);
    if (open < 0) return names;
    OpenDestinationFolder held(*destination_, open);
    // A listing that broke off is dropped whole, so callers never act on part of a folder. An
    // empty result can therefore mean an empty folder, one that did not open, or a failed listing.
    if (!destination_->List(open, names)) names.clear();
    return names;
}

std::optional<std::time_t> ShareFiles::ServerNow(const std::string& folder) {
    int open = OpenFolder(folder, false);
    if (open < 0) return std::nullopt;
    OpenDestinationFolder held(*destination_, open);
    std::random_device random;
    // The process id and a random number keep probes of clients working in the same folder apart.
    const std::string probe =
        ".hv-clock." + std::to_string(::getpid()) + "." + std::to_string(random());
    int file = destination_->CreateFile(open, probe.c_str(), 0600);
    if (file < 0) return std::nullopt;
    // A write makes the server stamp the file with its own time; a create
    // alone may carry the time the client asked for.
    bool written = destination_->Write(file, "t", 1) == 1;
    bool closed = destination_->Close(file);
    struct stat st {};
    // The time is looked up only after a good write and close, and before the probe is removed.
    bool seen = written && closed && destination_->Look(open, probe.c_str(), st);
    (void)destination_->Remove(open, probe.c_str());
    if (!seen) return std::nullopt;
    return st.st_mtime;
}

}  // namespace halvora
