// Benchmark of the whole runtime: the halvora binary, started as an
// unattended run (HALVORA_NONINTERACTIVE=1, offscreen), from its start to its
// exit, against cp -r on a full copy and against rsync -a on a run with
// nothing changed. The runtime makes what it wrote durable before it reports
// success (one syncfs per job), so cp -r is timed with a "sync -f" of its
// destination after it; cp -r alone is shown too. The tools take turns in
// every round, so a busy machine slows them alike; the medians of the rounds
// are compared.
//
//   runtime_bench [--files N] [--big N] [--repeat N] [--dir FOLDER] [--compare PROGRAM]
//
// --compare times another halvora binary (an older build, say) in the same
// rounds, taking turns with this one, so two builds can be compared on a
// machine that is not quiet.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Options {
    int files = 5000;
    int big = 2;
    int repeat = 5;
    std::string dir;
    std::string compare;  // another halvora binary, or empty
};

Options Parse(int argc, char** argv) {
    Options o;
    const char* tmp = std::getenv("TMPDIR");
    o.dir = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        std::string value = argv[i + 1];
        if (name == "--files") o.files = std::stoi(value);
        if (name == "--big") o.big = std::stoi(value);
        if (name == "--repeat") o.repeat = std::max(1, std::stoi(value));
        if (name == "--dir") o.dir = value;
        if (name == "--compare") o.compare = value;
    }
    return o;
}

// Where the timed programs' stderr goes (Qt's notes would crowd the figures);
// shown when one of them fails.
std::string childErrors;

// Seconds from the start of the program to its end; exits on a failure.
double Timed(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);
    for (const std::string& e : extraEnv) envText.push_back(e);
    std::vector<char*> env;
    for (std::string& e : envText) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!childErrors.empty()) {
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, childErrors.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s\n", args[0]);
        std::exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", args[0], status);
        if (!childErrors.empty()) {
            std::ifstream errors(childErrors);
            std::fprintf(stderr, "%s",
                         std::string(std::istreambuf_iterator<char>(errors), {}).c_str());
        }
        std::exit(1);
    }
    return seconds;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

void BuildTree(const fs::path& root, const Options& o) {
    std::uint64_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 33;
    };
    for (int i = 0; i < o.files; ++i) {
        std::string content(1024 + next() % 7168, 'a' + static_cast<char>(i % 26));
        WriteFile(root / ("d" + std::to_string(i / 100)) / ("f" + std::to_string(i) + ".txt"),
                  content);
    }
    std::string block(1 << 20, 'b');
    for (int i = 0; i < o.big; ++i) {
        fs::path path = root / ("big" + std::to_string(i) + ".bin");
        std::ofstream out(path, std::ios::binary);
        for (int m = 0; m < 32; ++m) out << block;
    }
}

// The delivered Language.ini with the totals file in the work folder.
std::string LanguageIni(const std::string& totals) {
    std::ifstream in(std::string(HALVORA_BENCH_BIN_DIR) + "/Language.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string ini, line;
    while (std::getline(text, line)) {
        if (line.rfind("BACKUP_COUNTER=", 0) == 0 || line.rfind("BACKUP_FLAG_FILE=", 0) == 0) {
            continue;
        }
        ini += line + "\n";
    }
    return ini + "BACKUP_COUNTER=" + totals + "\r\nBACKUP_FLAG_FILE=\r\n";
}

void Remove(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Flushes the file system of path without timing it, so that no run pays for
// what the one before it left unwritten.
void Settle(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

// One halvora binary in a program folder of its own, with its own
// destination and totals file.
struct Runtime {
    std::string label;
    std::vector<std::string> argv;
    fs::path destination;
    std::vector<double> full, same;
};

Runtime MakeRuntime(const fs::path& work, const std::string& name, const fs::path& binary,
                    const fs::path& src, std::string label) {
    fs::path program = work / ("program-" + name);
    fs::create_directories(program);
    fs::copy_file(binary, program / "halvora");
    // The core and window libraries beside it, where the build has them.
    for (const char* library : {"libhalvora-runtime-core.so", "halvora-window.so"}) {
        fs::path file = binary.parent_path() / library;
        if (fs::exists(file)) fs::copy_file(file, program / library);
    }
    WriteFile(program / "Language.ini", LanguageIni((work / ("total-" + name + ".txt")).string()));
    fs::path destination = work / ("dst-" + name);
    std::string script = (work / (name + ".script")).string();
    WriteFile(script, "/S:" + src.string() + " /D:" + destination.string() + "\r\n");
    Runtime runtime;
    runtime.label = std::move(label);
    runtime.argv = {(program / "halvora").string(), "/BACKUP", script, "/DAY:ALL"};
    runtime.destination = destination;
    return runtime;
}

// The peer's time and halvora's time as a multiple of it.
void PrintLine(double halvora, const char* other, double seconds, double target) {
    double ratio = halvora / seconds;
    std::printf("  %-16s %7.3f s  %5.2f x", other, seconds, ratio);
    if (target > 0) std::printf("  (target <= %.2f) %s", target, ratio <= target ? "ok" : "MISSED");
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    Options o = Parse(argc, argv);
    if (!o.compare.empty() && !fs::is_regular_file(o.compare)) {
        std::fprintf(stderr, "--compare: no program at %s\n", o.compare.c_str());
        return 1;
    }
    fs::path work = fs::path(o.dir) / ("halvora-runtime-bench-" + std::to_string(::getpid()));
    fs::path src = work / "src";
    fs::create_directories(work);
    childErrors = (work / "stderr.txt").string();
    BuildTree(src, o);

    std::vector<Runtime> runtimes;
    runtimes.push_back(MakeRuntime(work, "this", fs::path(HALVORA_BENCH_BIN_DIR) / "halvora", src,
                                   o.compare.empty() ? "halvora" : "halvora (this build)"));
    if (!o.compare.empty()) {
        runtimes.push_back(
            MakeRuntime(work, "compare", fs::absolute(o.compare), src, "compared: " + o.compare));
    }

    const std::vector<std::string> unattended = {"HALVORA_NONINTERACTIVE=1",
                                                 "QT_QPA_PLATFORM=offscreen"};
    const fs::path cpDestination = work / "cp", rsyncDestination = work / "rsync";
    std::vector<double> cpSynced, cpAlone, rsync;
    Timed({"rsync", "-a", src.string() + "/", rsyncDestination.string() + "/"});
    for (int r = 0; r < o.repeat; ++r) {
        // The builds take turns in going first.
        std::vector<Runtime*> order;
        for (Runtime& runtime : runtimes) order.push_back(&runtime);
        if (r % 2 == 1) std::reverse(order.begin(), order.end());

        for (Runtime* runtime : order) {
            Remove(runtime->destination);
            Settle(work);
            runtime->full.push_back(Timed(runtime->argv, unattended));
        }
        for (bool synced : {true, false}) {
            Remove(cpDestination);
            Settle(work);
            double seconds = Timed({"cp", "-r", src.string(), cpDestination.string()});
            if (synced) {
                cpSynced.push_back(seconds + Timed({"sync", "-f", cpDestination.string()}));
            } else {
                cpAlone.push_back(seconds);
            }
        }
        Settle(work);
        for (Runtime* runtime : order) runtime->same.push_back(Timed(runtime->argv, unattended));
        rsync.push_back(
            Timed({"rsync", "-a", src.string() + "/", rsyncDestination.string() + "/"}));
    }
    Remove(work);

    std::printf("tree: %d small files, %d x 32 MiB; %d rounds, medians\n", o.files, o.big,
                o.repeat);
    for (const Runtime& runtime : runtimes) {
        double full = Median(runtime.full), same = Median(runtime.same);
        std::printf("%s\n", runtime.label.c_str());
        std::printf(" full copy        %7.3f s\n", full);
        PrintLine(full, "cp -r + sync -f", Median(cpSynced), 1.10);
        PrintLine(full, "cp -r alone", Median(cpAlone), 0);
        std::printf(" nothing changed  %7.3f s\n", same);
        PrintLine(same, "rsync -a", Median(rsync), 1.00);
    }
    if (runtimes.size() == 2) {
        std::printf("this build / %s: full copy %.2f x, nothing changed %.2f x\n",
                    o.compare.c_str(), Median(runtimes[0].full) / Median(runtimes[1].full),
                    Median(runtimes[0].same) / Median(runtimes[1].same));
    }
    return 0;
}
