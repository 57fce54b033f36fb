#include "common/core/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/core/read_all.h"
#include "common/core/write_all.h"

namespace halvora {

std::vector<std::string> SplitLines(std::string_view content) {
    if (content.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
        content.remove_prefix(kUtf8ByteOrderMark.size());
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t stop = content.find_first_of("\r\n", start);
        if (stop == std::string_view::npos) {
            lines.emplace_back(content.substr(start));
            break;
        }
        lines.emplace_back(content.substr(start, stop - start));
        bool crLf = content[stop] == '\r' && stop + 1 < content.size() && content[stop + 1] == '\n';
        start = stop + (crLf ? 2 : 1);
    }
    return lines;
}

bool NamesNonRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string content;
    bool ok = ReadAll(fd, content);
    ::close(fd);
    if (!ok) return std::nullopt;
    return content;
}

std::string ParentFolder(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

bool CreateFolders(const std::string& folder) {
    if (folder.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

bool AppendLines(const std::string& path, const std::vector<std::string>& lines,
                 AppendFailure* failure) {
    AppendFailure ignored;
    AppendFailure& why = failure ? *failure : ignored;
    why = AppendFailure::CannotWrite;
    if (path.empty()) return false;
    // Checked before the open too: opening a device can have effects of its own.
    if (NamesNonRegularFile(path)) {
        why = AppendFailure::NotRegularFile;
        return false;
    }
    CreateFolders(ParentFolder(path));
    // Not opened with O_APPEND: a FUSE SMB client (smbnetfs) cannot open a
    // file so, and its whole mount then fails for seconds. The end is sought
    // instead (which asks such a file system for the size), and append mode
    // is switched on after the open, where the kernel keeps it alone, so that
    // two runs writing one log at once on a local disk still never overwrite
    // each other's lines.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        // A FIFO without a reader refuses a non-blocking open.
        if (errno == ENXIO || errno == EISDIR) why = AppendFailure::NotRegularFile;
        return false;
    }
    struct stat st {};
    bool statOk = ::fstat(fd, &st) == 0;
    if (!statOk || !S_ISREG(st.st_mode)) {
        if (statOk) why = AppendFailure::NotRegularFile;
        ::close(fd);
        return false;
    }
    if (::lseek(fd, 0, SEEK_END) < 0) {
        ::close(fd);
        return false;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_APPEND);
    std::string buffer;
    for (const std::string& line : lines) {
        buffer += line;
        buffer += kLineEnd;
    }
    bool ok = WriteAll(fd, buffer);
    if (::close(fd) != 0) ok = false;
    if (ok) why = AppendFailure::None;
    return ok;
}

}  // namespace halvora
