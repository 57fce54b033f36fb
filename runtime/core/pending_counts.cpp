/*
 * Keeps figures of bytes and files, each tied to a totals file, as lines of a text file in a local
 * folder until they are removed by id. Add and Remove take the local lock, read the whole list,
 * change it and write it back through a temporary file and a rename. For reads without the lock,
 * since the rename shows it either the old list or the new one. Add, For and Remove leave the
 * reason in problem_ when they return false. NewId joins a name kept in the folder with fresh
 * random digits.
 */
#include "runtime/core/pending_counts.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "common/core/ascii.h"
#include "common/core/path_parts.h"
#include "common/core/temporary_name.h"
#include "common/core/text_file.h"
#include "common/core/write_all.h"

namespace halvora {

namespace {

constexpr const char* kPendingFile = "pending-counts.txt";
constexpr const char* kLocalLock = "pending-counts.lock";
constexpr const char* kOwnerFile = "owner";
// Two runs of this computer hold the local lock for a few writes at most.
constexpr std::chrono::seconds kLocalLockWait{10};

std::string RandomHex() {
    std::random_device random;
    // Two groups of eight hex digits and the closing null make 17.
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", random(), random());
    return text;
}

// Held for a read-modify-write of the pending file.
class LocalLock {
public:
    // The lock sits on a file of its own because each write replaces the pending file by a rename,
    // and a lock on the replaced file would not keep out a run that opens the new one. A failure,
    // or ten seconds of waiting, leaves fd_ at -1, so callers must ask Held() before they change
    // the list.
    explicit LocalLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) return;
        auto until = std::chrono::steady_clock::now() + kLocalLockWait;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() >= until) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~LocalLock() {
        // Closing the descriptor releases the flock; the file itself stays, so later runs lock the
        // same inode.
        if (fd_ >= 0) ::close(fd_);
    }
    LocalLock(const LocalLock&) = delete;
    LocalLock& operator=(const LocalLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool ParseCount(const std::string& line, PendingCount& count) {
    // With | standing for the tab, "id|10|2|/t" gives a = 2, b = 5 and c = 7, hence "10", "2" and
    // "/t". A missing tab passes npos on to c, so one test covers all three. The path comes last
    // and runs to the end of the line, so it may hold tabs itself.
    size_t a = line.find('\t');
    size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    size_t c = b == std::string::npos ? b : line.find('\t', b + 1);
    if (c == std::string::npos) return false;
    long long bytes = 0;
    long long files = 0;
    if (!ParseInt64(line.substr(a + 1, b - a - 1), bytes) ||
        !ParseInt64(line.substr(b + 1, c - b - 1), files) || bytes < 0 || files < 0) {
        return false;
    }
    count.Id = line.substr(0, a);
    count.Bytes = static_cast<std::uint64_t>(bytes);
    count.Files = static_cast<std::uint64_t>(files);
    count.TotalsFile = line.substr(c + 1);
    return !count.Id.empty() && !count.TotalsFile.empty();
}

}  // namespace

std::string PendingCounts::DefaultFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // Only an absolute path counts, as the XDG rules say.
    if (state != nullptr && state[0] == '/') return JoinPath(state, "halvora");
    const char* home = std::getenv("HOME");
    std::string base = home != nullptr && home[0] == '/' ? home : "";
    if (base.empty()) {
        if (passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr) {
            base = entry->pw_dir;
        }
    }
    if (base.empty() || base[0] != '/') return {};
    return JoinPath(base, ".local/state/halvora");
}

std::string PendingCounts::File() const { return JoinPath(folder_, kPendingFile); }

std::string PendingCounts::Owner() {
    if (!owner_.empty()) return owner_;
    std::string path = JoinPath(folder_, kOwnerFile);
    auto firstLine = [](const std::optional<std::string>& content) {
        std::vector<std::string> lines =
            content ? SplitLines(*content) : std::vector<std::string>();
        return lines.empty() ? std::string() : Trim(lines[0]);
    };
    std::optional<std::string> known = ReadWholeFile(path);
    if (firstLine(known).empty()) {
        // Made beside and linked into place: of two first runs at once, one
        // name wins and both read it.
        CreateFolders(folder_);
        std::string temporary;
        int fd = CreateTemporaryBeside(path, 0600, temporary);
        if (fd >= 0) {
            // Qualified, because the member WriteAll hides the free function of that name.
            bool ok = halvora::WriteAll(fd, RandomHex() + "\r\n");
            ok = ::fsync(fd) == 0 && ok;
            ::close(fd);
            if (ok) {
                // link fails when the name already exists, so it never replaces an owner another
                // run has put there; its result can be ignored because the file is read again
                // below.
                [[maybe_unused]] int linked = ::link(temporary.c_str(), path.c_str());
            }
            ::unlink(temporary.c_str());
        }
        known = ReadWholeFile(path);
    }
    // A dash in the owner is refused below too, since NewId sets one between the owner and the
    // random part.
    std::string owner = firstLine(known);
    // Without a lasting owner the figures still get ids no one else has.
    owner_ =
        owner.empty() || owner.find_first_of("\t\r\n -") != std::string::npos ? RandomHex() : owner;
    return owner_;
}

std::string PendingCounts::NewId() { return Owner() + "-" + RandomHex() + RandomHex(); }

bool PendingCounts::ReadAll(std::vector<PendingCount>& counts) {
    counts.clear();
    std::optional<std::string> content = ReadWholeFile(File());
    if (!content) {
        // No file yet is an empty list. Other failures must stop the caller, because Add would
        // otherwise write back a list holding only its new entry.
        if (errno == ENOENT) return true;
        problem_ = "the pending figures " + File() + " cannot be read: " + std::strerror(errno);
        return false;
    }
    for (const std::string& line : SplitLines(*content)) {
        PendingCount count;
        // A damaged line (a hand edit) is skipped, never guessed at.
        if (ParseCount(line, count)) counts.push_back(count);
    }
    return true;
}

bool PendingCounts::WriteAll(const std::vector<PendingCount>& counts) {
    std::string text;
    for (const PendingCount& c : counts) {
        text += c.Id + "\t" + std::to_string(c.Bytes) + "\t" + std::to_string(c.Files) + "\t" +
                c.TotalsFile + "\r\n";
    }
    std::string temporary;
    int fd = CreateTemporaryBeside(File(), 0600, temporary);
    bool ok = fd >= 0 && halvora::WriteAll(fd, text) && ::fsync(fd) == 0;
    // Saved at once, as the close and unlink below may change errno.
    int error = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // The contents are synced before the name changes, so a crash should leave the old list or the
    // complete new one.
    if (ok && ::rename(temporary.c_str(), File().c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        if (fd >= 0) ::unlink(temporary.c_str());
        problem_ = "the pending figures " + File() + " cannot be written: " + std::strerror(error);
        return false;
    }
    // The rename is only as lasting as the folder entry that records it.
    int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool PendingCounts::Add(const PendingCount& count) {
    // A line end in a path would split its line into two damaged ones.
    if (count.TotalsFile.find_first_of("\r\n") != std::string::npos ||
        count.Id.find_first_of("\t\r\n") != std::string::npos) {
        problem_ = "a totals file whose name holds a line end cannot have pending figures";
        return false;
    }
    if (folder_.empty() || !CreateFolders(folder_)) {
        problem_ = "the folder of pending figures " + folder_ + " cannot be made";
        return false;
    }
    // Held until the return, so no other run can write between this read and write and have its
    // entry lost.
    LocalLock lock(JoinPath(folder_, kLocalLock));
    if (!lock.Held()) {
        problem_ = "the pending figures in " + folder_ + " cannot be locked";
        return false;
    }
    std::vector<PendingCount> counts;
    if (!ReadAll(counts)) return false;
    counts.push_back(count);
    return WriteAll(counts);
}

// The result is emptied before the read, so a failure leaves no figures of an earlier call in it.
// Paths are compared byte for byte: another spelling of the same file finds nothing.
bool PendingCounts::For(const std::string& totalsFile, std::vector<PendingCount>& counts) {
    std::vector<PendingCount> all;
    counts.clear();
    if (!ReadAll(all)) return false;
    for (PendingCount& c : all) {
        if (c.TotalsFile == totalsFile) counts.push_back(std::move(c));
    }
    return true;
}

bool PendingCounts::Remove(const std::set<std::string>& ids) {
    if (ids.empty()) return true;
    LocalLock lock(JoinPath(folder_, kLocalLock));
    if (!lock.Held()) {
        problem_ = "the pending figures in " + folder_ + " cannot be locked";
        return false;
    }
    std::vector<PendingCount> counts;
    if (!ReadAll(counts)) return false;
    std::vector<PendingCount> kept;
    for (PendingCount& c : counts) {
        if (!ids.count(c.Id)) kept.push_back(std::move(c));
    }
    // Ids that are not in the list are no error and cause no rewrite. Moving entries into kept
    // does not change the size of counts, so the comparison holds.
    if (kept.size() == counts.size()) return true;
    return WriteAll(kept);
}

}  // namespace halvora
