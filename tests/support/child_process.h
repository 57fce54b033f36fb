#pragma once
// Forked children of a test: a piece of a test that must not touch the test
// process (dropping root's power over file permissions, mounting a small file
// system of its own), and the bounded wait for any child.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace halvora::test {

// Waits for the child to end; once the deadline has passed it is killed and
// reaped, and `timedOut` (when given) is set. Returns the wait status.
int WaitChild(pid_t pid, std::chrono::steady_clock::time_point deadline, bool* timedOut = nullptr);

// Runs `body` in a forked child and returns what it returned, or nullopt
// when the child did not end normally or was still running at the deadline.
// The child must not use GoogleTest assertions; it reports through its
// result text.
std::optional<std::string> RunInChild(const std::function<std::string()>& body,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(90));

// In a child process: drops the capabilities that let root ignore file
// permissions. False when that is not possible.
bool DropFilePermissionOverrides();

// In a child process: makes a mount namespace of its own, so mounts made
// there are seen by nobody else and vanish with the child. False when the
// system does not allow it.
bool PrivateMounts();

}  // namespace halvora::test
