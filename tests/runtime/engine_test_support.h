#pragma once
// Shared pieces of the copy engine tests: a run set up on real temporary
// trees and an observer that records what the window would be told. Pieces
// that need limits, mounts or capabilities of their own run in a child
// (child_process.h).

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/backup_run_state.h"
#include "runtime/core/copy_observer.h"
#include "runtime/core/copy_thread.h"
#include "runtime/core/job_log.h"
#include "runtime/core/run_gate.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace halvora::test {

// A test with its own temp folder holding a source and a destination root.
class TreeTest : public ::testing::Test {
protected:
    TempDir dir_;
    std::string src_ = dir_ / "src";
    std::string dst_ = dir_ / "dst";
};

class RecordingObserver : public CopyObserver {
public:
    void JobCaption(const std::string& text) override;
    void StatusLine(const std::string& text) override;
    void PhaseChanged(int phase) override;
    void AnimationOn() override;
    void Progress(std::optional<int> filePercent, std::optional<int> jobPercent) override;
    void CurrentPath(const std::string& path) override;
    void CloseRequest() override;

    // Called on the copy thread for every current-path report.
    std::function<void(const std::string&)> onPath;
    // Called on the copy thread for every progress report.
    std::function<void()> onProgress;

    std::vector<std::string> Events() const;
    std::vector<int> Phases() const;
    std::vector<std::string> Paths() const;
    std::optional<int> LastFilePercent() const;
    std::optional<int> LastJobPercent() const;
    int CloseRequests() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<int> phases_;
    std::vector<std::string> paths_;
    std::optional<int> file_;
    std::optional<int> job_;
    int closeRequests_ = 0;
};

// The copy thread with its test hooks set from outside: each hook runs at the
// moment a real race or fault would hit.
class HookedCopy : public TMyThreadCopy {
public:
    using TMyThreadCopy::TMyThreadCopy;
    using TMyThreadCopy::UseDestination;
    std::function<void(const std::string&)> afterReadabilityTest;
    std::function<void()> beforeSynchronise;
    // Replaces the kernel's copy call; may call RealKernelCopy.
    std::function<ssize_t(int in, int out, size_t size)> kernelCopy;
    ssize_t RealKernelCopy(int in, int out, size_t size) {
        return TMyThreadCopy::KernelCopy(in, out, size);
    }
    // Replaces the start of a folder's listing (fdopendir); may call the real one.
    std::function<DIR*(int fd)> startListing;
    DIR* RealStartListing(int fd) { return TMyThreadCopy::StartListing(fd); }

protected:
    void AfterReadabilityTest(const std::string& path) override {
        if (afterReadabilityTest) afterReadabilityTest(path);
    }
    void BeforeSynchronise() override {
        if (beforeSynchronise) beforeSynchronise();
    }
    ssize_t KernelCopy(int in, int out, size_t size) override {
        return kernelCopy ? kernelCopy(in, out, size) : TMyThreadCopy::KernelCopy(in, out, size);
    }
    DIR* StartListing(int fd) override {
        return startListing ? startListing(fd) : TMyThreadCopy::StartListing(fd);
    }
};

// The texts the engine tests use: short, so expected log lines stay readable.
std::string EngineLanguageIni();

// One backup run over jobs on real folders: the state, the log, the gate and
// an observer, with the language loaded from `languageFolder`.
class EngineRun {
public:
    explicit EngineRun(std::int64_t bufferSize = 81921);
    ~EngineRun();

    TJob& AddJob(const std::string& source, const std::string& destination);
    // Runs Execute on the calling thread.
    void Run();
    // Starts the copy thread.
    void Start();
    void Join();

    TRunParams params;
    FixedClock clock{std::time_t{1700000000}};
    BackupRunState run{params, clock};
    JobLog log{run};
    RunGate gate;
    RecordingObserver observer;
    std::unique_ptr<TMyThreadCopy> thread;

    // Replaces the thread by one with hooks.
    HookedCopy& InstallHooks();

    // Error keys of the run by their text, e.g. "ERROR_3".
    std::vector<std::string> ErrorKeys() const;
    std::string Describe() const;  // the error list, for failure messages

private:
    TempDir languageFolder_;
};

// Changes the last-write time of a file (local time as given, seconds).
void SetModified(const std::string& path, std::time_t time);
std::time_t Modified(const std::string& path);
// A local time as time_t.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second);

// Every file below a folder, by relative path, with its content; links are
// listed as "-> target".
std::vector<std::pair<std::string, std::string>> TreeContent(const std::string& folder);

// "KEY path | other" for each error, then "files N": for results that come
// from a child.
std::string ErrorsText(const EngineRun& engine);

// Runs a program (no shell) and says whether it ended with status 0.
bool RunQuietly(const std::vector<std::string>& argv);

}  // namespace halvora::test
