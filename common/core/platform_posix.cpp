/*
 * Answers the Platform calls on Linux from system calls and by starting other programs.
 * OpenDocument, RequestPowerOff and StartProgram go through SpawnDetached, which learns over a
 * pipe whether the start worked, so their true means started, not finished. RecordingPlatform
 * instead appends a line to a file for documents, power-off and mail, and
 * WithEffectsFromEnvironment decides at run time whether it wraps the given platform.
 */
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/core/platform.h"
#include "common/core/text_file.h"

extern char** environ;

namespace halvora {

namespace {
constexpr size_t kMaxComputerName = 15;

// Starts a program with an argument vector, detached from us: a middle child
// starts it and exits at once, so it never becomes our zombie and survives us.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingFolder, bool searchPath) {
    std::vector<std::string> argvStrings;
    argvStrings.push_back(program);
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into argvStrings, so it must be complete before this loop and stay
    // unchanged until the child is started.
    for (std::string& s : argvStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    pid_t middle = ::fork();
    if (middle < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (middle == 0) {
        ::setsid();
        // A failed chdir exits without writing, so the parent reads end of file (n is 0) and
        // returns false.
        if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0) _exit(127);
        pid_t child = 0;
        // posix_spawnp looks a bare name up in PATH; posix_spawn takes it as a path, a relative
        // one counted from workingFolder after the chdir.
        int rc = searchPath
                     ? ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ)
                     : ::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ);
        char ok = rc == 0 ? 1 : 0;
        ssize_t ignored = ::write(pipeFds[1], &ok, 1);
        (void)ignored;
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(0);
    }
    ::close(pipeFds[1]);
    char ok = 0;
    // Our write end must be closed by now, or this would block forever when the middle child ends
    // without writing.
    ssize_t n = ::read(pipeFds[0], &ok, 1);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(middle, &status, 0);
    return n == 1 && ok == 1;
}
}  // namespace

std::string ComputerNameFromHostName(const std::string& hostName) {
    std::string name = hostName.substr(0, hostName.find('.'));
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // Fifteen characters, not bytes, and never half a UTF-8 letter: the
    // lists' names are checked and compared as characters.
    size_t characters = 0;
    for (size_t at = 0; at < name.size(); ++at) {
        // Continuation bytes are not counted, so the cut falls on the first byte of the 16th
        // character: 14 ASCII letters, "ü" and "x" keep 16 bytes, which are 15 characters.
        if ((static_cast<unsigned char>(name[at]) & 0xC0) == 0x80) continue;
        if (++characters > kMaxComputerName) {
            name.resize(at);
            break;
        }
    }
    return name.empty() ? kUnknownComputerName : name;
}

std::string PosixPlatform::ComputerName() {
    char buffer[HOST_NAME_MAX + 1] = {};
    // The last byte of the zeroed buffer is held back, so the name stays terminated even if it
    // fills the rest.
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return kUnknownComputerName;
    return ComputerNameFromHostName(buffer);
}

std::string PosixPlatform::ProgramFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.is_absolute()) return {};
    std::string folder = exe.parent_path().string();
    // A program directly in the root has the parent "/", which must not become "//".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

void PosixPlatform::Beep() {
    // Only a terminal gets the bell, so a redirected stderr holds no stray control byte.
    if (::isatty(STDERR_FILENO)) {
        ssize_t ignored = ::write(STDERR_FILENO, "\a", 1);
        (void)ignored;
    }
}

bool PosixPlatform::OpenDocument(const std::string& path) {
    return SpawnDetached("xdg-open", {path}, "", true);
}

bool PosixPlatform::RequestPowerOff() {
    // systemctl hands the request to systemd-logind, which checks the
    // caller's right to power off the machine.
    return SpawnDetached("systemctl", {"poweroff"}, "", true);
}

bool PosixPlatform::StartProgram(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& workingFolder) {
    return SpawnDetached(program, args, workingFolder, false);
}

std::string ShortPathName(const std::string& path) {
    std::error_code ec;
    // With ec given, a failed check counts as not existing instead of throwing.
    if (path.empty() || !std::filesystem::exists(path, ec)) return {};
    return path;
}

MailHandOver PosixPlatform::SendMail(const MailMessage& message) {
    return SendWithXdgEmail(message, CounterMailFolder(), std::chrono::seconds(30));
}

RecordingPlatform::RecordingPlatform(std::unique_ptr<Platform> inner, std::string recordFile)
    : inner_(std::move(inner)), recordFile_(std::move(recordFile)) {}

bool RecordingPlatform::OpenDocument(const std::string& path) {
    return AppendLines(recordFile_, {"open " + path});
}

MailHandOver RecordingPlatform::SendMail(const MailMessage& message) {
    bool recorded =
        AppendLines(recordFile_, {"mail " + message.RecipientAddress + " " +
                                  message.AttachmentName + " " + message.AttachmentPath});
    return recorded ? MailHandOver::HandedOver : MailHandOver::Failed;
}

bool RecordingPlatform::RequestPowerOff() { return AppendLines(recordFile_, {"poweroff"}); }

std::unique_ptr<Platform> WithEffectsFromEnvironment(std::unique_ptr<Platform> platform) {
    const char* record = std::getenv(kFakeEffectsVariable);
    // A variable set to nothing counts as unset.
    if (record == nullptr || *record == '\0') return platform;
    return std::make_unique<RecordingPlatform>(std::move(platform), record);
}

}  // namespace halvora
