#pragma once
// The copy thread: runs the jobs one after the other. Per job it measures the
// source tree (browse), copies what is new or changed (copy), and for /SYNC
// jobs deletes from the destination what the source no longer holds
// (synchronise). Errors are recorded and never end the run.
//
// The thread stops at the gate between entries and between the blocks of a
// file copy. After a stop it touches no other file: it removes the file it
// was writing (ours, incomplete), records nothing, does not end the job's log
// and does not ask the window to close. After Halt() the window checks
// RunGate::IsFinished(): a run that has already finished is not stopped.
// A confirmed Stop: Halt(), set UserStopped, SaveLOGEND() (the thread is
// parked, so the log and the error list are the window's), then Stop().

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backup_run_state.h"
#include "copy_observer.h"
#include "file_id.h"
#include "job_log.h"
#include "run_gate.h"
#include "shell_delete.h"

namespace halvora {

class TMyThreadCopy {
public:
    TMyThreadCopy(BackupRunState& run, JobLog& log, CopyObserver& observer, RunGate& gate);
    // Stops the run if it still goes on, and joins.
    virtual ~TMyThreadCopy();

    // Starts Execute on its own thread.
    void Start();
    // Waits for the thread to end (after the last job or after a stop).
    void Join();

    // The job loop; public so tests can run it on their own thread.
    void Execute();

    // Walks one tree: the source in the browse and copy phases, the
    // destination (with the source as OtherFolder) in the synchronise phase.
    void WalkFolder(const std::string& Folder, const std::string& OtherFolder, bool Browse);
    // True when the path is a regular file (a link to one counts) that may
    // be opened for reading.
    bool CanReadFile(const std::string& FilePath);
    void CopyIfChanged(const std::string& SourceFolder, const std::string& DestFolder,
                       const std::string& Name);
    void CopyOneFile(const std::string& SourceFile, const std::string& DestFile);
    void SyncFile(const std::string& DestFolder, const std::string& SourceFolder,
                  const std::string& Name);
    void ShowProgress();
    void AddLogEntry(const std::string& Kind, const std::string& Path, const std::string& OtherPath,
                     const std::string& SizeText);

    bool SyncPhase() const { return syncPhase_; }
    std::uint64_t CurrentFileSize() const { return currentFileSize_; }
    std::uint64_t CurrentFileDone() const { return currentFileDone_; }

    // The pause after the last job before the close request (200 ms, so the
    // window shows the full bars; the benchmark sets 0).
    void SetFinalPause(std::chrono::milliseconds pause) { finalPause_ = pause; }
    // How often the current path is reported at most (0: every entry).
    void SetPathReportInterval(std::chrono::milliseconds interval) { pathInterval_ = interval; }

protected:
    // Called by the walk right after each readability test, so that tests
    // can change the file system at the moment a real race would.
    virtual void AfterReadabilityTest(const std::string& /*path*/) {}

private:
    static constexpr int kFolderUnknown = -1;
    static constexpr int kFolderAbsent = -2;
    struct OtherLevel {
        const std::string* path;
        int fd = kFolderUnknown;
        bool probed = false;
        bool absent = false;  // missing when first looked at: holds nothing of ours
    };
    bool ReadableAt(int folderFd, const char* name, const std::string& path);
    // An open descriptor of the other tree's folder of the current walk level
    // (the destination while copying, the source while synchronising);
    // kFolderAbsent when it does not exist, kFolderUnknown when `folder` is not
    // that folder or it cannot be opened.
    int OtherFolderFd(const std::string& folder);

    enum class EntryKind { Folder, File, Link, Other };
    enum class RootState { Listable, Missing, Unlistable };

    void RunJob();
    void SetPhase(int phase);
    void RecordError(const std::string& path, const std::string& otherPath, const char* key);
    void ReportPath(const std::string& path, bool always);
    bool PassGate();
    void WalkTree(const std::string& folder, const std::string& otherFolder, bool browse,
                  bool root);
    void VisitFolder(const std::string& folder, const std::string& path,
                     const std::string& otherPath, const FileId& id, bool browse);
    // The block copy, told what the copy decision saw of the destination
    // (destSeen; or destAbsent when nothing was there), so it need not look
    // again. Creating the file exclusively still guards against a race.
    // With `name`, the source is that name in the folder being walked (and the
    // destination in its counterpart when that is open).
    void CopyFile(const std::string& SourceFile, const std::string& DestFile,
                  const struct stat* destSeen, bool destAbsent, const std::string* name);
    // Closes what a block copy opened and removes the file it was writing.
    void AbandonCopy(int& sourceFd, int& targetFd, const std::string& target);
    bool EnsureFolder(const std::string& folder);
    static std::string Join(const std::string& folder, const std::string& name);
    static RootState ProbeRoot(const std::string& folder);

    BackupRunState& run_;
    JobLog& log_;
    CopyObserver& observer_;
    RunGate& gate_;
    std::thread thread_;

    bool stopped_ = false;
    bool syncPhase_ = false;
    std::uint64_t currentFileSize_ = 0;
    std::uint64_t currentFileDone_ = 0;

    // Safety of the current job.
    std::optional<FileId> sourceRoot_;
    std::optional<FileId> destinationRoot_;
    std::string canonicalSource_;
    bool sourceRootReported_ = false;
    std::vector<FileId> openFolders_;  // the folders being walked, root first

    struct stat readable_ {};  // what the last readability test saw
    std::string readablePath_;
    bool readableValid_ = false;
    OtherLevel* otherLevel_ = nullptr;
    int walkFd_ = -1;                          // the folder being walked
    const std::string* walkFolder_ = nullptr;  // and its path
    std::string ensuredFolder_;                // destination folder known to exist
    int lastFilePercent_ = -1;
    int lastJobPercent_ = -1;
    std::chrono::milliseconds finalPause_{200};
    std::chrono::milliseconds pathInterval_{50};
    std::chrono::steady_clock::time_point lastPathReport_{};
    bool pathReported_ = false;
};

}  // namespace halvora
