/*
 * Runs an X server and, on request, a window manager as child processes, and questions the display
 * by running xdotool and xprop against it. The constructor waits for the server to report its
 * number and keeps it in display_, which StartWindowManager needs and the queries hand to their
 * tool as DISPLAY. Queries go through Run, which returns trimmed text; the window lists then split
 * it into one id per line.
 */
#include "tests/e2e/x_server.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace halvora::test {

namespace {
using namespace std::chrono_literals;

// Empty lines are dropped: "12\n\n34\n" gives "12" and "34", and empty text gives an empty list.
std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        if (end > at) lines.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// A pid of 0 or less must not reach kill, which would signal the caller's own process group or,
// for -1, every process it may.
void Stop(const StartedProcess& process) {
    if (process.pid <= 0) return;
    ::kill(process.pid, SIGTERM);
    WaitProcess(process, 10s);
}
}  // namespace

XServer::XServer() {
    ProcessOptions options;
    server_ =
        StartProcess({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                     options, output_.path());
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::string out = ReadFile(server_.standardOutputFile);
        // The number counts only once its newline is there, or "1" could be taken from a
        // half-written "12\n", which must become ":12".
        if (!out.empty() && out.back() == '\n') {
            display_ = ":" + out.substr(0, out.size() - 1);
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
}

XServer::~XServer() {
    // The window manager first: it would complain about the vanished display.
    Stop(windowManager_);
    Stop(server_);
}

bool XServer::StartWindowManager() {
    if (display_.empty() || windowManager_.pid > 0) return windowManager_.pid > 0;
    ProcessOptions options;
    options.environment = {
        {"DISPLAY", display_}, {"HOME", output_.path()}, {"XDG_CONFIG_HOME", output_ / "config"}};
    std::filesystem::create_directories(output_ / "wm");
    windowManager_ = StartProcess({"openbox", "--sm-disable"}, options, output_ / "wm");
    // A window manager that took over announces itself on the root window.
    auto deadline = std::chrono::steady_clock::now() + 60s;
    std::string property;
    while (std::chrono::steady_clock::now() < deadline) {
        // xprop also prints a line for a property that is not set, so the wait looks for the words
        // "window id".
        property = Property("-root", "_NET_SUPPORTING_WM_CHECK");
        if (property.find("window id") != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    }
    whyNot_ = "no window manager on " + display_ + " after 60 s; xprop: " + property +
              "; openbox: " + ReadFile(windowManager_.standardErrorFile);
    return false;
}

std::string XServer::Run(std::vector<std::string> argv) const {
    ProcessOptions options;
    options.environment = {{"DISPLAY", display_}};
    options.timeout = 20s;
    // The exit code is not looked at: a search without a match is just empty text.
    std::string out = RunProcess(argv, options).standardOutput;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string XServer::Tool(std::vector<std::string> args) const {
    args.insert(args.begin(), "xdotool");
    return Run(std::move(args));
}

std::string XServer::Property(const std::string& window, const std::string& name) const {
    if (window == "-root") return Run({"xprop", "-root", name});
    return Run({"xprop", "-id", window, name});
}

std::vector<std::string> XServer::Windows(const std::string& title) const {
    // xdotool takes the name as a regular expression: "a.b" is sent as "^a\.b$", so "a.b - c" does
    // not match.
    std::string pattern;
    for (char c : title) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
        pattern += c;
    }
    return Lines(Tool({"search", "--onlyvisible", "--name", "^" + pattern + "$"}));
}

std::vector<std::string> XServer::WindowsOf(int pid) const {
    return Lines(Tool({"search", "--onlyvisible", "--pid", std::to_string(pid)}));
}

}  // namespace halvora::test
