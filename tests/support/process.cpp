/*
 * Starts programs as children of a test, gathers their output and exit status, and prepares the
 * folders, settings and environment they run with. Both ways of starting fork and hand over to
 * ExecChild. RunProcess reads the output through pipes while it waits; StartProcess sends it to
 * files and returns at once, and its result then goes to WaitProcess, which reaps the child before
 * it reads those files. Both waits end in WaitChild, which enforces the deadline.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace halvora::test {

// The environment variable wins over the path compiled in, even when it is set but empty.
std::string BinDir() {
    const char* dir = std::getenv("HALVORA_BIN_DIR");
    return dir != nullptr ? dir : HALVORA_TEST_BIN_DIR;
}

std::string SourceDir() { return HALVORA_TEST_SOURCE_DIR; }

std::string DeliveredLanguageIni() { return ReadFile(BinDir() + "/Language.ini"); }

std::string DeliveredLanguageIniWith(const std::string& settingsLines) {
    std::string ini = DeliveredLanguageIni();
    for (size_t at = 0; at < settingsLines.size();) {
        size_t end = settingsLines.find("\r\n", at);
        if (end == std::string::npos) end = settingsLines.size();
        // Takes the key with its equals sign: for "KEY=value" at 0 the '=' is at 3, so 3 - 0 + 1 =
        // 4 characters, "KEY=". With the line feed put before it in the search, "MYKEY=" does not
        // match.
        std::string key = settingsLines.substr(at, settingsLines.find('=', at) - at + 1);
        size_t old = ini.find("\n" + key);
        if (old != std::string::npos) {
            size_t lineEnd = ini.find('\n', old + 1);
            // Erases from the line's first character through its line feed, lineEnd - old
            // characters, and leaves the line feed of the line before.
            ini.erase(old + 1, lineEnd == std::string::npos ? std::string::npos : lineEnd - old);
        }
        // Steps over CR LF; after a last line without one, this lands past the end and stops the
        // loop.
        at = end + 2;
    }
    // Without a line end here, the first new setting would be glued to the last old line.
    if (!ini.empty() && ini.back() != '\n') ini += "\r\n";
    return ini + settingsLines;
}

ProcessOptions UnattendedRunOptions(const std::string& folder, std::chrono::milliseconds timeout) {
    ProcessOptions options;
    options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                           {"HALVORA_NONINTERACTIVE", "1"},
                           {"HALVORA_FAKE_EFFECTS", folder + "/effects.log"},
                           // Figures a run keeps for later stay in the test's folder.
                           {"XDG_STATE_HOME", folder + "/state"},
                           {"LC_ALL", "C"}};
    // The folder must exist by the time the child starts, or ExecChild exits with 126.
    options.workingFolder = folder;
    options.timeout = timeout;
    return options;
}

std::string MakeProgramFolder(const std::string& tempFolder, const std::string& languageIni) {
    namespace fs = std::filesystem;
    std::string folder = tempFolder + "/program";
    fs::create_directories(folder);
    for (const char* program : {"halvora", "libhalvora-runtime-core.so", "halvora-window.so",
                                "halvora-starter", "halvora-admin"}) {
        // A program that was not built is skipped. One already copied makes copy_file throw, so
        // each temp folder takes one call.
        fs::path binary = fs::path(BinDir()) / program;
        // A copy, not a link: the program finds its folder from its own path.
        if (fs::exists(binary)) fs::copy_file(binary, fs::path(folder) / program);
    }
    if (fs::exists(BinDir() + "/HELP")) {
        fs::copy(BinDir() + "/HELP", folder + "/HELP", fs::copy_options::recursive);
    }
    // Empty text means the folder gets no Language.ini at all.
    if (!languageIni.empty()) WriteFile(folder + "/Language.ini", languageIni);
    return folder;
}

namespace {
// In the forked child: the environment and folder of the options, then the
// program. Never returns.
[[noreturn]] void ExecChild(const std::vector<std::string>& argv, const ProcessOptions& options) {
    // Removal comes first, so a name given in both lists ends up set.
    for (const std::string& name : options.unsetEnvironment) {
        ::unsetenv(name.c_str());
    }
    for (const auto& [name, value] : options.environment) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    if (!options.workingFolder.empty() && ::chdir(options.workingFolder.c_str()) != 0) {
        _exit(126);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    // Reached only when the program could not be started; 126 above means its working folder could
    // not be entered.
    _exit(127);
}
}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    int outPipe[2], errPipe[2];
    // Close-on-exec drops the child's spare pipe ends when the program starts, while the copies
    // dup2 makes stay open. The parent closes its own write ends after the fork, as otherwise the
    // end of the output would never be seen.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ExecChild(argv, options);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ProcessResult result;
    auto deadline = std::chrono::steady_clock::now() + options.timeout;
    // Both pipes are watched together, so a child that fills one while the other is silent does
    // not block.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Part milliseconds are cut off, so 0.9 ms left counts as 0 and the time is up.
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        int n = ::poll(fds, 2, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            // A hang-up also sets revents, and read then returns 0. The -1 stored below makes poll
            // pass over this entry from then on.
            if (got <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.standardOutput : result.standardError).append(buffer, got);
            }
        }
    }
    // Only a timeout leaves pipes open here.
    for (pollfd& f : fds) {
        if (f.fd >= 0) ::close(f.fd);
    }
    // A child that closed its output may still run: the same deadline holds.
    int status = WaitChild(pid, result.timedOut ? std::chrono::steady_clock::now() : deadline,
                           &result.timedOut);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

StartedProcess StartProcess(const std::vector<std::string>& argv, const ProcessOptions& options,
                            const std::string& outputFolder) {
    StartedProcess started;
    started.standardOutputFile = outputFolder + "/stdout.txt";
    started.standardErrorFile = outputFolder + "/stderr.txt";
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Opened before ExecChild changes folder, so a relative outputFolder is resolved against
        // the test's own working folder.
        int out = ::open(started.standardOutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(started.standardErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) _exit(126);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ExecChild(argv, options);
    }
    // options.timeout is not applied to this child; the limit is the one given to WaitProcess,
    // which must be called to reap it.
    started.pid = pid;
    return started;
}

ProcessResult WaitProcess(const StartedProcess& process, std::chrono::milliseconds timeout) {
    ProcessResult result;
    int status =
        WaitChild(process.pid, std::chrono::steady_clock::now() + timeout, &result.timedOut);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    // Read after the child has ended, so everything it wrote itself is in the files.
    result.standardOutput = ReadFile(process.standardOutputFile);
    result.standardError = ReadFile(process.standardErrorFile);
    return result;
}

}  // namespace halvora::test
