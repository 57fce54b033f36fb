/*
 * Walks the open descriptors of a process through /proc and reports the size of the biggest
 * unfinished file under a folder.
 */
#include "tests/support/copy_in_progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace halvora::test {

namespace fs = std::filesystem;

std::uintmax_t CopyInProgress(const std::string& folder, pid_t pid) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    // The closing slash keeps a folder /data from also matching /database/x.
    const std::string inFolder = folder + "/";
    std::uintmax_t size = 0;
    // If the process has already ended, the listing is empty and the result is 0.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fds, ec)) {
        std::error_code linkError;
        std::string target = fs::read_symlink(entry.path(), linkError).string();
        if (linkError || !target.starts_with(inFolder)) continue;
        std::string name = target.substr(inFolder.size());
        // The kernel shows a file without a name as "#inode (deleted)".
        bool unnamed = name.starts_with("#") && name.ends_with(" (deleted)");
        if (!unnamed && !name.starts_with(".hv~")) continue;
        struct stat st;
        // stat follows the /proc link to the open file itself, so a file without a name can be
        // measured too.
        if (::stat(entry.path().c_str(), &st) == 0) {
            size = std::max(size, static_cast<std::uintmax_t>(st.st_size));
        }
    }
    return size;
}

}  // namespace halvora::test
