// Benchmark of the copy engine against cp -r and rsync -a on one reproducible
// tree: (a) a full copy into an empty destination, (b) a second run with
// nothing changed, (c) a /SYNC run that deletes orphaned files; and the
// engine's peak memory on a small and on a large tree. Every tool runs as a
// child process and is timed from its start to its end.
//
// The engine ends each job with one syncfs of its destination, so that what a
// run reports is on the disk. Like is compared with like: beside the plain
// figures, the peers are timed with a `sync -f` of their destination after
// them, and the engine without its syncfs. The cost of writing every copy
// under a temporary name and renaming it is measured on its own: the same
// files named at once, after a temporary name, or written without a name.
//
//   copy_bench [--files N] [--big N] [--big-min MiB] [--big-max MiB] [--orphans N]
//              [--mem-small N] [--mem-large N] [--repeat N] [--dir FOLDER] [--quick]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/backup_run_state.h"
#include "runtime/core/copy_observer.h"
#include "runtime/core/copy_thread.h"
#include "runtime/core/job_log.h"
#include "runtime/core/run_gate.h"
#include "runtime/core/unnamed_file.h"

// One binary plays two parts: main starts itself again with --engine-run, so the engine runs as a
// child process just like cp and rsync, and Run times them all alike. Each round passes through
// runs (a), (b) and (c) in that order, because every run starts from the destination the previous
// one left behind. The rounds only collect samples in vectors; the ratios and verdicts are worked
// out and printed at the end. The naming and memory measurements come after the rounds and build
// their own folders. A tool that fails, or an engine run that reports unexpected counts, ends the
// benchmark instead of giving a figure.
extern char** environ;

namespace fs = std::filesystem;
using namespace halvora;

namespace {

// ---- The engine as a child process -------------------------------------

// Carries every current-path report over to a second thread and waits until
// it has been taken: what a window that shows each path synchronously costs.
class BlockingPathObserver : public QuietCopyObserver {
public:
    BlockingPathObserver() : ui_([this] { Serve(); }) {}
    // quit_ is set under the mutex so that Serve cannot miss it between testing its condition and
    // going to sleep. The join must finish before the mutex and the strings are destroyed.
    ~BlockingPathObserver() override {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        ui_.join();
    }
    // Hands over one path and sleeps until Serve has cleared hasPending_. It relies on Serve still
    // running, so no report may be under way or follow once the destructor has begun.
    void CurrentPath(const std::string& path) override {
        std::unique_lock lock(mutex_);
        pending_ = path;
        hasPending_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !hasPending_; });
    }

private:
    // Both sides wait on the same condition variable, each with its own condition, which is why
    // every wake-up is a notify_all.
    void Serve() {
        std::unique_lock lock(mutex_);
        while (true) {
            // A path stored before this thread first gets here is not lost: the condition is
            // tested before sleeping, so the wait returns at once.
            changed_.wait(lock, [this] { return hasPending_ || quit_; });
            if (quit_) return;
            // Copied while the lock is held; the reporting thread cannot go on before the copy is
            // complete.
            shown_ = pending_;
            hasPending_ = false;
            changed_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string pending_, shown_;
    bool hasPending_ = false;
    bool quit_ = false;
    // Must stay the last member: members are built in the order of declaration, and the thread
    // starts using the mutex, the condition and the flags at once.
    std::thread ui_;
};

// The child's side of the benchmark: runs one job and reports it on stdout. Returns 0 for a run
// without errors, 1 when the error list has entries and 2 when source or destination is missing.
int EngineMain(int argc, char** argv) {
    // --engine-run SOURCE DEST [--sync] [--log FILE] [--blocking-path] [--no-syncfs]
    if (argc < 4) return 2;
    TJob job;
    job.Source = argv[2];
    job.Destination = argv[3];
    bool blocking = false;
    bool durable = true;
    // Options start at index 4, after the program, --engine-run, source and destination. Unknown
    // ones are passed over without a message, unlike in Parse.
    for (int i = 4; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--sync") job.SyncMode = true;
        if (arg == "--no-syncfs") durable = false;
        if (arg == "--blocking-path") blocking = true;
        if (arg == "--log" && i + 1 < argc) {
            job.LogFile = argv[++i];
            job.LogOn = true;
        }
    }
    TRunParams params;
    SystemClock clock;
    BackupRunState run(params, clock);
    run.ComputerName = "BENCH";
    run.Jobs.push_back(job);
    run.Buffer = CopyBuffer::Allocate(params.BufferSize);
    JobLog log(run);
    RunGate gate;
    QuietCopyObserver quiet;
    // Optional, so the second thread exists only when asked for. Declared before the copy thread
    // object, it is also destroyed after it and outlives its user.
    std::optional<BlockingPathObserver> blockingObserver;
    if (blocking) blockingObserver.emplace();
    CopyObserver& observer = blocking ? static_cast<CopyObserver&>(*blockingObserver) : quiet;
    TMyThreadCopy thread(run, log, observer, gate);
    // A pause at the end would count as copying time, since the parent measures until the process
    // has ended.
    thread.SetFinalPause(std::chrono::milliseconds(0));
    thread.SetSyncAtJobEnd(durable);
    // An interval of zero lifts the throttling, so the run pays for the handover of each path and
    // not just of a few.
    if (blocking) thread.SetPathReportInterval(std::chrono::milliseconds(0));
    thread.Execute();
    // main compares the start of this line: files, bytes, errors. The error details go to stderr,
    // which Run does not capture, so they cannot mix with it.
    std::printf("%llu %llu %zu\n", static_cast<unsigned long long>(run.CopiedFiles),
                static_cast<unsigned long long>(run.CopiedBytes), run.ErrorList.size());
    for (const TErrorEntry& e : run.ErrorList) {
        std::fprintf(stderr, "%s %s %s\n", e.Message.c_str(), e.Path.c_str(), e.OtherPath.c_str());
    }
    return run.ErrorList.empty() ? 0 : 1;
}

// ---- Running and timing children ----------------------------------------

struct Measured {
    double seconds = 0;
    // The unit is that of ru_maxrss on Linux.
    long maxRssKiB = 0;
    // The exit code, or -1 when the child did not end by exiting, for instance when a signal
    // killed it.
    int status = -1;
    std::string output;
};

// Starts a program found through PATH, collects its stdout and waits for its end. The parent
// closes its own write end of the pipe before reading, otherwise the read loop would never see the
// end of the output. Reading comes before waiting, because a child that fills the pipe would block
// and never exit. argv must hold at least the program name.
Measured Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers refer to the caller's strings, which outlive the call; posix_spawnp does not
    // change them.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) std::exit(3);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    Measured m;
    // Taken before the spawn, so process start-up counts for every tool alike.
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", args[0]);
        std::exit(3);
    }
    ::close(out[1]);
    char buffer[256];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) m.output.append(buffer, n);
    ::close(out[0]);
    // wait4 gives the usage of this one child. getrusage for all children would give the largest
    // peak so far, and a small run after a large one would show the wrong memory.
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.maxRssKiB = usage.ru_maxrss;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&actions);
    return m;
}

// The link names the running binary itself, whatever argv[0] says or the current folder is.
std::string Self() { return fs::read_symlink("/proc/self/exe").string(); }

// Runs the engine in a child of this same binary. The extra options go behind source and
// destination, where EngineMain looks for them. A run with even one copy error has status 1 and
// ends the benchmark here.
Measured Engine(const std::string& src, const std::string& dst,
                std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {Self(), "--engine-run", src, dst};
    argv.insert(argv.end(), extra.begin(), extra.end());
    Measured m = Run(argv);
    if (m.status != 0) {
        std::fprintf(stderr, "engine run failed (%d): %s\n", m.status, m.output.c_str());
        std::exit(1);
    }
    return m;
}

Measured Checked(const std::vector<std::string>& argv) {
    Measured m = Run(argv);
    if (m.status != 0) {
        std::fprintf(stderr, "%s failed with status %d\n", argv[0].c_str(), m.status);
        std::exit(1);
    }
    return m;
}

// Written data goes to the disk before the next measurement starts, so no
// run pays for the writeback of the one before.
void Settle() { ::sync(); }

// A path that does not exist is no error, which the first round relies on: its destinations have
// not been made yet. Other errors are ignored too.
void Remove(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Takes a copy because it sorts. With an even count it gives the upper of the two middle values:
// 1, 2, 3, 4 gives 3. The list must not be empty; Parse keeps the number of rounds at 1 or more.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// On a shared machine the fastest of several rounds is the best estimate of
// what a tool costs; the others measure the neighbours.
double Best(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// A peer's run followed by `sync -f` of its destination: the time of both.
double WithSync(double seconds, const std::string& destination) {
    // Call it right after the peer's run and before Settle, which would already have written the
    // data and left nothing for this sync to do.
    return seconds + Checked({"sync", "-f", destination}).seconds;
}

// ---- What getting the name only when complete costs ---------------------

// How a file gets its name: at once, after a temporary name (a replaced
// backup, any copy on a share), or after being written without a name (a
// new copy on a local disk).
enum class Naming { Direct, Renamed, Unnamed };

// Writes every file of `tree` into `target` (folders made first) the given
// way; the seconds it took, syncfs of the target included.
double WriteAll(const std::vector<std::pair<std::string, std::uint64_t>>& files,
                const std::string& target, Naming naming) {
    // The content is of no interest here, only the number of files. A file of up to 16 KiB goes
    // out in a single write.
    std::vector<char> buffer(16384, 'r');
    for (const auto& [relative, size] : files) {
        fs::create_directories(fs::path(target + "/" + relative).parent_path());
    }
    // The folders are made and flushed before the clock starts, so the time covers only the files,
    // their names and the final syncfs.
    Settle();
    auto start = std::chrono::steady_clock::now();
    for (const auto& [relative, size] : files) {
        fs::path path = target + "/" + relative;
        std::string folder = path.parent_path().string();
        std::string name = path.filename().string();
        // Opened anew for each file in all three ways, so this cost cancels out when they are
        // compared.
        int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // One temporary name serves all files, because each is renamed away before the next is
        // created. A leftover would make the O_EXCL open fail.
        const char* written = naming == Naming::Renamed ? ".hv~bench.tmp" : name.c_str();
        int fd = naming == Naming::Unnamed
                     ? halvora::OpenUnnamedFile(folderFd, 0600)
                     : ::openat(folderFd, written, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) std::exit(3);
        // A file of 20000 bytes takes two rounds, 16384 and 3616. An empty file takes none and
        // still gets its name.
        for (std::uint64_t left = size; left > 0;) {
            size_t chunk = static_cast<size_t>(std::min<std::uint64_t>(left, buffer.size()));
            if (::write(fd, buffer.data(), chunk) != static_cast<ssize_t>(chunk)) std::exit(3);
            left -= chunk;
        }
        // The name is given when the content is complete but the descriptor is still open, since
        // without a name the descriptor is the only hold on the file.
        if (naming == Naming::Unnamed &&
            halvora::NameUnnamedFile(fd, folderFd, name.c_str()) != 0) {
            std::exit(3);
        }
        ::close(fd);
        if (naming == Naming::Renamed &&
            ::renameat(folderFd, written, folderFd, name.c_str()) != 0) {
            std::exit(3);
        }
        ::close(folderFd);
    }
    // syncfs works on the whole file system that holds the descriptor, so the target folder itself
    // will do.
    int root = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::syncfs(root);
    ::close(root);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Lists the regular files under 1 MiB with their paths relative to root, so WriteAll can rebuild
// them under another folder. The limit keeps the large files out, whose writing time would hide
// the cost of naming.
std::vector<std::pair<std::string, std::uint64_t>> SmallFiles(const std::string& root) {
    std::vector<std::pair<std::string, std::uint64_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.file_size() < (1u << 20)) {
            files.emplace_back(fs::relative(entry.path(), root).string(), entry.file_size());
        }
    }
    return files;
}

// ---- The tree -----------------------------------------------------------

struct Random {
    // The seed is the whole state. Each call adds a fixed odd step, wrapping at 64 bits, and
    // scrambles the sum, so equal seeds give the same sequence on every machine.
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
};

// The buffer belongs to the caller, so thousands of files share one allocation. It must not be
// empty, or the loop would make no progress.
void WriteRandomFile(const std::string& path, std::uint64_t size, Random& random,
                     std::vector<char>& buffer) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(3);
    }
    std::uint64_t left = size;
    while (left > 0) {
        size_t chunk = static_cast<size_t>(std::min<std::uint64_t>(left, buffer.size()));
        // Only whole groups of 8 bytes are filled. Of a 20-byte chunk, 16 are new and the last 4
        // keep what the buffer held, which is still the same in every run with the same seed.
        for (size_t i = 0; i + 8 <= chunk; i += 8) {
            std::uint64_t v = random.Next();
            std::memcpy(buffer.data() + i, &v, 8);
        }
        if (::write(fd, buffer.data(), chunk) != static_cast<ssize_t>(chunk)) std::exit(3);
        left -= chunk;
    }
    ::close(fd);
}

// 100 files per folder, folders three levels deep: a<k>/b<j>/c<i>.
std::string FolderOf(std::uint64_t file) {
    // File 12345 lies in folder 123, which becomes a1/b2/c3. The a part has no upper limit, so any
    // number of files fits.
    std::uint64_t folder = file / 100;
    return "a" + std::to_string(folder / 100) + "/b" + std::to_string(folder / 10 % 10) + "/c" +
           std::to_string(folder % 10);
}

// Returns the sum of the sizes, which main later compares with what the engine says it copied. The
// same arguments give the same tree.
std::uint64_t BuildTree(const std::string& root, std::uint64_t files, std::uint64_t minSize,
                        std::uint64_t maxSize, std::uint64_t seed) {
    Random random{seed};
    std::vector<char> buffer(1 << 20);
    std::uint64_t total = 0;
    std::string lastFolder;
    for (std::uint64_t i = 0; i < files; ++i) {
        std::string folder = root + "/" + FolderOf(i);
        // Files of one folder follow each other, so the folder is created once per 100 files.
        if (folder != lastFolder) {
            fs::create_directories(folder);
            lastFolder = folder;
        }
        // Both limits are included: 1024 and 16384 give 1024 plus a remainder from 0 to 15360.
        // maxSize must not be below minSize.
        std::uint64_t size = minSize + random.Next() % (maxSize - minSize + 1);
        WriteRandomFile(folder + "/file" + std::to_string(i) + ".dat", size, random, buffer);
        total += size;
    }
    return total;
}

// ---- Main ---------------------------------------------------------------

struct Options {
    std::uint64_t files = 20000;
    std::uint64_t big = 3;
    std::uint64_t bigMinMiB = 50;
    std::uint64_t bigMaxMiB = 200;
    std::uint64_t orphans = 5000;
    // The memory figure is the ratio between a run on memSmall files and one on memLarge files.
    std::uint64_t memSmall = 2000;
    std::uint64_t memLarge = 200000;
    int repeat = 5;
    // Empty means the system's folder for temporary files.
    std::string dir;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Moves i on to the option's value, so the loop does not read the value as an option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--files")
            o.files = std::stoull(value());
        else if (arg == "--big")
            o.big = std::stoull(value());
        else if (arg == "--big-min")
            o.bigMinMiB = std::stoull(value());
        else if (arg == "--big-max")
            o.bigMaxMiB = std::stoull(value());
        else if (arg == "--orphans")
            o.orphans = std::stoull(value());
        else if (arg == "--mem-small")
            o.memSmall = std::stoull(value());
        else if (arg == "--mem-large")
            o.memLarge = std::stoull(value());
        else if (arg == "--repeat")
            o.repeat = std::max(1, std::stoi(value()));
        else if (arg == "--dir")
            o.dir = value();
        else if (arg == "--quick") {
            // Options apply in the order given: --quick --files 100 keeps 100 files, while --files
            // 100 --quick ends with 2000. The number of rounds and memSmall stay as they were.
            o.files = 2000;
            o.big = 1;
            o.bigMinMiB = o.bigMaxMiB = 8;
            o.orphans = 500;
            o.memLarge = 20000;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            std::exit(2);
        }
    }
    return o;
}

// Adds files the source does not have, the same ones on each call because the seed is fixed; so
// the engine and rsync delete equal sets.
void AddOrphans(const std::string& dest, std::uint64_t files, std::uint64_t orphans) {
    Random random{99};
    std::vector<char> buffer(4096);
    for (std::uint64_t i = 0; i < orphans; ++i) {
        // The stride spreads the orphans over the folders: with 20000 files, orphans 0 to 3 land
        // in folders 0, 79, 158 and 37. The test for zero avoids a division by zero.
        std::uint64_t near = files > 0 ? (i * 7919) % files : 0;
        std::string folder = dest + "/" + FolderOf(near);
        fs::create_directories(folder);
        WriteRandomFile(folder + "/orphan" + std::to_string(i) + ".dat", 1 + random.Next() % 4096,
                        random, buffer);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before Parse, which would reject --engine-run as unknown.
    if (argc > 1 && std::string(argv[1]) == "--engine-run") return EngineMain(argc, argv);
    Options o = Parse(argc, argv);

    std::string base = o.dir.empty() ? fs::temp_directory_path().string() : o.dir;
    std::string work = base + "/halvora-bench-XXXXXX";
    // mkdtemp replaces the X characters in place, so from here on work holds the real folder name.
    if (::mkdtemp(work.data()) == nullptr) {
        std::perror("mkdtemp");
        return 3;
    }
    std::string src = work + "/src";
    std::printf("Building the tree in %s ...\n", work.c_str());
    std::fflush(stdout);
    std::uint64_t bytes = BuildTree(src, o.files, 1024, 16384, 42);
    Random bigRandom{7};
    std::vector<char> buffer(1 << 20);
    fs::create_directories(src + "/big");
    for (std::uint64_t i = 0; i < o.big; ++i) {
        // Spaces the sizes evenly: three files from 50 to 200 MiB get 50, 125 and 200. A single
        // file takes the minimum, which also avoids dividing by zero.
        std::uint64_t mib =
            o.big == 1 ? o.bigMinMiB : o.bigMinMiB + (o.bigMaxMiB - o.bigMinMiB) * i / (o.big - 1);
        WriteRandomFile(src + "/big/large" + std::to_string(i) + ".bin", mib << 20, bigRandom,
                        buffer);
        bytes += mib << 20;
    }
    std::uint64_t totalFiles = o.files + o.big;
    Settle();

    std::string dEngine = work + "/engine", dCp = work + "/cp", dRsync = work + "/rsync";
    // The first letter names the run, and each vector gets one sample per round. Sync marks a peer
    // with the added sync, NoSync the engine without its syncfs.
    std::vector<double> aEngine, aCp, aRsync, bEngine, bRsync, bBlocking, cEngine, cRsync;
    std::vector<double> aEngineNoSync, aCpSync, aRsyncSync, bRsyncSync, cEngineNoSync, cRsyncSync;
    long rssCopy = 0;
    for (int r = 0; r < o.repeat; ++r) {
        std::printf("Round %d of %d ...\n", r + 1, o.repeat);
        std::fflush(stdout);
        for (const std::string& d : {dEngine, dCp, dRsync}) Remove(d);
        Settle();
        Measured m = Engine(src, dEngine);
        // rfind from position 0 tests only the beginning, so the newline after the counts does not
        // matter. A copy that is fast because it missed files stops here.
        if (m.output.rfind(std::to_string(totalFiles) + " " + std::to_string(bytes) + " 0", 0) !=
            0) {
            std::fprintf(stderr, "the engine copied %s, expected %llu files, %llu bytes\n",
                         m.output.c_str(), static_cast<unsigned long long>(totalFiles),
                         static_cast<unsigned long long>(bytes));
            return 1;
        }
        aEngine.push_back(m.seconds);
        rssCopy = std::max(rssCopy, m.maxRssKiB);
        Settle();
        // The destination must not exist yet: cp -r would otherwise put the tree into dCp/src. The
        // removal at the start of the round sees to that.
        double cp = Checked({"cp", "-r", src, dCp}).seconds;
        aCp.push_back(cp);
        aCpSync.push_back(WithSync(cp, dCp));
        Settle();
        // The slash after the source makes rsync copy the contents of src and not the folder
        // itself.
        double rsync = Checked({"rsync", "-a", src + "/", dRsync + "/"}).seconds;
        aRsync.push_back(rsync);
        aRsyncSync.push_back(WithSync(rsync, dRsync));
        Settle();
        // The same full copy without the engine's syncfs at the end.
        Remove(dEngine);
        Settle();
        // The tree this run leaves is also the starting point of run (b), once the next Settle has
        // put it on the disk.
        aEngineNoSync.push_back(Engine(src, dEngine, {"--no-syncfs"}).seconds);
        Settle();

        // Source and destination are now equal, so any count other than zero means the engine took
        // an unchanged file for a changed one.
        m = Engine(src, dEngine);
        if (m.output.rfind("0 0 0", 0) != 0) {
            std::fprintf(stderr, "the second run copied again: %s\n", m.output.c_str());
            return 1;
        }
        bEngine.push_back(m.seconds);
        double br = Checked({"rsync", "-a", src + "/", dRsync + "/"}).seconds;
        bRsync.push_back(br);
        bRsyncSync.push_back(WithSync(br, dRsync));
        // Still nothing to copy, so the difference from the plain second run is the cost of the
        // path reports.
        bBlocking.push_back(Engine(src, dEngine, {"--blocking-path"}).seconds);

        AddOrphans(dEngine, o.files, o.orphans);
        AddOrphans(dRsync, o.files, o.orphans);
        Settle();
        cEngine.push_back(Engine(src, dEngine, {"--sync"}).seconds);
        Settle();
        double cr = Checked({"rsync", "-a", "--delete", src + "/", dRsync + "/"}).seconds;
        cRsync.push_back(cr);
        cRsyncSync.push_back(WithSync(cr, dRsync));
        Settle();
        // Again without the syncfs, on the same orphans.
        AddOrphans(dEngine, o.files, o.orphans);
        Settle();
        cEngineNoSync.push_back(Engine(src, dEngine, {"--sync", "--no-syncfs"}).seconds);
        Settle();
    }
    for (const std::string& d : {dEngine, dCp, dRsync}) Remove(d);

    // Naming every copy only when complete, on the small files of the tree.
    std::printf("Measuring the naming of every copy ...\n");
    std::fflush(stdout);
    std::vector<std::pair<std::string, std::uint64_t>> small = SmallFiles(src);
    std::vector<double> direct, renamed, unnamed;
    for (int r = 0; r < o.repeat; ++r) {
        // Each way gets a fresh folder and removes it afterwards, because WriteAll refuses names
        // that already exist. The Settle inside WriteAll keeps the removal out of the next time.
        direct.push_back(WriteAll(small, work + "/direct", Naming::Direct));
        Remove(work + "/direct");
        renamed.push_back(WriteAll(small, work + "/renamed", Naming::Renamed));
        Remove(work + "/renamed");
        unnamed.push_back(WriteAll(small, work + "/unnamed", Naming::Unnamed));
        Remove(work + "/unnamed");
    }

    // Peak memory: a full copy with a job log, small tree against large tree.
    std::printf("Measuring memory (%llu and %llu files) ...\n",
                static_cast<unsigned long long>(o.memSmall),
                static_cast<unsigned long long>(o.memLarge));
    std::fflush(stdout);
    long rss[2] = {0, 0};
    std::uint64_t memFiles[2] = {o.memSmall, o.memLarge};
    for (int k = 0; k < 2; ++k) {
        std::string tree = work + "/mem" + std::to_string(k);
        // Files of at most 1 KiB keep the data small, so what differs between the two runs is
        // mainly the number of entries.
        BuildTree(tree, memFiles[k], 1, 1024, 11 + k);
        Measured m = Engine(tree, tree + "-copy", {"--log", work + "/mem.log"});
        rss[k] = m.maxRssKiB;
        Remove(tree);
        Remove(tree + "-copy");
    }
    // The figures are all in memory by now, so the report needs nothing from the disk.
    Remove(work);

    double a = Best(aEngine), ac = Best(aCp), ar = Best(aRsync);
    double b = Best(bEngine), br = Best(bRsync), bb = Best(bBlocking);
    double c = Best(cEngine), cr = Best(cRsync);
    std::printf(
        "\nTree: %llu files of 1-16 KiB in %llu folders + %llu large files "
        "(%llu-%llu MiB), %.1f MB; fastest of %d rounds (median in brackets)\n\n",
        static_cast<unsigned long long>(o.files),
        static_cast<unsigned long long>((o.files + 99) / 100),
        static_cast<unsigned long long>(o.big), static_cast<unsigned long long>(o.bigMinMiB),
        static_cast<unsigned long long>(o.bigMaxMiB), bytes / 1e6, o.repeat);
    auto cell = [](double best, const std::vector<double>& all) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3fs (%.3f)", best, Median(all));
        return std::string(text);
    };
    std::printf("%-32s %-17s %-17s %-17s %-22s %s\n", "", "engine", "cp -r", "rsync -a", "ratio",
                "target");
    double acs = Best(aCpSync), ars = Best(aRsyncSync), an = Best(aEngineNoSync);
    // Both sides include getting the data to the disk here, and neither does in the next row; only
    // these two comparisons of run (a) have a target.
    std::printf("%-32s %-17s %-17s %-17s %5.2f x cp             <= 1.10 %s\n",
                "(a) full copy, all with sync", cell(a, aEngine).c_str(),
                cell(acs, aCpSync).c_str(), cell(ars, aRsyncSync).c_str(), a / acs,
                a / acs <= 1.10 ? "met" : "MISSED");
    std::printf("%-32s %-17s %-17s %-17s %5.2f x cp             <= 1.10 %s\n",
                "(a) full copy, none with sync", cell(an, aEngineNoSync).c_str(),
                cell(ac, aCp).c_str(), cell(ar, aRsync).c_str(), an / ac,
                an / ac <= 1.10 ? "met" : "MISSED");
    std::printf("%-32s %-17s %-17s %-17s %5.2f x cp (plain cp, no sync)\n",
                "(a) engine with its syncfs", cell(a, aEngine).c_str(), cell(ac, aCp).c_str(), "-",
                a / ac);
    // The engine's time includes its syncfs while rsync's has no sync, so this row is the stricter
    // of the two for run (b).
    std::printf("%-32s %-17s %-17s %-17s %5.2f x rsync          <= 1.00 %s\n",
                "(b) second run, nothing changed", cell(b, bEngine).c_str(), "-",
                cell(br, bRsync).c_str(), b / br, b / br <= 1.0 ? "met" : "MISSED");
    double brs = Best(bRsyncSync);
    std::printf("%-32s %-17s %-17s %-17s %5.2f x rsync          <= 1.00 %s\n",
                "(b) the same, rsync with sync", cell(b, bEngine).c_str(), "-",
                cell(brs, bRsyncSync).c_str(), b / brs, b / brs <= 1.0 ? "met" : "MISSED");
    std::printf("%-32s %-17s %-17s %-17s %5.2f x rsync --delete\n",
                ("(c) /SYNC deleting " + std::to_string(o.orphans) + " orphans").c_str(),
                cell(c, cEngine).c_str(), "-", cell(cr, cRsync).c_str(), c / cr);
    double crs = Best(cRsyncSync), cn = Best(cEngineNoSync);
    std::printf("%-32s %-17s %-17s %-17s %5.2f x rsync --delete + sync; without syncfs %s\n",
                "(c) the same, with sync", cell(c, cEngine).c_str(), "-",
                cell(crs, cRsyncSync).c_str(), c / crs, cell(cn, cEngineNoSync).c_str());
    double d = Best(direct), rn = Best(renamed), un = Best(unnamed);
    // Turns a difference in seconds into microseconds per file: 0.1 s over 20000 files is 5 us. At
    // least 1 is used, so an empty list does not divide by zero.
    const double perFile = 1e6 / static_cast<double>(std::max<size_t>(small.size(), 1));
    // Differences are in seconds and percentages are relative to the cheaper way: 1.10 s against
    // 1.00 s prints as +10.0 %.
    std::printf(
        "\nsyncfs at the job's end, run (a): %+.3fs (%+.1f %%); run (c): %+.3fs\n"
        "Naming when complete, %zu small files written alone: named at once %s;\n"
        "  without a name, then linked (new copies, local disk) %s: %+.1f %%, %.1f us per file;\n"
        "  temporary name, then renamed (replaced backups, shares) %s: %+.1f %%, %.1f us per "
        "file\n",
        a - an, (a / an - 1) * 100, c - cn, small.size(), cell(d, direct).c_str(),
        cell(un, unnamed).c_str(), (un / d - 1) * 100, (un - d) * perFile,
        cell(rn, renamed).c_str(), (rn / d - 1) * 100, (rn - d) * perFile);
    std::printf(
        "\nCurrent path shown synchronously for every entry, run (b): %s = %+.1f %% "
        "against the throttled, non-blocking report\n",
        cell(bb, bBlocking).c_str(), (bb / b - 1) * 100);
    std::printf(
        "Peak memory of the engine (full copy with a job log): %llu files %ld KiB, "
        "%llu files %ld KiB: %.2f x  (target <= 1.20 %s); during (a): %ld KiB\n",
        static_cast<unsigned long long>(memFiles[0]), rss[0],
        static_cast<unsigned long long>(memFiles[1]), rss[1],
        static_cast<double>(rss[1]) / static_cast<double>(rss[0]),
        rss[1] <= rss[0] * 1.2 ? "met" : "MISSED", rssCopy);
    // A missed target is only printed and does not change the exit status.
    return 0;
}
