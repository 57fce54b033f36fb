// Benchmark of whole halvora runs onto a real SMB share (the test suite's
// Samba share in a private network namespace, mounted through smbnetfs)
// against what a Linux administrator would use onto a mounted share:
//   (a) a full copy of a tree of small files and one large file: halvora,
//       cp -r and rsync -rt, each into a destination of its own;
//   (b) the same run again with nothing changed: halvora and rsync -rt.
// In the same rounds "halvora-native" backs the tree up to a share path
// (smb://server/share/folder, through libsmbclient, no mount), full copy and
// nothing-changed run, and Samba's own client copies it with smbclient's
// mput for the full copy; the ratios native / cp -r, native / smbclient and
// (nothing changed) native / rsync -rt are printed beside the mount's.
// --delay-ms N puts a relay between every client (the mount, libsmbclient,
// smbclient) and the server that holds what it forwards N ms each way: a
// network slower than the loopback. With 0 (the default) the clients talk to
// the server directly.
// Runs are interleaved and repeated; each tool runs as a child process and is
// timed from its start to its end (halvora's start-up included). With
// --strace a full copy and the nothing-changed runs are repeated under
// strace -c -w -f to show which calls each file still costs and how long
// each kind takes. With --overlap it measures instead what
// looking at a folder's files on the share costs one after the other against
// several at once (what overlapping the nothing-changed run's metadata calls
// would gain). Needs root (namespaces, FUSE).
//
// With --lost it measures instead how long a run onto a share path, with its
// log, totals and flags there too, goes on once the server stops answering
// (every Samba process stopped, as a pulled cable) while its new files are
// written: from the stop to the run's end.
//
// With --compare PROGRAM another build of halvora (an earlier one, say) runs
// beside this one in every round, as "halvora-other" onto the mount and
// "native-other" onto the share path (with --lost: as "other").
//
//   share_bench [--files N] [--big MiB] [--repeat N] [--dir FOLDER] [--strace] [--quick]
//               [--overlap] [--lost] [--compare PROGRAM] [--delay-ms N]

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/delay_proxy.h"
#include "tests/support/process.h"
#include "tests/support/samba_share.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace halvora;
using namespace std::chrono_literals;

namespace {

struct Options {
    int files = 2000;
    int bigMiB = 20;
    int repeat = 3;
    std::string dir;
    bool strace = false;
    bool overlap = false;
    bool lost = false;
    std::string compare;  // another halvora binary
    int delayMs = 0;      // added each way between the clients and the server
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--files") {
            o.files = std::stoi(next());
        } else if (a == "--big") {
            o.bigMiB = std::stoi(next());
        } else if (a == "--repeat") {
            o.repeat = std::stoi(next());
        } else if (a == "--dir") {
            o.dir = next();
        } else if (a == "--strace") {
            o.strace = true;
        } else if (a == "--overlap") {
            o.overlap = true;
        } else if (a == "--lost") {
            o.lost = true;
        } else if (a == "--compare") {
            o.compare = next();
        } else if (a == "--delay-ms") {
            o.delayMs = std::stoi(next());
        } else if (a == "--quick") {
            o.files = 200;
            o.bigMiB = 2;
            o.repeat = 1;
        } else {
            std::fprintf(stderr,
                         "usage: share_bench [--files N] [--big MiB] [--repeat N] [--dir FOLDER] "
                         "[--strace] [--quick] [--overlap] [--lost] [--compare PROGRAM] "
                         "[--delay-ms N]\n");
            std::exit(2);
        }
    }
    return o;
}

// Small files of 100 to 8,000 bytes in folders of 100, and one large file;
// the same tree every time.
void MakeTree(const std::string& root, const Options& o) {
    std::mt19937 random(15);
    std::uniform_int_distribution<int> size(100, 8000);
    for (int i = 0; i < o.files; ++i) {
        std::string folder = root + "/folder" + std::to_string(i / 100);
        std::string content(static_cast<size_t>(size(random)), static_cast<char>('a' + i % 26));
        test::WriteFile(folder + "/file" + std::to_string(i) + ".txt", content);
    }
    std::string big(static_cast<size_t>(o.bigMiB) * 1024 * 1024, '\0');
    for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(random());
    test::WriteFile(root + "/big.bin", big);
}

double Seconds(const std::vector<std::string>& argv, const test::ProcessOptions& options) {
    auto start = std::chrono::steady_clock::now();
    test::ProcessResult r = test::RunProcess(argv, options);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r.exitCode != 0) {
        std::fprintf(stderr, "%s failed (exit %d): %s\n", argv[0].c_str(), r.exitCode,
                     r.standardError.c_str());
        std::exit(1);
    }
    return took;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int CountFiles(const std::string& root) {
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) n += e.is_regular_file();
    return n;
}

// strace -c -f's table of one run, with the calls per source file.
void Trace(const std::string& label, std::vector<std::string> argv,
           const test::ProcessOptions& options, const std::string& output, int files) {
    argv.insert(argv.begin(), {"strace", "-c", "-w", "-f", "-o", output});
    Seconds(argv, options);
    std::printf("\n%s under strace -c -w -f (calls per file = calls / %d):\n", label.c_str(),
                files);
    std::string table = test::ReadFile(output);
    std::printf("%s", table.c_str());
    // Lines: "% time seconds usecs/call calls [errors] syscall".
    size_t at = 0;
    std::printf("  per file:");
    while (at < table.size()) {
        size_t end = table.find('\n', at);
        if (end == std::string::npos) end = table.size();
        std::string line = table.substr(at, end - at);
        at = end + 1;
        std::vector<std::string> words;
        for (size_t w = 0; w < line.size();) {
            size_t s = line.find_first_not_of(' ', w);
            if (s == std::string::npos) break;
            size_t e = line.find(' ', s);
            if (e == std::string::npos) e = line.size();
            words.push_back(line.substr(s, e - s));
            w = e;
        }
        if (words.size() < 5 || words.back() == "total" || words.back() == "syscall") continue;
        if (words[0].find_first_not_of("0123456789.") != std::string::npos) continue;
        double calls = std::atof(words[3].c_str());
        if (calls / files >= 0.5) std::printf(" %s %.2f", words.back().c_str(), calls / files);
    }
    std::printf("\n");
}

// Looks at every file of each folder (fstatat relative to the open folder,
// as the engine does) with `threads` threads taking the names in turn; the
// seconds per file.
double LookAtFolders(const std::vector<std::string>& folders, int threads) {
    auto start = std::chrono::steady_clock::now();
    int files = 0;
    for (const std::string& folder : folders) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
        files += static_cast<int>(names.size());
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::atomic<size_t> next{0};
        auto work = [&] {
            struct stat st;
            for (size_t i; (i = next++) < names.size();) {
                ::fstatat(fd, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW);
            }
        };
        std::vector<std::thread> pool;
        for (int t = 1; t < threads; ++t) pool.emplace_back(work);
        work();
        for (std::thread& t : pool) t.join();
        ::close(fd);
    }
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return took / std::max(files, 1);
}

// A copy of the tree on the share; its folders looked at one file after the
// other and with 2, 4 and 8 threads, each way on folders of its own (so no
// way profits from what the client cached for another), turning the
// assignment each round.
int MeasureOverlap(const Options& o, const std::string& src, const std::string& mounted) {
    std::string copy = mounted + "/overlap";
    test::ProcessOptions none;
    Seconds({"cp", "-r", src, copy}, none);
    std::vector<std::string> folders;
    for (const auto& e : fs::directory_iterator(copy)) {
        if (e.is_directory()) folders.push_back(e.path());
    }
    std::sort(folders.begin(), folders.end());
    const int ways[] = {1, 2, 4, 8};
    std::map<int, std::vector<double>> perFile;
    for (int round = 0; round < o.repeat; ++round) {
        // The client's attribute cache forgets after a second.
        std::this_thread::sleep_for(1500ms);
        for (size_t w = 0; w < std::size(ways); ++w) {
            std::vector<std::string> mine;
            for (size_t f = 0; f < folders.size(); ++f) {
                if ((f + static_cast<size_t>(round)) % std::size(ways) == w) {
                    mine.push_back(folders[f]);
                }
            }
            perFile[ways[w]].push_back(LookAtFolders(mine, ways[w]));
        }
    }
    std::printf("\nLooking at the files of a folder on the share (fstatat), ms per file:\n");
    for (const auto& [threads, v] : perFile) {
        std::printf("  %d thread%s: median %.3f, best %.3f\n", threads, threads == 1 ? " " : "s",
                    Median(v) * 1e3, *std::min_element(v.begin(), v.end()) * 1e3);
    }
    return 0;
}

// Files below root so far, 0 while it is not there.
int FilesSoFar(const std::string& root) {
    int n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        n += it->is_regular_file(ec);
    }
    return n;
}

// Each program (label, folder) backs the tree up to `shareRoot` (smb://...)
// with its log, totals and flags there; once a tenth of the small files are
// on the share, the server stops answering until the run has ended.
int MeasureLost(const Options& o, const test::SambaShare& share, const std::string& shareRoot,
                const std::string& src, const std::string& work,
                const std::vector<std::pair<std::string, std::string>>& programs,
                const test::ProcessOptions& options) {
    std::map<std::string, std::vector<double>> after;
    for (int round = 0; round < o.repeat; ++round) {
        for (const auto& [label, folder] : programs) {
            const std::string tag = label + std::to_string(round);
            test::WriteFile(
                folder + "/Language.ini",
                test::DeliveredLanguageIniWith("BACKUP_COUNTER=" + shareRoot + "/total-" + label +
                                               ".txt\r\nBACKUP_FLAG_FILE=" + shareRoot + "/flags-" +
                                               tag + "\r\nBACKUP_FLAG_CREATE_ALL=TRUE\r\n"));
            test::WriteFile(work + "/lost.script", "/S:" + src + " /D:" + shareRoot + "/" + tag +
                                                       " /L:" + shareRoot + "/logs/" + tag +
                                                       ".log\r\n");
            test::TempDir output;
            test::StartedProcess child = test::StartProcess(
                {folder + "/halvora", "/BACKUP", work + "/lost.script", "/DAY:ALL"}, options,
                output.path());
            const std::string served = share.servedFolder() + "/" + tag;
            const auto deadline = std::chrono::steady_clock::now() + 120s;
            while (FilesSoFar(served) < std::max(o.files / 10, 1) &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(2ms);
            }
            for (int pid : share.ProcessIds()) ::kill(pid, SIGSTOP);
            const auto stopped = std::chrono::steady_clock::now();
            test::ProcessResult r = test::WaitProcess(child, 1800s);
            const double took =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
            for (int pid : share.ProcessIds()) ::kill(pid, SIGCONT);
            std::printf("%-8s round %d: exit %d, ended %.1f s after the server stopped\n",
                        label.c_str(), round, r.exitCode, took);
            after[label].push_back(took);
            fs::remove_all(served);
        }
    }
    std::printf("\n%-26s %9s %9s\n", "after the stop", "median s", "best s");
    for (const auto& [label, v] : after) {
        std::printf("%-26s %9.2f %9.2f\n", label.c_str(), Median(v),
                    *std::min_element(v.begin(), v.end()));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = Parse(argc, argv);
    std::string why = test::SambaShare::Unavailable();
    if (!why.empty()) {
        std::fprintf(stderr, "share_bench: %s\n", why.c_str());
        return 2;
    }
    if (!o.dir.empty()) ::setenv("TMPDIR", o.dir.c_str(), 1);
    test::TempDir work;
    test::SambaShare share(work / "smb");
    // The address every client reaches the server by: with a delay, the
    // relay's (the namespace's loopback answers on all of 127/8, and the
    // server listens on 127.0.0.1 only).
    const std::string shareName = test::SambaShare::ShareName();
    std::string server = test::SambaShare::ServerName();
    std::unique_ptr<bench::DelayProxy> relay;
    if (o.delayMs > 0) {
        server = "127.0.0.2";
        relay = std::make_unique<bench::DelayProxy>(server, test::SambaShare::ServerName(), 445,
                                                    std::chrono::milliseconds(o.delayMs));
    }
    std::string direct = share.Mount("bench");
    // smbnetfs shows any server it is asked for under its mount.
    std::string mounted = direct.substr(0, direct.size() - (test::SambaShare::ServerName().size() +
                                                            1 + shareName.size())) +
                          server + "/" + shareName;
    if (!fs::is_directory(mounted)) {
        std::fprintf(stderr, "share_bench: the share is not reachable as %s\n", mounted.c_str());
        return 1;
    }
    std::string src = work / "src";
    MakeTree(src, o);
    int files = CountFiles(src);
    if (o.overlap) return MeasureOverlap(o, src, mounted);

    std::string languageIni = test::DeliveredLanguageIniWith("BACKUP_COUNTER=" + mounted +
                                                             "/total.txt\r\nBACKUP_FLAG_FILE=\r\n");
    std::string program = test::MakeProgramFolder(work.path(), languageIni);
    std::string otherProgram;
    if (!o.compare.empty()) {
        otherProgram = test::MakeProgramFolder(work / "other", languageIni);
        fs::copy_file(o.compare, otherProgram + "/halvora", fs::copy_options::overwrite_existing);
        for (const char* library : {"libhalvora-runtime-core.so", "halvora-window.so"}) {
            fs::path file = fs::path(o.compare).parent_path() / library;
            if (fs::exists(file)) {
                fs::copy_file(file, otherProgram + "/" + library,
                              fs::copy_options::overwrite_existing);
            }
        }
    }
    test::ProcessOptions options;
    options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                           {"HALVORA_NONINTERACTIVE", "1"},
                           {"HALVORA_FAKE_EFFECTS", work / "effects.log"},
                           {"LC_ALL", "C"}};
    options.timeout = 1800s;
    auto halvoraFrom = [&](const std::string& folder, const std::string& dest) {
        test::WriteFile(work / "bench.script", "/S:" + src + " /D:" + dest + "\r\n");
        return std::vector<std::string>{folder + "/halvora", "/BACKUP", work / "bench.script",
                                        "/DAY:ALL"};
    };
    auto halvora = [&](const std::string& dest) { return halvoraFrom(program, dest); };
    // The runtime's own SMB client, on a share path; a client home of its own
    // keeps libsmbclient's caches in the temp folder.
    test::ProcessOptions nativeOptions = options;
    nativeOptions.environment["HOME"] = share.ClientHome("native");
    auto nativeFrom = [&](const std::string& program, const std::string& folder) {
        return halvoraFrom(program, "smb://" + server + "/" + shareName + "/" + folder);
    };
    auto native = [&](const std::string& folder) { return nativeFrom(program, folder); };
    if (o.lost) {
        std::vector<std::pair<std::string, std::string>> programs = {{"this", program}};
        if (!otherProgram.empty()) programs.emplace_back("other", otherProgram);
        return MeasureLost(o, share, "smb://" + server + "/" + shareName, src, work.path(),
                           programs, nativeOptions);
    }
    // Samba's own client copying the tree, as guest.
    std::string smbclientConfig = share.ClientHome("smbclient") + "/.smb/smb.conf";
    auto smbclient = [&](const std::string& folder) {
        return std::vector<std::string>{"smbclient",
                                        "//" + server + "/" + shareName,
                                        "-N",
                                        "--configfile=" + smbclientConfig,
                                        "-c",
                                        "prompt OFF; recurse ON; mkdir " + folder + "; cd " +
                                            folder + "; lcd \"" + src + "\"; mput *"};
    };
    auto complete = [&](const std::string& folder) {
        if (CountFiles(share.servedFolder() + "/" + folder) == files) return true;
        std::fprintf(stderr, "the copy in %s is incomplete\n", folder.c_str());
        return false;
    };

    std::printf(
        "share benchmark: %d files (%d small + %d MiB), %d rounds, Samba on the loopback, "
        "%d ms added each way\n",
        files, o.files, o.bigMiB, o.repeat, o.delayMs);
    std::map<std::string, std::vector<double>> times;
    for (int round = 0; round < o.repeat; ++round) {
        std::string tag = std::to_string(round);
        // The order turns each round so no tool always runs first.
        std::vector<std::string> order = {"cp", "rsync", "halvora", "native", "smbclient"};
        if (!otherProgram.empty()) order.insert(order.end(), {"halvora-other", "native-other"});
        std::rotate(order.begin(), order.begin() + round % static_cast<int>(order.size()),
                    order.end());
        for (const std::string& tool : order) {
            std::string dest = mounted + "/" + tool + tag;
            if (tool == "cp") {
                times["full cp -r"].push_back(Seconds({"cp", "-r", src, dest}, options));
            } else if (tool == "rsync") {
                times["full rsync -rt"].push_back(
                    Seconds({"rsync", "-rt", src + "/", dest + "/"}, options));
            } else if (tool == "halvora") {
                times["full halvora"].push_back(Seconds(halvora(dest), options));
            } else if (tool == "native") {
                times["full halvora-native"].push_back(
                    Seconds(native("native" + tag), nativeOptions));
            } else if (tool == "smbclient") {
                times["full smbclient mput"].push_back(
                    Seconds(smbclient("smbclient" + tag), options));
            } else if (tool == "native-other") {
                times["full native-other"].push_back(
                    Seconds(nativeFrom(otherProgram, "native-other" + tag), nativeOptions));
            } else {
                times["full halvora-other"].push_back(
                    Seconds(halvoraFrom(otherProgram, dest), options));
            }
        }
        std::vector<std::string> again = {"rsync", "halvora", "native"};
        std::rotate(again.begin(), again.begin() + round % static_cast<int>(again.size()),
                    again.end());
        for (const std::string& tool : again) {
            if (tool == "rsync") {
                times["unchanged rsync -rt"].push_back(
                    Seconds({"rsync", "-rt", src + "/", mounted + "/rsync" + tag + "/"}, options));
            } else if (tool == "halvora") {
                times["unchanged halvora"].push_back(
                    Seconds(halvora(mounted + "/halvora" + tag), options));
            } else {
                times["unchanged halvora-native"].push_back(
                    Seconds(native("native" + tag), nativeOptions));
            }
        }
        if (!otherProgram.empty()) {
            times["unchanged halvora-other"].push_back(
                Seconds(halvoraFrom(otherProgram, mounted + "/halvora-other" + tag), options));
            times["unchanged native-other"].push_back(
                Seconds(nativeFrom(otherProgram, "native-other" + tag), nativeOptions));
        }
        for (const char* tool : {"halvora", "native", "smbclient"}) {
            if (!complete(tool + tag)) return 1;
        }
        if (round + 1 < o.repeat || !o.strace) {
            // Removed on the server's side: the clean-up is not measured.
            for (const char* tool : {"cp", "rsync", "halvora", "halvora-other", "native",
                                     "native-other", "smbclient"}) {
                fs::remove_all(share.servedFolder() + "/" + tool + tag);
            }
        }
    }

    std::printf("\n%-26s %9s %9s   rounds (s)\n", "", "median s", "best s");
    for (const auto& [name, v] : times) {
        std::printf("%-26s %9.2f %9.2f  ", name.c_str(), Median(v),
                    *std::min_element(v.begin(), v.end()));
        for (double t : v) std::printf(" %.2f", t);
        std::printf("\n");
    }
    double fullRatio = Median(times["full halvora"]) / Median(times["full cp -r"]);
    double fullRsync = Median(times["full halvora"]) / Median(times["full rsync -rt"]);
    double sameRatio = Median(times["unchanged halvora"]) / Median(times["unchanged rsync -rt"]);
    std::printf("\nfull copy:       halvora / cp -r    = %.2f (target <= 1.0)\n", fullRatio);
    std::printf("full copy:       halvora / rsync -rt = %.2f\n", fullRsync);
    std::printf("nothing changed: halvora / rsync -rt = %.2f (target <= 1.0)\n", sameRatio);
    double nativeFull = Median(times["full halvora-native"]);
    std::printf("full copy:       halvora-native / cp -r = %.2f (target <= 0.5)\n",
                nativeFull / Median(times["full cp -r"]));
    std::printf("full copy:       halvora-native / smbclient mput = %.2f (target <= 1.0)\n",
                nativeFull / Median(times["full smbclient mput"]));
    std::printf("nothing changed: halvora-native / rsync -rt = %.2f (target <= 0.1)\n",
                Median(times["unchanged halvora-native"]) / Median(times["unchanged rsync -rt"]));
    if (!otherProgram.empty()) {
        std::printf("full copy:       halvora-other / cp -r = %.2f\n",
                    Median(times["full halvora-other"]) / Median(times["full cp -r"]));
        std::printf(
            "nothing changed: halvora-other / rsync -rt = %.2f\n",
            Median(times["unchanged halvora-other"]) / Median(times["unchanged rsync -rt"]));
        std::printf("full copy:       native-other / cp -r = %.2f\n",
                    Median(times["full native-other"]) / Median(times["full cp -r"]));
        std::printf("full copy:       native-other / smbclient mput = %.2f\n",
                    Median(times["full native-other"]) / Median(times["full smbclient mput"]));
    }

    if (o.strace) {
        Trace("halvora, full copy", halvora(mounted + "/trace-halvora"), options,
              work / "strace-halvora-full.txt", files);
        Trace("cp -r, full copy", {"cp", "-r", src, mounted + "/trace-cp"}, options,
              work / "strace-cp-full.txt", files);
        // Through the share client each request waits for its answer: the
        // sends per file are its round trips.
        Trace("halvora-native, full copy", native("trace-native"), nativeOptions,
              work / "strace-native-full.txt", files);
        std::string tag = std::to_string(o.repeat - 1);
        Trace("halvora, nothing changed", halvora(mounted + "/halvora" + tag), options,
              work / "strace-halvora.txt", files);
        Trace("rsync -rt, nothing changed",
              {"rsync", "-rt", src + "/", mounted + "/rsync" + tag + "/"}, options,
              work / "strace-rsync.txt", files);
    }
    return 0;
}
