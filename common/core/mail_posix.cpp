#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <thread>

#include "common/core/mail.h"
#include "common/core/path_parts.h"
#include "common/core/text_file.h"
#include "common/core/write_all.h"

extern char** environ;

namespace halvora {

std::vector<std::string> XdgEmailArguments(const MailMessage& message,
                                           const std::string& attachmentCopy) {
    // "--" is not understood by every xdg-email; the address is a value of
    // the build and never begins with "-".
    return {"--subject",    message.Subject,         "--body", message.NoteText, "--attach",
            attachmentCopy, message.RecipientAddress};
}

std::string CounterMailFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // Only an absolute path counts, as the XDG rules say.
    std::string base = cache != nullptr && cache[0] == '/' ? JoinPath(cache, "halvora") : "";
    if (base.empty()) {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return {};
        base = JoinPath(home, ".cache/halvora");
    }
    return JoinPath(base, "counter-mail");
}

std::string CopyAttachmentPrivately(const MailMessage& message, const std::string& folder) {
    if (folder.empty() || message.AttachmentName.empty() ||
        message.AttachmentName.find('/') != std::string::npos) {
        return {};
    }
    std::optional<std::string> content = ReadWholeFile(message.AttachmentPath);
    if (!content) return {};
    if (!CreateFolders(folder)) return {};
    // Ours alone: a folder of this user, no link, nobody else let in.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        ::chmod(folder.c_str(), 0700) != 0) {
        return {};
    }
    // The copy of the last mail: its mail program has long read it.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return {};
    if (DIR* listing = ::fdopendir(::dup(dir))) {
        while (dirent* entry = ::readdir(listing)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") ::unlinkat(dir, name.c_str(), 0);
        }
        ::closedir(listing);
    }
    int fd = ::openat(dir, message.AttachmentName.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    ::close(dir);
    if (fd < 0) return {};
    std::string copy = JoinPath(folder, message.AttachmentName);
    bool ok = WriteAll(fd, *content);
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(copy.c_str());
        return {};
    }
    return copy;
}

MailHandOver SendWithXdgEmail(const MailMessage& message, const std::string& folder,
                              std::chrono::milliseconds wait) {
    std::string copy = CopyAttachmentPrivately(message, folder);
    if (copy.empty()) return MailHandOver::Failed;
    // The copy stays until the next mail: the mail program may read it
    // after xdg-email returns.
    std::vector<std::string> strings = {"xdg-email"};
    for (std::string& a : XdgEmailArguments(message, copy)) strings.push_back(std::move(a));
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return MailHandOver::NoMailProgram;
    }
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        int status = 0;
        pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            if (!WIFEXITED(status)) return MailHandOver::Failed;
            // xdg-email: 3 = a required tool is missing, 4 = the action failed.
            int code = WEXITSTATUS(status);
            if (code == 0) return MailHandOver::HandedOver;
            return code == 3 || code == 127 ? MailHandOver::NoMailProgram : MailHandOver::Failed;
        }
        if (done < 0 && errno != EINTR) return MailHandOver::Failed;
        if (std::chrono::steady_clock::now() >= deadline) {
            // Still open with its compose window: it has the message. A
            // thread reaps it so it never stays our zombie.
            std::thread([child] {
                int status = 0;
                while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
                }
            }).detach();
            return MailHandOver::HandedOver;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace halvora
