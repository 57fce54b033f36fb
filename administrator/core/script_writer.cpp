#include "administrator/core/script_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/core/temporary_name.h"
#include "common/core/text_file.h"
#include "common/core/write_all.h"

namespace halvora::admin {

std::string JobLine(const ScriptJob& job) {
    std::string line;
    line.append("/S:").append(job.Source);
    line.append(" /D:").append(job.Destination);
    line.append(job.CopyAlways ? " /A:TRUE" : " /A:FALSE");
    if (job.Sync) line.append(" /SYNC");
    line.append(" /L:").append(job.LogFile);
    // The blank is written also when nothing follows: it ends the log value.
    line.append(" ");
    switch (job.Filter) {
        case FilterChoice::AllFiles:
            break;
        case FilterChoice::SkipListed:
            line.append("/FILES_SKIP:").append(job.Extensions);
            break;
        case FilterChoice::OnlyListed:
            line.append("/FILES_ONLY:").append(job.Extensions);
            break;
    }
    return line;
}

std::string ScriptContent(const std::vector<ScriptJob>& jobs) {
    std::string content;
    for (const ScriptJob& job : jobs) {
        content += JobLine(job);
        content += kLineEnd;
    }
    return content;
}

namespace {
SaveResult Failure(int error) { return {false, std::strerror(error)}; }

// The file the save replaces: the target, or what a link there names.
std::string RealTarget(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path target = path;
    for (int hops = 0; hops < 40 && fs::is_symlink(target, error); ++hops) {
        fs::path next = fs::read_symlink(target, error);
        if (error) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target.string();
}
}  // namespace

SaveResult SaveScriptFile(const std::string& path, const std::vector<ScriptJob>& jobs) {
    if (path.empty()) return Failure(ENOENT);
    const std::string target = RealTarget(path);
    std::string parent = ParentFolder(target);
    const std::string folder = parent.empty() ? std::string(".") : parent;
    std::string name = target.substr(target.find_last_of('/') + 1);
    if (name.empty()) return Failure(EISDIR);

    // A folder in the way is reported before anything is written.
    struct stat existing {};
    bool replacing = ::stat(target.c_str(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode)) return Failure(EISDIR);

    std::string temp;
    int fd = CreateTemporaryBeside(target, 0600, temp);
    if (fd < 0) return Failure(errno);
    // The new script may be read by whoever could read the old one.
    mode_t mode = replacing ? (existing.st_mode & 07777) : 0;
    if (!replacing) {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    int error = 0;
    if (::fchmod(fd, mode) != 0 || !WriteAll(fd, ScriptContent(jobs)) || ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return Failure(error);
    }
    // The rename itself reaches the disk with the folder.
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return {true, {}};
}

}  // namespace halvora::admin
