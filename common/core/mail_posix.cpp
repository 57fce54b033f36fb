#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

std::string CopyAttachmentPrivately(const MailMessage& message, const std::string& tempRoot) {
    if (message.AttachmentName.empty() || message.AttachmentName.find('/') != std::string::npos) {
        return {};
    }
    std::optional<std::string> content = ReadWholeFile(message.AttachmentPath);
    if (!content) return {};
    std::string folder = tempRoot + "/halvora-mail-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return {};
    std::string copy = JoinPath(folder, message.AttachmentName);
    int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    bool ok = WriteAll(fd, *content);
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(copy.c_str());
        ::rmdir(folder.c_str());
        return {};
    }
    return copy;
}

MailHandOver SendWithXdgEmail(const MailMessage& message, const std::string& tempRoot,
                              std::chrono::milliseconds wait) {
    std::string copy = CopyAttachmentPrivately(message, tempRoot);
    if (copy.empty()) return MailHandOver::Failed;
    // The copy stays: the mail program may read it after xdg-email returns.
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
