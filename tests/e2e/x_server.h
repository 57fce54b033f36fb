#pragma once
// An X server of a test's own (Xvfb), optionally with a real window manager
// (Openbox), for the runs that a test answers from outside as a user would:
// with xdotool's clicks and keys, and xprop to read what the window manager
// made of a window.

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace halvora::test {

class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":n", or empty when Xvfb could not be started.
    const std::string& display() const { return display_; }

    // Starts Openbox on this display and waits until it manages windows.
    // False when it is not installed or did not come up; WhyNot() says more.
    bool StartWindowManager();
    std::string WhyNot() const { return whyNot_; }

    // xdotool's output, trimmed.
    std::string Tool(std::vector<std::string> args) const;
    // xprop's output for one window ("-root" for the root window), trimmed.
    std::string Property(const std::string& window, const std::string& name) const;
    // Ids of the visible windows with this title.
    std::vector<std::string> Windows(const std::string& title) const;
    // Ids of the visible windows of a process, whatever their titles.
    std::vector<std::string> WindowsOf(int pid) const;

private:
    std::string Run(std::vector<std::string> argv) const;

    TempDir output_;
    StartedProcess server_;
    StartedProcess windowManager_;
    std::string display_;
    std::string whyNot_;
};

}  // namespace halvora::test
