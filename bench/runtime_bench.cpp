// Benchmark of the whole runtime: the halvora binary, started as an
// unattended run (HALVORA_NONINTERACTIVE=1, offscreen), from its start to its
// exit, against cp -r on a full copy and against rsync -a on a run with
// nothing changed (cp -r is followed by a sync, as the runtime makes its
// copies durable before it ends). The tools take turns in every round, so a busy machine
// slows them alike; the medians of the rounds are compared.
//
//   runtime_bench [--files N] [--big N] [--repeat N] [--dir FOLDER]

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
    }
    return o;
}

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

    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), env.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", args[0]);
        std::exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", args[0], status);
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

}  // namespace

int main(int argc, char** argv) {
    Options o = Parse(argc, argv);
    fs::path work = fs::path(o.dir) / ("halvora-runtime-bench-" + std::to_string(::getpid()));
    fs::path src = work / "src", program = work / "program";
    fs::create_directories(program);
    fs::copy_file(fs::path(HALVORA_BENCH_BIN_DIR) / "halvora", program / "halvora");
    WriteFile(program / "Language.ini", LanguageIni((work / "total.txt").string()));
    std::string script = (work / "bench.script").string();
    WriteFile(script, "/S:" + src.string() + " /D:" + (work / "halvora").string() + "\r\n");
    BuildTree(src, o);

    const std::vector<std::string> runtime = {(program / "halvora").string(), "/BACKUP", script,
                                              "/DAY:ALL"};
    const std::vector<std::string> unattended = {"HALVORA_NONINTERACTIVE=1",
                                                 "QT_QPA_PLATFORM=offscreen"};
    std::vector<double> fullH, fullCp, sameH, sameRsync;
    Timed({"rsync", "-a", src.string() + "/", (work / "rsync").string() + "/"});
    for (int r = 0; r < o.repeat; ++r) {
        Remove(work / "halvora");
        Remove(work / "cp");
        ::sync();
        fullH.push_back(Timed(runtime, unattended));
        ::sync();
        // The runtime makes what it wrote durable before it reports success
        // (syncfs per job); cp -r is timed with a sync after it, to be fair.
        fullCp.push_back(Timed({"cp", "-r", src.string(), (work / "cp").string()}) +
                         Timed({"sync"}));
        ::sync();
        sameH.push_back(Timed(runtime, unattended));
        sameRsync.push_back(
            Timed({"rsync", "-a", src.string() + "/", (work / "rsync").string() + "/"}));
    }
    Remove(work);

    double a = Median(fullH), b = Median(fullCp), c = Median(sameH), d = Median(sameRsync);
    std::printf("tree: %d small files, %d x 32 MiB; %d rounds, medians\n", o.files, o.big,
                o.repeat);
    std::printf(
        "full copy:       halvora %7.3f s   cp -r    %7.3f s   %5.2f x  (target <= 1.10) %s\n", a,
        b, a / b, a / b <= 1.10 ? "ok" : "MISSED");
    std::printf(
        "nothing changed: halvora %7.3f s   rsync -a %7.3f s   %5.2f x  (target <= 1.00) %s\n", c,
        d, c / d, c / d <= 1.00 ? "ok" : "MISSED");
    return 0;
}
