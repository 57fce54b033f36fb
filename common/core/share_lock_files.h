#pragma once
// The few file operations the share lock is made of, in one place: a client
// that reaches the share in another way (a native SMB client) supplies these
// as a Files of its own and the lock's rules stay as they are. Each sets
// errno like the call it stands for. The free functions are the kernel's
// (a local disk or a mounted share).

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace halvora::share_lock_files {

// The longest holder file a lock reads: a few lines of name, number and
// time. Anything longer is not a holder we wrote, and is never read whole.
inline constexpr size_t kHolderLimit = 4096;

enum class EntryKind { Missing, Folder, File, Other };

struct Entry {
    EntryKind Kind = EntryKind::Missing;
    dev_t Device = 0;
    ino_t Inode = 0;
    // As the server reports it, never this computer's guess.
    std::time_t ModifiedAt = 0;
};

// The entry itself (a link is not followed); Kind Missing with errno when
// it cannot be looked at.
Entry Look(const std::string& path);

// Creates a folder; 0 or the errno of the refusal.
int MakeFolder(const std::string& path);

// Creates a new file (never replacing one, never through a link) holding
// content; 0 or the errno.
int CreateFileWith(const std::string& path, const std::string& content);

// At most `limit` bytes of a regular file, without following a link and
// without blocking on a FIFO. nullopt with errno on failure; EFBIG when the
// file is longer than the limit, EINVAL when it is no regular file.
std::optional<std::string> ReadBounded(const std::string& path, size_t limit = kHolderLimit);

// rename(2): in one step, also across clients of a share.
int Rename(const std::string& from, const std::string& to);
int RemoveFile(const std::string& path);
int RemoveFolder(const std::string& path);

// The names in a folder (without "." and ".."); empty when it cannot be listed.
std::vector<std::string> Names(const std::string& folder);

// The time on the clock of the server that holds `folder`: the modification
// time the server gives a file this process has just created and written
// there (and then removed). nullopt when no file can be made there.
std::optional<std::time_t> ServerNow(const std::string& folder);

// Creates a folder and its missing parents; 0 or the errno.
int MakeFolders(const std::string& folder);

// The same operations on a share reached in some way, by path.
class Files {
public:
    virtual ~Files() = default;
    virtual Entry Look(const std::string& path) = 0;
    virtual int MakeFolder(const std::string& path) = 0;
    virtual int MakeFolders(const std::string& folder) = 0;
    virtual int CreateFileWith(const std::string& path, const std::string& content) = 0;
    virtual std::optional<std::string> ReadBounded(const std::string& path, size_t limit) = 0;
    virtual int Rename(const std::string& from, const std::string& to) = 0;
    virtual int RemoveFile(const std::string& path) = 0;
    virtual int RemoveFolder(const std::string& path) = 0;
    virtual std::vector<std::string> Names(const std::string& folder) = 0;
    virtual std::optional<std::time_t> ServerNow(const std::string& folder) = 0;
};

// The free functions above as a Files.
Files& Kernel();

}  // namespace halvora::share_lock_files
