#pragma once
// A real SMB share for tests and benchmarks: a Samba server on the loopback of
// a private network namespace, serving a temp folder, mounted through the
// smbnetfs FUSE client the way a Linux desktop mounts smb://. Every mount is
// a separate SMB client, so two mounts behave as two workstations.

#include <set>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace halvora::test {

class SambaShare {
public:
    // Why a share cannot be made here (not privileged enough to make the
    // namespaces), or empty. Missing programs are not a reason: setup.sh
    // installs them, and the constructor fails loudly without them.
    static std::string Unavailable();

    // Moves the calling process into a private network and mount namespace
    // (for good: its children, the server and the mounts all live there),
    // starts the server on a share of `workFolder`/served and waits until it
    // answers. Throws std::runtime_error when anything fails.
    explicit SambaShare(const std::string& workFolder);
    // Unmounts every mount, then ends the clients and the server it started,
    // and any process of theirs left behind.
    ~SambaShare();
    SambaShare(const SambaShare&) = delete;
    SambaShare& operator=(const SambaShare&) = delete;

    // The folder the server stores the share in: what is really on the share.
    const std::string& servedFolder() const { return served_; }

    // Mounts the share once more as a new client named `workstation`; returns
    // the share's root as seen through that mount.
    std::string Mount(const std::string& workstation);

    // Gives the server a login of its own (a user of this system, which the
    // share maps to its owner like a guest); other names stay guests, a
    // wrong password for this one is refused.
    void AddUser(const std::string& user, const std::string& password);

    // A client home for libsmbclient in this process or a child: its
    // ~/.smb/smb.conf keeps the client's caches in the temp folder. Returns
    // the folder to give as HOME.
    std::string ClientHome(const std::string& workstation);

    // The server's name and the share's, as clients reach them.
    static std::string ServerName();
    static std::string ShareName();

    // The server, the clients and every process of theirs, as they run now.
    std::vector<int> ProcessIds() const;

private:
    struct ClientMount {
        std::string mountPoint;
        StartedProcess client;
    };
    // Ends a process we started, then the workers of every process of that name.
    void StopProcess(const StartedProcess& process, const char* what);
    void EndWorkers(const char* name);
    // Whether the share serves a guest now, not only that the port is open.
    bool ShareAnswers();

    std::string work_;
    std::string served_;
    StartedProcess server_;
    std::vector<ClientMount> mounts_;
    std::set<int> workers_;  // processes of the server and the clients, seen at their stop
};

// A helper program that runs a command under another computer name (a private
// UTS namespace with that host name): argv = {path, name, program, args...}.
std::string RunAsComputerProgram();

}  // namespace halvora::test
