// New files written to a share by several connections of the share client
// at once: what lands there and what the log, the error list and the
// counters say, against the same run one file after the other; a halt and a
// stop in the middle; a server that stops answering. Each test runs in a
// child: the share lives in namespaces of its own.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/core/temporary_name.h"
#include "tests/runtime/engine_test_support.h"
#include "tests/support/samba_share.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::WriteFile;

constexpr std::int64_t kBuffer = 4096;

class CopiesBesideOnShareTest : public test::TreeTest {
protected:
    void SetUp() override {
        std::string why = test::SambaShare::Unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
    }
    static std::string SharePath(const std::string& below) {
        return "\\\\" + test::SambaShare::ServerName() + "\\" + test::SambaShare::ShareName() +
               "\\" + below;
    }
    // Small files in three folders, with what the walk copies itself among
    // them: an empty file and a file of more than sixteen blocks.
    void MakeTree(int files) {
        for (int i = 0; i < files; ++i) {
            std::string folder = i % 3 == 0 ? "" : "Folder " + std::to_string(i % 3) + "/";
            WriteFile(
                src_ + "/" + folder + "file" + std::to_string(i) + ".txt",
                std::string(static_cast<size_t>(100 + 37 * i), static_cast<char>('a' + i % 26)));
            if (i == files / 2) {
                WriteFile(src_ + "/" + folder + "large.bin", std::string(20 * kBuffer + 11, 'L'));
                WriteFile(src_ + "/" + folder + "empty.txt", "");
            }
        }
    }
};

// The log's entries and the errors of a run, with the backup's root written
// as <dest>: what must not depend on how many files were written at once.
std::string Outcome(const test::EngineRun& engine, const std::string& logFile,
                    const std::string& destination) {
    std::string text;
    std::string log = test::Exists(logFile) ? test::ReadFile(logFile) : "";
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with("  - ")) continue;
        for (size_t d; (d = line.find(destination)) != std::string::npos;) {
            line.replace(d, destination.size(), "<dest>");
        }
        text += line + "\n";
    }
    std::string errors = test::ErrorsText(engine);
    for (size_t d; (d = errors.find(destination)) != std::string::npos;) {
        errors.replace(d, destination.size(), "<dest>");
    }
    return text + errors + " bytes " + std::to_string(engine.run.CopiedBytes);
}

// Every file below a folder with its content and its last-write time.
std::string FilesAndDates(const std::string& folder) {
    std::string text;
    for (const auto& [path, content] : test::TreeContent(folder)) {
        text += path + " " + std::to_string(content.size()) + " " +
                std::to_string(test::Modified(folder + "/" + path)) + "\n";
    }
    return text;
}

bool HoldsTemporaryFiles(const std::string& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (IsTemporaryName(entry.path().filename().string())) return true;
    }
    return false;
}

// Whether a path of the backup is a final one: neither it nor a folder on
// its way has a temporary name (a copy, or a new folder not yet named).
bool IsFinalPath(const fs::path& path) {
    for (const fs::path& part : path) {
        if (IsTemporaryName(part.string())) return false;
    }
    return true;
}

// Runs one backup of src to the share folder `below` with `lanes` files at
// once, its log in `logFile`.
std::string RunTo(const std::string& src, int lanes, const std::string& logFile,
                  const std::string& destination) {
    test::EngineRun engine(kBuffer);
    TJob& job = engine.AddJob(src, destination);
    job.LogOn = true;
    job.LogFile = logFile;
    engine.thread->SetShareLanes(lanes);
    engine.Run();
    return Outcome(engine, logFile, destination) + " beside " +
           std::to_string(engine.thread->CopiesBeside());
}

// Two rounds, each backed up once file by file and once four files at a
// time: the second round adds files among unchanged ones, changes one and
// holds two that fail (a source that cannot be read, a name the server
// refuses). Both ways give the same log in the same order, the same errors
// and counts, and the same files with the same dates on the share.
TEST_F(CopiesBesideOnShareTest, FourAtOnceGiveWhatOneAfterTheOtherGives) {
    std::optional<std::string> result = test::RunInChild(
        [&] {
            test::SambaShare share(dir_ / "smb");
            ::setenv("HOME", share.ClientHome("PC07").c_str(), 1);
            MakeTree(60);
            std::string out;
            for (int round = 1; round <= 2; ++round) {
                if (round == 2) {
                    for (int i = 60; i < 90; ++i) {
                        WriteFile(src_ + "/Folder " + std::to_string(i % 3) + "/new" +
                                      std::to_string(i) + ".txt",
                                  std::string(static_cast<size_t>(50 + i), 'n'));
                    }
                    WriteFile(src_ + "/file3.txt", "changed since the first round");
                    WriteFile(src_ + "/Folder 1/locked.txt", "nobody may read this");
                    ::chmod((src_ + "/Folder 1/locked.txt").c_str(), 0);
                    WriteFile(src_ + "/Folder 2/what*.txt", "a name the share refuses");
                    if (!test::DropFilePermissionOverrides()) return std::string("no drop");
                }
                std::string serial = RunTo(src_, 1, dir_ / "serial.log", SharePath("serial"));
                std::string beside = RunTo(src_, 4, dir_ / "beside.log", SharePath("beside"));
                // The same but for how many files went to the lanes.
                std::string handed = beside.substr(beside.rfind(" beside "));
                serial.erase(serial.rfind(" beside "));
                beside.erase(beside.rfind(" beside "));
                if (serial != beside) {
                    out += "round " + std::to_string(round) + " differs:\n" + serial + "\n----\n" +
                           beside + "\n";
                }
                std::string servedSerial = FilesAndDates(share.servedFolder() + "/serial");
                std::string servedBeside = FilesAndDates(share.servedFolder() + "/beside");
                if (servedSerial != servedBeside) {
                    out += "round " + std::to_string(round) + " files differ:\n" + servedSerial +
                           "\n----\n" + servedBeside + "\n";
                }
                if (HoldsTemporaryFiles(share.servedFolder())) out += "temporary files left\n";
                // The errors in the walk's order (which the listing decides),
                // and the counts.
                std::vector<std::string> errors;
                for (size_t at = beside.find("ERROR_"); at != std::string::npos;
                     at = beside.find("ERROR_", at + 1)) {
                    errors.push_back(beside.substr(at, beside.find('\n', at) - at));
                }
                std::sort(errors.begin(), errors.end());
                out += "round " + std::to_string(round) + ":";
                for (const std::string& error : errors) out += " " + error + ";";
                out += " " + beside.substr(beside.rfind("files ")) + handed + "\n";
            }
            auto copied = test::TreeContent(share.servedFolder() + "/beside");
            auto source = test::TreeContent(src_);
            std::erase_if(source, [](const auto& entry) {
                return entry.first == "Folder 1/locked.txt" || entry.first == "Folder 2/what*.txt";
            });
            if (copied != source) out += "the backup is not the source\n";
            return out;
        },
        240s);
    ASSERT_TRUE(result);
    // 60 small files, the large and the empty one, all but the large one
    // written beside the walk; then 30 new files beside it and the changed
    // one by the walk, and the bytes of the file whose name the share
    // refused at the end.
    EXPECT_EQ(*result, "round 1: files 62 bytes 153421 beside 61\nround 2: ERROR_2 " + src_ +
                           "/Folder 1/locked.txt | <dest>/Folder 1/locked.txt; ERROR_3 " + src_ +
                           "/Folder 2/what*.txt | <dest>/Folder 2/what*.txt; files 31 bytes "
                           "3788 beside 30\n");
}

// What a stop leaves on the share: every file under its final name is whole,
// no temporary file is left, and the next run backs up the rest. A halt
// first (as the window's Stop asks) finds every copy handed over told: the
// counters, the log and the share agree there.
TEST_F(CopiesBesideOnShareTest, AStopInTheMiddleLeavesOnlyWholeFilesAndTheNextRunEnds) {
    std::optional<std::string> result = test::RunInChild(
        [&] {
            test::SambaShare share(dir_ / "smb");
            ::setenv("HOME", share.ClientHome("PC07").c_str(), 1);
            MakeTree(90);
            const auto source = test::TreeContent(src_);
            std::string out;
            for (bool haltFirst : {true, false}) {
                const std::string below = haltFirst ? "halted" : "stopped";
                const std::string backup = share.servedFolder() + "/" + below;
                // Files under their final names that are not whole copies.
                auto torn = [&] {
                    int count = 0;
                    for (const auto& [path, content] : test::TreeContent(backup)) {
                        auto found = std::find_if(source.begin(), source.end(),
                                                  [&](const auto& s) { return s.first == path; });
                        if (found == source.end() || found->second != content) ++count;
                    }
                    return count;
                };
                test::EngineRun engine(kBuffer);
                engine.AddJob(src_, SharePath(below)).LogOn = true;
                engine.thread->SetPathReportInterval(0ms);
                std::atomic<int> paths{0};
                engine.observer.onPath = [&](const std::string&) {
                    if (++paths != 40) return;
                    if (haltFirst) {
                        engine.gate.RequestHalt();
                    } else {
                        engine.gate.Stop();
                    }
                };
                engine.Start();
                if (haltFirst) {
                    for (int i = 0; i < 600 && !engine.gate.HaltReached(); ++i) {
                        std::this_thread::sleep_for(100ms);
                    }
                    if (!engine.gate.HaltReached()) return std::string("no halt");
                    int logged = 0;
                    for (const TLogEntry& entry : engine.log.LogEntries()) {
                        logged += entry.Action == "Copied";
                    }
                    const int onShare = static_cast<int>(test::TreeContent(backup).size());
                    if (logged != static_cast<int>(engine.run.CopiedFiles) || onShare != logged) {
                        out += "at the halt: " + std::to_string(logged) + " logged, " +
                               std::to_string(engine.run.CopiedFiles) + " counted, " +
                               std::to_string(onShare) + " on the share\n";
                    }
                    if (logged < 20) out += "halted too early to tell\n";
                    if (HoldsTemporaryFiles(backup)) out += "at the halt: copies in flight\n";
                    engine.gate.Stop();
                }
                engine.Join();
                if (torn() != 0) out += below + ": files not whole\n";
                if (HoldsTemporaryFiles(backup)) out += below + ": temporary files left\n";
                if (test::TreeContent(backup).size() >= source.size()) {
                    out += below + ": the stop came after the end\n";
                }

                test::EngineRun again(kBuffer);
                again.AddJob(src_, SharePath(below));
                again.Run();
                out += below +
                       (again.run.ErrorList.empty() ? " no errors" : " " + again.Describe()) +
                       (test::TreeContent(backup) == source ? ", whole\n" : ", incomplete\n");
            }
            return out;
        },
        240s);
    ASSERT_TRUE(result);
    // The second run copies what the first left, and nothing else was said.
    EXPECT_EQ(*result, "halted no errors, whole\nstopped no errors, whole\n");
}

// Where the folder waits for its name, the lanes' dates are read back from
// listings of the folder, not by a look per file: a date the share's disk
// cannot keep (ext4 with small inodes ends in 2038) is still the error of
// that file alone, as where each copy is looked at, and the other copies
// are counted.
TEST_F(CopiesBesideOnShareTest, ADateTheShareCannotKeepIsAnErrorOfThatFileAlone) {
    std::optional<std::string> result = test::RunInChild(
        [&] {
            test::SambaShare share(dir_ / "smb");
            ::setenv("HOME", share.ClientHome("PC07").c_str(), 1);
            const std::string image = dir_ / "small-inodes.img";
            if (!test::RunQuietly({"mkfs.ext4", "-q", "-F", "-I", "128", image, "8M"})) {
                return std::string("SKIP mkfs");
            }
            const std::string disk = share.servedFolder() + "/PC07";
            fs::create_directories(disk);
            // The server runs in this mount namespace: it serves the image.
            if (!test::RunQuietly({"mount", "-o", "loop", image, disk})) {
                return std::string("SKIP loop mount");
            }
            ::chmod(disk.c_str(), 0777);
            fs::remove(disk + "/lost+found");
            for (int i = 0; i < 40; ++i) {
                WriteFile(src_ + "/new/f" + std::to_string(i), std::string(100 + i, 'f'));
            }
            test::SetModified(src_ + "/new/f17", test::LocalTime(2040, 6, 1, 12, 0, 0));
            test::EngineRun engine(kBuffer);
            engine.AddJob(src_, SharePath("PC07"));
            engine.thread->SetShareLanes(4);
            engine.Run();
            std::string out = test::ErrorsText(engine) + " beside " +
                              std::to_string(engine.thread->CopiesBeside()) + " whole " +
                              std::to_string(test::TreeContent(disk) == test::TreeContent(src_));
            ::umount2(disk.c_str(), MNT_DETACH);
            return out;
        },
        120s);
    ASSERT_TRUE(result);
    if (result->starts_with("SKIP")) GTEST_SKIP() << *result;
    EXPECT_EQ(*result, "ERROR_12 " + src_ + "/new/f17 | " + SharePath("PC07") +
                           "/new/f17\nfiles 39 beside 40 whole 1");
}

// Through a mount of the share the mount's client may close a copy after
// close() returns, and the server then stamps its own time over the date
// set by name: a new folder there gets its name at once, and each copy is
// named by a rename after its close, which waits for that.
TEST_F(CopiesBesideOnShareTest, ThroughAMountNewFoldersAreNamedAtOnce) {
    std::optional<std::string> result = test::RunInChild(
        [&] {
            test::SambaShare share(dir_ / "smb");
            const std::string mount = share.Mount("PC08");
            for (int i = 0; i < 20; ++i) {
                WriteFile(src_ + "/new/f" + std::to_string(i), std::string(100 + i, 'f'));
            }
            test::EngineRun engine(kBuffer);
            engine.AddJob(src_, mount + "/PC08");
            bool waited = false;
            engine.gate.SetPassedHook([&] {
                std::error_code ec;
                for (const auto& entry :
                     fs::recursive_directory_iterator(share.servedFolder() + "/PC08", ec)) {
                    if (entry.is_directory() && !IsFinalPath(entry.path().filename())) {
                        waited = true;
                    }
                }
            });
            engine.Run();
            return test::ErrorsText(engine) + (waited ? " a folder waited" : "") + " whole " +
                   std::to_string(test::TreeContent(share.servedFolder() + "/PC08") ==
                                  test::TreeContent(src_));
        },
        120s);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "files 20 whole 1");
}

// A server that stops answering while files are written four at a time is
// one error of the job, said once, with nothing else: every copy in flight
// waits out its time-out together, and no file after them asks again. What
// reached the share is whole, and the next run, the server back, ends the
// backup.
TEST_F(CopiesBesideOnShareTest, AServerThatStopsAnsweringIsOneErrorOfTheJob) {
    std::optional<std::string> result = test::RunInChild(
        [&] {
            test::SambaShare share(dir_ / "smb");
            ::setenv("HOME", share.ClientHome("PC07").c_str(), 1);
            MakeTree(60);
            const auto source = test::TreeContent(src_);
            const std::string backup = share.servedFolder() + "/PC07";
            auto signalShare = [&](int signal) {
                for (int pid : share.ProcessIds()) ::kill(pid, signal);
            };
            std::string out;
            {
                test::EngineRun engine(kBuffer);
                engine.AddJob(src_, SharePath("PC07")).SyncMode = true;
                engine.thread->SetPathReportInterval(0ms);
                int paths = 0;
                engine.observer.onPath = [&](const std::string&) {
                    if (++paths == 30) signalShare(SIGSTOP);
                };
                engine.Run();
                signalShare(SIGCONT);
                out += test::ErrorsText(engine) + "\n";
                for (const auto& [path, content] : test::TreeContent(backup)) {
                    bool whole = std::find(source.begin(), source.end(),
                                           std::make_pair(path, content)) != source.end();
                    if (!whole && IsFinalPath(path)) {
                        out += "not whole: " + path + "\n";
                    }
                }
            }
            test::EngineRun again(kBuffer);
            again.AddJob(src_, SharePath("PC07")).SyncMode = true;
            again.Run();
            out += test::ErrorsText(again) +
                   (test::TreeContent(backup) == source ? " whole" : " incomplete");
            return out;
        },
        300s);
    ASSERT_TRUE(result);
    // Copied before the server stopped: counted; the rest by the next run.
    const std::string lost = "ERROR_SHARE_LOST_COPY " + SharePath("PC07") + " | " +
                             test::SambaShare::ServerName() + "\nfiles ";
    ASSERT_TRUE(result->starts_with(lost)) << *result;
    EXPECT_NE(result->find("\nfiles ", lost.size()), std::string::npos) << *result;
    EXPECT_TRUE(result->ends_with(" whole")) << *result;
    EXPECT_EQ(result->find("not whole"), std::string::npos) << *result;
    EXPECT_EQ(result->find("ERROR", lost.size()), std::string::npos) << *result;
}

}  // namespace
}  // namespace halvora
