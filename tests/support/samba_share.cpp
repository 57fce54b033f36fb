#include "tests/support/samba_share.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "tests/support/temp_dir.h"

namespace halvora::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr long kFuseSuperMagic = 0x65735546;
// The name the clients reach the server by; smbnetfs shows a share as
// <mount>/<server>/<share>.
const char* const kServer = "127.0.0.1";
const char* const kShareName = "backup";

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Server programs lie in sbin folders that a user's PATH may lack.
std::string FindProgram(const std::string& name) {
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    for (size_t at = 0; at <= path.size();) {
        size_t end = path.find(':', at);
        if (end == std::string::npos) end = path.size();
        std::string candidate = path.substr(at, end - at) + "/" + name;
        if (end > at && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    throw std::runtime_error(name + " is not installed (scripts/setup.sh installs it)");
}

// Without reaping it, so WaitProcess still gets its status.
bool Alive(const StartedProcess& process) {
    siginfo_t info{};
    return ::waitid(P_PID, process.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

void BringLoopbackUp() {
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) throw std::runtime_error(ErrnoText("socket"));
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP | IFF_RUNNING;
    ok = ok && ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
    int saved = errno;
    ::close(s);
    errno = saved;
    if (!ok) throw std::runtime_error(ErrnoText("bringing lo up"));
}

bool ServerAnswers() {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(445);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

bool IsFuseMount(const std::string& path) {
    struct statfs info {};
    return ::statfs(path.c_str(), &info) == 0 && info.f_type == kFuseSuperMagic;
}

// The children of `pid`, their children and so on, as /proc shows them now.
std::set<int> Descendants(int pid) {
    std::multimap<int, int> byParent;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = ReadFile(entry.path().string() + "/stat");
        // pid (comm) state ppid ...: comm may hold blanks and parentheses.
        size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 >= stat.size()) continue;
        int parent = std::atoi(stat.c_str() + close + 4);
        byParent.emplace(parent, std::stoi(name));
    }
    std::set<int> found;
    std::vector<int> todo = {pid};
    while (!todo.empty()) {
        int p = todo.back();
        todo.pop_back();
        auto [from, to] = byParent.equal_range(p);
        for (auto it = from; it != to; ++it) {
            if (found.insert(it->second).second) todo.push_back(it->second);
        }
    }
    return found;
}

// Our children (living or not yet reaped) whose name begins with `name` or
// that are among `known`.
std::vector<int> OurChildrenNamed(const std::string& name, const std::set<int>& known) {
    std::vector<int> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = ReadFile(entry.path().string() + "/stat");
        size_t open = stat.find('(');
        size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) {
            continue;
        }
        if (std::atoi(stat.c_str() + close + 4) != ::getpid()) continue;
        if (stat.compare(open + 1, name.size(), name) != 0 && !known.count(std::stoi(pid))) {
            continue;
        }
        found.push_back(std::stoi(pid));
    }
    return found;
}

template <typename Ready>
void WaitUntil(Ready ready, const StartedProcess& process, const std::string& what) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!ready()) {
        if (!Alive(process)) {
            throw std::runtime_error(
                what + ": the process ended early: " + ReadFile(process.standardOutputFile) +
                ReadFile(process.standardErrorFile));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error(what + ": not ready after 30 s");
        }
        std::this_thread::sleep_for(20ms);
    }
}

}  // namespace

std::string SambaShare::Unavailable() {
    if (::geteuid() != 0) return "a Samba share in a private network namespace needs root";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no usable /dev/fuse for the SMB client";
    // Ask in a child, so a refusal leaves this process as it was.
    pid_t child = ::fork();
    if (child == 0) _exit(::unshare(CLONE_NEWNET | CLONE_NEWNS) == 0 ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "unshare(CLONE_NEWNET | CLONE_NEWNS) is refused here";
    }
    return "";
}

SambaShare::SambaShare(const std::string& workFolder)
    : work_(workFolder), served_(workFolder + "/served") {
    std::string smbd = FindProgram("smbd");
    FindProgram("smbnetfs");

    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        throw std::runtime_error(ErrnoText("unshare"));
    }
    // Our mounts must not show up outside, nor theirs in here.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        throw std::runtime_error(ErrnoText("making / private"));
    }
    BringLoopbackUp();
    // What the server and the clients leave behind when they end becomes our
    // child, so teardown can find it.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    std::string state = work_ + "/samba";
    for (const char* sub : {"private", "lock", "state", "cache", "pid", "ncalrpc", "output"}) {
        fs::create_directories(state + "/" + sub);
    }
    fs::create_directories(served_);
    // Guest access mapped to the tests' own user: no password exists to leak,
    // and the served folder needs no other owner.
    WriteFile(state + "/smb.conf",
              "[global]\n"
              "  interfaces = lo\n"
              "  bind interfaces only = yes\n"
              "  smb ports = 445\n"
              "  disable netbios = yes\n"
              "  server role = standalone server\n"
              "  private dir = " +
                  state +
                  "/private\n"
                  "  lock directory = " +
                  state +
                  "/lock\n"
                  "  state directory = " +
                  state +
                  "/state\n"
                  "  cache directory = " +
                  state +
                  "/cache\n"
                  "  pid directory = " +
                  state +
                  "/pid\n"
                  "  ncalrpc dir = " +
                  state +
                  "/ncalrpc\n"
                  "  passdb backend = tdbsam:" +
                  state +
                  "/private/passdb.tdb\n"
                  "  log file = " +
                  state +
                  "/log.%m\n"
                  "  load printers = no\n"
                  "  printing = bsd\n"
                  "  printcap name = /dev/null\n"
                  "  disable spoolss = yes\n"
                  "  map to guest = Bad User\n"
                  "  guest account = nobody\n"
                  "[" +
                  std::string(kShareName) +
                  "]\n"
                  "  path = " +
                  served_ +
                  "\n"
                  "  read only = no\n"
                  "  guest ok = yes\n"
                  "  force user = root\n");
    // smbd runs in a process group of its own (no --no-process-group): at its
    // end it signals its whole group, which must not hold the test.
    ProcessOptions options;
    server_ = StartProcess({smbd, "--foreground", "--debug-stdout", "--debuglevel=1",
                            "--configfile=" + state + "/smb.conf"},
                           options, state + "/output");
    try {
        WaitUntil(ServerAnswers, server_, "smbd");
        WaitUntil([this] { return ShareAnswers(); }, server_, "the share");
    } catch (...) {
        StopProcess(server_, "smbd");
        EndWorkers("smbd");
        throw;
    }
}

std::string SambaShare::ClientHome(const std::string& workstation) {
    std::string home = work_ + "/clients/" + workstation;
    fs::create_directories(home + "/.smb");
    fs::create_directories(home + "/cache");
    // libsmbclient reads ~/.smb/smb.conf: keep its caches in the temp folder.
    WriteFile(home + "/.smb/smb.conf",
              "[global]\n"
              "  cache directory = " +
                  home +
                  "/cache\n"
                  "  lock directory = " +
                  home +
                  "/cache\n"
                  "  state directory = " +
                  home +
                  "/cache\n"
                  "  private dir = " +
                  home +
                  "/cache\n"
                  "  disable netbios = yes\n");
    return home;
}

bool SambaShare::ShareAnswers() {
    // smbd listens before it serves: on a busy machine a client that came
    // at once was turned away while it still set itself up. A guest listing
    // of the share tells that it serves; without smbclient the port has to
    // do.
    std::string smbclient;
    try {
        smbclient = FindProgram("smbclient");
    } catch (const std::runtime_error&) {
        return true;
    }
    std::string home = ClientHome("probe");
    ProcessOptions options;
    options.timeout = 10s;
    ProcessResult result = RunProcess({smbclient, std::string("//") + kServer + "/" + kShareName,
                                       "-N", "--configfile=" + home + "/.smb/smb.conf", "-c", "ls"},
                                      options);
    return result.exitCode == 0;
}

std::string SambaShare::ServerName() { return kServer; }
std::string SambaShare::ShareName() { return kShareName; }

void SambaShare::AddUser(const std::string& user, const std::string& password) {
    std::string smbpasswd = FindProgram("smbpasswd");
    std::string config = work_ + "/samba/smb.conf";
    std::vector<std::string> args = {smbpasswd, "-c", config, "-a", "-s", user};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error(ErrnoText("pipe"));
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(ErrnoText("fork"));
    if (child == 0) {
        ::dup2(pipeFds[0], 0);
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 1);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(pipeFds[0]);
    // smbpasswd -s reads the new password twice, one line each.
    std::string lines = password + "\n" + password + "\n";
    bool written =
        ::write(pipeFds[1], lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
    ::close(pipeFds[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("smbpasswd could not add " + user);
    }
}

std::string SambaShare::Mount(const std::string& workstation) {
    std::string home = ClientHome(workstation);
    std::string mountPoint = work_ + "/mounts/" + workstation;
    fs::create_directories(home + "/output");
    fs::create_directories(mountPoint);
    std::string config = home + "/.smb/smbnetfs.conf";
    WriteFile(config, "auth \"guest\" \"\"\n");
    ::chmod(config.c_str(), 0600);  // smbnetfs ignores auth lines of a readable file

    ProcessOptions options;
    options.environment = {{"HOME", home}};
    ClientMount mount;
    mount.mountPoint = mountPoint;
    mount.client =
        StartProcess({FindProgram("smbnetfs"), mountPoint, "-f", "-o",
                      "config=" + config + ",smb_query_browsers=false,use_libsecret=false"},
                     options, home + "/output");
    mounts_.push_back(mount);
    std::string root = mountPoint + "/" + kServer + "/" + kShareName;
    WaitUntil(
        [&] {
            struct stat info {};
            return IsFuseMount(mountPoint) && ::stat(root.c_str(), &info) == 0 &&
                   S_ISDIR(info.st_mode);
        },
        mount.client, "smbnetfs for " + workstation);
    return root;
}

std::vector<int> SambaShare::ProcessIds() const {
    std::vector<int> pids = {server_.pid};
    for (const ClientMount& mount : mounts_) pids.push_back(mount.client.pid);
    std::vector<int> all = pids;
    for (int pid : pids) {
        for (int child : Descendants(pid)) all.push_back(child);
    }
    return all;
}

void SambaShare::StopProcess(const StartedProcess& process, const char* what) {
    for (int pid : Descendants(process.pid)) workers_.insert(pid);
    if (Alive(process)) ::kill(process.pid, SIGTERM);
    try {
        ProcessResult result = WaitProcess(process, 10s);
        if (result.timedOut) std::fprintf(stderr, "%s did not end on SIGTERM: killed\n", what);
    } catch (const std::exception&) {
        // Already reaped: nothing left to wait for.
    }
}

void SambaShare::EndWorkers(const char* name) {
    // The workers were reparented to us when their parent ended (we are
    // their subreaper). They are those seen before the stop, and those that
    // carry the parent's name (forked at the last moment); nothing else is
    // touched.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    bool termSent = false;
    while (true) {
        std::vector<int> left = OurChildrenNamed(name, workers_);
        if (left.empty()) return;
        bool late = std::chrono::steady_clock::now() > deadline;
        for (int pid : left) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) continue;
            if (!termSent || late) ::kill(pid, late ? SIGKILL : SIGTERM);
        }
        termSent = true;
        std::this_thread::sleep_for(10ms);
    }
}

SambaShare::~SambaShare() {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) {
        if (IsFuseMount(it->mountPoint) && ::umount2(it->mountPoint.c_str(), 0) != 0) {
            ::umount2(it->mountPoint.c_str(), MNT_DETACH);
        }
    }
    // Unmounted, a client ends by itself; a stuck one is ended.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    for (const ClientMount& mount : mounts_) {
        while (Alive(mount.client) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        StopProcess(mount.client, "smbnetfs");
    }
    EndWorkers("smbnetfs");
    StopProcess(server_, "smbd");
    EndWorkers("smbd");
    // smbd starts its RPC server on demand, which leaves smbd's family at
    // once (and so becomes our child) and starts helpers of its own; neither
    // ends with smbd, and left alone they would outlive the test.
    EndWorkers("samba-dcerpcd");
    EndWorkers("rpcd_");
}

std::string RunAsComputerProgram() { return HALVORA_TEST_RUN_AS_COMPUTER; }

}  // namespace halvora::test
