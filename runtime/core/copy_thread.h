#pragma once
// The copy thread: runs the jobs one after the other. Per job it measures the
// source tree (browse), copies what is new or changed (copy), and for /SYNC
// jobs deletes from the destination what the source no longer holds
// (synchronise). Errors are recorded and never end the run.
//
// Both trees are walked through open folders: every folder below a root is
// opened relative to its open parent without following links, so no link,
// rename or unmount during the run can point a write or a deletion anywhere
// else. The source root stays open for the whole job; the synchronise phase
// looks the source up through it.
//
// The thread stops at the gate between entries and between the blocks of a
// file copy. After a stop it touches no other file: it removes the file it
// was writing (ours, incomplete), records nothing, does not end the job's log
// and does not ask the window to close. Once the halt is reached the window
// checks RunGate::IsFinished(): a run that has already finished is not
// stopped. A confirmed Stop: halt, set UserStopped, SaveLOGEND() (the thread
// is parked, so the log and the error list are the window's), then Stop().

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/core/backup_run_state.h"
#include "runtime/core/copy_observer.h"
#include "runtime/core/date_place.h"
#include "runtime/core/destination.h"
#include "runtime/core/destination_conflicts.h"
#include "runtime/core/destination_lanes.h"
#include "runtime/core/file_id.h"
#include "runtime/core/folded_names.h"
#include "runtime/core/folder_listing.h"
#include "runtime/core/job_log.h"
#include "runtime/core/posix_destination.h"
#include "runtime/core/run_files.h"
#include "runtime/core/run_gate.h"
#include "runtime/core/shell_delete.h"
#include "runtime/core/write_behind.h"

namespace halvora {

// How a step of a file's copy ended: the copy goes on, or it ends with an
// error of the file (its LOGING key), or quietly (a stop, or a folder whose
// error was reported once).
struct [[nodiscard]] CopyStep {
    const char* errorKey = nullptr;
    bool ended = false;
    // The errno of a request to the destination that failed (0: none), which
    // may say that the destination stopped answering as a whole.
    int destinationError = 0;

    static CopyStep Next() { return {}; }
    static CopyStep Failed(const char* key) { return {key, true, 0}; }
    // Failed on the destination's side, errno telling why.
    static CopyStep DestinationFailed(const char* key) { return {key, true, errno}; }
    static CopyStep Quiet() { return {nullptr, true, 0}; }
    bool GoesOn() const { return !ended; }
};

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
    // Whether each job ends by flushing its destination file systems to the
    // disk (on; the benchmark turns it off to measure what it costs).
    void SetSyncAtJobEnd(bool on) { syncAtJobEnd_ = on; }
    // How many new files are written to a share at once, each by a client
    // of its own (8; 1 writes them one after the other).
    void SetShareLanes(int lanes) { shareLanes_ = lanes; }
    // How many files of the run were handed to the lanes.
    std::uint64_t CopiesBeside() const { return copiesBeside_; }

protected:
    // Called by the walk right after each readability test, so that tests
    // can change the file system at the moment a real race would.
    virtual void AfterReadabilityTest(const std::string& /*path*/) {}
    // Called between the copy and the synchronise phase of a /SYNC job.
    virtual void BeforeSynchronise() {}
    // The kernel's in-kernel copy (copy_file_range from the current offsets).
    virtual ssize_t KernelCopy(int in, int out, size_t size);
    // Starts the listing of a folder open on fd (fdopendir), taking fd over.
    virtual DIR* StartListing(int fd);
    // Puts another destination in place before the run starts, so that
    // tests can see what the run asks of the real one through a wrapper.
    void UseDestination(std::unique_ptr<Destination> destination) {
        destination_ = std::move(destination);
    }

private:
    // The folder of the other tree that matches a folder being walked (the
    // destination while copying, the source while synchronising), opened
    // relative to its parent when first needed.
    struct OtherFolder {
        enum class State { Unknown, Open, Absent, Link, Broken };
        OtherFolder* parent = nullptr;
        std::string name;          // in the parent; empty for the root
        const std::string* path;   // the full path, for messages
        const std::string* match;  // the walked folder's path, for messages
        mode_t mode = 0700;        // the walked folder's permission bits
        State state = State::Unknown;
        int fd = -1;
        // The seam that opened fd and closes it (a share's handle is no
        // descriptor); null for a descriptor opened directly.
        Destination* opener = nullptr;
        int matchFd = -1;  // the walked folder, while it is walked
        dev_t device = 0;
        std::optional<FileId> id;
        bool cleaned = false;        // leftover temporary files removed
        bool madeNow = false;        // created by this walk: held nothing then
        bool listingFailed = false;  // synchronise: its source listing failed
        int error = 0;               // why it is Broken (an errno)
        std::string aside;           // a file that held its name, removed after the walk
        // Made by this walk under this temporary name, it gets its own name
        // when its files are written (NameWaitingFolder): until then its
        // copies carry their final names inside it, and no final path of
        // the backup shows a part.
        std::string waitingAs;
        // Where case is ignored: the names it holds by their folded form
        // (copy: the backup's spellings; synchronise: the source's).
        std::optional<FoldedNames> spellings;
        bool spellingsFailed = false;  // its listing failed: names unknown
        // Synchronise phase: what each name of the source folder is, from
        // the same one listing, so that a backup whose source is still there
        // is kept without a look at each name.
        std::unordered_map<std::string, EntryKind> kinds;
        // Copy phase, where a listing tells what each name is (a share): the
        // entries of the backup folder by name, listed once when it was
        // opened, so that the copy decision asks nothing more per file. It
        // need not tell which file each entry is (st_ino 0).
        std::vector<ListedName> listed;
        std::chrono::steady_clock::time_point listedAt{};
        ~OtherFolder();
    };
    // A source folder held open for the copies written beside the walk.
    struct HeldFolder;
    // The folder being walked.
    struct Walked {
        int fd;
        const std::string* path;
        FileId id;
        OtherFolder* other;
        // Copy phase, where the destination ignores case: the names of the
        // folder that are backed up, by their folded form.
        const FoldedNames* names = nullptr;
        // Copy phase: the folder, for copies that outlive its walk.
        std::shared_ptr<HeldFolder> held{};
    };
    enum class KernelResult { Done, Unsupported, Failed };

    void RunJob();
    void RunSynchronise(TJob& job);
    void EndJobDurably(const TJob& job);
    void SetPhase(int phase);
    void RecordError(const std::string& path, const std::string& otherPath, const char* key);
    void ReportPath(const std::string& path, bool always);
    bool PassGate();
    // The same between two entries of the copy walk, where no copy of the
    // walk's own is open: a halt finds a folder that waits for its name named.
    bool PassGateBetweenEntries();
    // A folder of a walk, opened relative to its parent as itself.
    struct OpenedFolder {
        std::unique_ptr<FolderListing> listing;  // null: it cannot be listed
        struct stat self {};
        std::optional<FileId> id;  // set once it was opened
        int error = 0;
    };
    OpenedFolder OpenWalked(int parentFd, const char* name);
    // The walks of the three phases: the folder `name` of parentFd (a root:
    // parentFd is its open fd, name "."), with its counterpart in the other
    // tree.
    void MeasureTree(int parentFd, const char* name, const std::string& path);
    void CopyTree(int parentFd, const char* name, const std::string& path, OtherFolder& dest);
    // The synchronise walk of a destination folder open on `folder` (a
    // handle of the destination seam; the caller closes it).
    void SyncTree(int folder, const std::string& path, OtherFolder& source);
    void CopyEntry(Walked& walked, const FolderListing& listing, ListedEntry& entry);
    // Where the destination ignores case. The names of a source folder that
    // the copy backs up (its listing is read once more for them).
    FoldedNames BackedUpNames(FolderListing& listing);
    // A name the walk backs up that differs only in case from another one of
    // its folder is an error, and neither is copied: true then.
    [[nodiscard]] bool CaseClash(const Walked& walked, const std::string& name,
                                 const std::string& path);
    // Gives the backup of `name` the source's spelling when it holds it in
    // another (a source renamed in case only).
    void MatchSpelling(OtherFolder& dest, const std::string& name);
    // Renames `from` to `to`, its other spelling, in one step where the file
    // system does that; false where it must go through a temporary name.
    [[nodiscard]] bool RenameInCase(OtherFolder& dest, const std::string& from,
                                    const std::string& to);
    // Whether the destination folder ignores case: asked of the nearest
    // folder opened on its way, else of the destination root.
    bool FoldsCase(const OtherFolder& dest);
    // Asked once per file system and job, of the folder open there.
    bool FoldsCaseIn(const OtherFolder& dest);
    // The answer for the destination root, asked of it before the copy phase
    // (of the nearest folder above it that exists, while it does not).
    void NoteCaseFolding(const std::string& destination);
    // The source folder's names by their folded form; null when it cannot
    // be listed.
    const FoldedNames* SourceSpellings(OtherFolder& source);
    // Lists the source folder of the synchronise walk once: its kinds, and
    // its spellings where the destination ignores case.
    void ListSource(OtherFolder& source);
    void SyncEntry(Walked& walked, ListedName& entry);
    bool SourceFolderSkipped(const struct stat& st) const;
    // False: the link names nothing the source walks back up.
    bool FollowSourceLink(int folderFd, ListedEntry& entry);
    void VisitDestinationFolder(Walked& walked, const char* name, const std::string& path,
                                const struct stat& st);
    // Notes the other jobs' destinations inside this job's, and whether
    // another job writes into this job's destination too.
    std::vector<DestinationConflict> NoteOtherBackups();
    // Records why the job's synchronise phase may not run beside the other
    // jobs.
    [[nodiscard]] bool KeepOutOfOtherBackups(const TJob& job);
    void NoteRunFiles();
    // After a destination root failed to open: whether the reason is a share
    // that cannot be used, which is then one error of the job, said once.
    bool ReportDestinationFault(const std::string& path);
    // A name whose kind changed at the source (file <-> folder): the backup
    // of the old kind goes once the new one is safe, unless it may hold what
    // is not this job's to delete. `folder` is a destination handle, `path`
    // the name's full path (for other jobs' backups on a share).
    [[nodiscard]] bool KindMayChange(int folder, const char* name, const struct stat& st,
                                     const std::string& path);
    void ReplaceFolderByFile(Walked& walked, const std::string& name, const struct stat& folder);
    // Renames `name` to a free temporary name of the same folder; empty when
    // that fails.
    std::string MoveAside(int folderFd, const std::string& name);
    // Moves the file in the way of the destination folder aside; false when
    // it must stay.
    [[nodiscard]] bool MoveFileAside(OtherFolder& other, const struct stat& st);
    // The folder is never entered for deletion.
    bool LeftAlone(const FileId& folder, const char* name, const struct stat& st) const;
    // Deletes what the filter selects in an orphaned folder (`path`), then
    // the folder when nothing is left. False when something selected could
    // not go.
    [[nodiscard]] bool DeleteOrphanFolder(int parent, const char* name, const struct stat& seen,
                                          const std::string& path, bool& deletedAny);
    // Whether a failed operation on the destination (its errno `error`)
    // says the destination stopped answering; the first time, records one
    // error and ends the job's deletions.
    [[nodiscard]] bool DestinationLost(int handle, int error);
    // The handle of the nearest destination folder open on the way to
    // `dest`, for asking about its destination.
    static int AnsweringHandle(const OtherFolder& dest);
    // Records that error once, in its place (a lane's copy told it).
    void TellDestinationLost();
    // Whether the folder at `path` on a share is another job's backup
    // (matched by its place on the share, without regard to case).
    bool OtherBackupOnShare(const std::string& path) const;
    // Whether the path is a regular file that may be read; without
    // `testAccess` only the first half (the copy decision tests the rest).
    bool ReadableAt(int folderFd, const char* name, const std::string& path,
                    bool testAccess = true);

    // Opens the other folder (creating it, with `create`, in the copy
    // phase); its state tells what was found.
    void OpenOther(OtherFolder& other, bool create);
    // What the copy phase's listing of `parent`, made a moment ago, told of
    // its folder `name`; null where it told nothing of one.
    const ListedName* ListedFolder(const OtherFolder& parent, const std::string& name) const;
    void OpenOtherRoot(OtherFolder& other, bool create);
    // Creates the other folder in its open parent and opens it; true when
    // it was made now. In the copy phase it is made under a temporary name
    // and waits for its own (OtherFolder::waitingAs).
    bool MakeOtherFolder(OtherFolder& other);
    // Gives a folder that waits for its name that name, once every copy
    // into it is whole or gone; false (the error recorded) when it could not.
    bool NameWaitingFolder(OtherFolder& folder);
    // Whether new folders in this one wait for their names: where a copy
    // is closed for good when its Close returns, so that its date, set by
    // name where that is done after the close, stays without a rename.
    bool WaitingFoldersIn(const OtherFolder& parent);
    // Where another run made a folder of the same name meanwhile, moves the
    // copies of a waiting folder into it and goes on there.
    bool MoveIntoFolderOfItsName(OtherFolder& folder);
    // Removes the temporary files an interrupted run left in a destination
    // folder, unless the source holds a file of that name.
    void RemoveLeftovers(OtherFolder& dest, int sourceFd);
    // Removes a folder an interrupted run made under a temporary name with
    // the files it wrote there; anything else in it keeps it.
    void RemoveWaitingLeftover(OtherFolder& dest, const char* name, const struct stat& seen);

    // The destination folder was missing or made by this walk: every file
    // is new there.
    static bool NewFolder(const OtherFolder& dest);
    void CopyIfChangedAt(Walked& walked, const std::string& name);
    // What the backup of `name` is: from the folder's listing where it
    // holds that very name, else asked of the destination.
    [[nodiscard]] bool LookAtBackup(const OtherFolder& dest, const std::string& name,
                                    struct stat& st);
    // What the copy decision saw of the destination file.
    enum class DestSeen { NotLooked, Absent, Present };
    // Copies one file to the same name in the other folder; `seen` is the
    // backup file's state when the decision looked (Present: `destStat`
    // holds it). `openTests`: no readability test came first, so a source
    // that cannot be opened, vanished or not, fails that test (ERROR_2).
    void CopyFileAt(Walked& walked, const std::string& name, DestSeen seen,
                    const struct stat* destStat, bool openTests = false);
    // The steps of one file's copy, in their order; each hands the next what
    // it found in the FileCopy.
    struct FileCopy;
    CopyStep OpenSource(FileCopy& copy, bool openTests);
    CopyStep ChooseTarget(FileCopy& copy);
    CopyStep CopyData(FileCopy& copy);
    // Copies the bytes from `offset` to `end` (0: to wherever the file ends)
    // at the files' current offsets.
    CopyStep CopyRegion(FileCopy& copy, std::uint64_t offset, std::uint64_t end);
    // Counts a hole of the source as done: it is a size, not data to copy.
    void SkipHole(std::uint64_t length);
    // False when the source changed since it was opened: in size, dates
    // or the file its name stands for.
    CopyStep DateAndName(FileCopy& copy);
    // Closes what a copy holds open and removes the file it was writing
    // (ours, incomplete).
    void Abandon(FileCopy& copy);
    [[nodiscard]] KernelResult CopyBlockInKernel(int in, int out, size_t size, std::uint64_t offset,
                                                 std::uint64_t end, size_t& copied);
    // Remembers a destination file system written to, to flush it at the
    // end of the job.
    void NoteWritten(int folderFd, dev_t device);
    // Where the dates go on the destination folder's file system (asked once
    // per file system and job).
    DatePlace DatePlaceIn(const OtherFolder& dest);
    void CloseWritten();
    // Whether new copies in the destination folder's file system may be
    // written without a name (remembered per file system and job).
    bool UnnamedFilesIn(const OtherFolder& dest) const;
    void NoUnnamedFilesIn(const OtherFolder& dest);
    // Names the unnamed copy open on fd. A name that appeared meanwhile is
    // replaced like any backup file: the copy is named `temporary` first
    // and renamed over it (`temporary` is then ours until the rename).
    // Permission bits of a backup that differ from its source's are set to
    // them (a folder keeps its owner's rwx; no setuid, setgid or sticky), so
    // that a chmod at the source reaches an unchanged backup too. False
    // with an error recorded when they cannot be set.
    void MatchFolderBits(OtherFolder& dest, const struct stat& st);
    [[nodiscard]] bool MatchFileBits(OtherFolder& dest, const std::string& name,
                                     const struct stat& backup, mode_t wanted);
    [[nodiscard]] bool KeepsModeBits(const OtherFolder& dest) const;
    [[nodiscard]] bool NameUnnamed(OtherFolder& dest, int fd, const std::string& name,
                                   std::string& temporary);

    // --- new files written beside the walk (copy_thread_beside.cpp) ---

    // One new file written by a lane, and what came of it.
    struct BesideCopy;
    // What the log and the error list are told, in the order of the walk:
    // a copy written beside it, or what the walk recorded after handing
    // that copy over (held back until the copy is told).
    struct InOrder {
        std::shared_ptr<BesideCopy> copy;
        std::function<void()> record;
    };
    // Hands a new file to the lanes (its source opened and its folder made
    // here, in the walk's order): true when it was taken or failed here,
    // false when it is copied on this thread.
    [[nodiscard]] bool CopyBesideTheWalk(Walked& walked, const std::string& name, bool openTests);
    // Whether the job's destination folder is written beside the walk; the
    // lanes are started at the first file.
    bool LanesFor(const OtherFolder& dest);
    // Tells what is done at the head of the order; with `wait`, everything
    // handed over, waiting for the lanes.
    void TellDone(bool wait);
    // Tells the head of the order once it is done, waiting for it.
    void TellOldest();
    void Tell(BesideCopy& copy);
    // Whether the head of the order may be told now without waiting: done,
    // and its date read back where the walk does that (DateStuck) without
    // listing its folder again for it alone.
    bool HeadTellable(const BesideCopy& copy);
    // Whether a copy's date stuck, read back from a listing of its folder
    // made after it was done, which serves the copies done by then (a look
    // at the name alone where the folder grew large).
    bool DateStuck(BesideCopy& copy);
    // A stop: copies in flight end without a word, their files removed.
    void AbandonBeside();
    // Runs `record` now, or in its place after the copies handed over before.
    void InOrderOrNow(std::function<void()> record);
    void AddLogEntryNow(const std::string& kind, const std::string& path,
                        const std::string& otherPath, const std::string& sizeText);
    void RecordErrorNow(const std::string& path, const std::string& otherPath, const char* key);

    void SyncFileAt(Walked& walked, const std::string& name);
    // What the source holds under a name, as the copy phase backs it up.
    enum class SourceHas { Nothing, File, Folder, Skipped, Unknown };
    // Where the destination ignores case, `name` is matched with the
    // source's spelling of it (set in `spelling`); two source names that are
    // one there are Skipped, so that neither one's backup goes.
    SourceHas SourceEntry(OtherFolder& source, const char* name, std::string* spelling = nullptr);
    bool MayDeleteIn(const Walked& walked) const;

    // Every operation on the destination side goes through it.
    std::unique_ptr<Destination> destination_;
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
    int sourceRootFd_ = -1;  // held open for the whole job
    std::optional<FileId> sourceRoot_;
    std::optional<FileId> destinationRoot_;
    DeviceAndMount destinationPlace_;
    bool sourceRootReported_ = false;
    std::uint64_t sourceRootEntries_ = 0;
    std::vector<FileId> openFolders_;        // the folders being walked, root first
    std::vector<FileId> failedListings_;     // source folders whose listing failed
    std::vector<FileId> otherDestinations_;  // other jobs' backups inside this job's
    // The same on a share: their places there (destination_conflicts.h).
    std::vector<std::vector<std::string>> otherShareDestinations_;
    bool destinationFaultReported_ = false;  // the share could not be used: said once
    bool destinationLost_ = false;           // it stopped answering while deleting
    // The one folder of the copy phase that waits for its name, if any.
    OtherFolder* waitingFolder_ = nullptr;
    bool destinationShared_ = false;  // another job writes here too
    RunFiles runFiles_;
    std::vector<std::pair<dev_t, int>> written_;  // destination file systems to flush
    WriteBehind writeBehind_;                     // gets them written meanwhile
    std::vector<std::pair<dev_t, DatePlace>> datePlaces_;
    std::vector<std::pair<dev_t, bool>> caseFolding_;  // file systems that ignore case
    bool destinationFolds_ = false;                    // the destination root's
    std::vector<std::pair<dev_t, bool>> caseRenames_;  // whether a rename in case takes
    std::vector<dev_t> noUnnamedFiles_;
    std::vector<dev_t> noModeBits_;  // file systems that keep no permission bits
    std::optional<mode_t> umask_;    // read once per run

    struct stat readable_ {};  // what the last readability test saw
    std::string readablePath_;
    bool readableValid_ = false;
    int lastFilePercent_ = -1;
    int lastJobPercent_ = -1;
    std::chrono::milliseconds finalPause_{200};
    std::chrono::milliseconds pathInterval_{50};
    std::chrono::steady_clock::time_point lastPathReport_{};
    bool pathReported_ = false;
    bool syncAtJobEnd_ = true;

    // Copies written beside the walk: the lanes, started at the first share
    // destination of the run, and what waits to be told, in order.
    int shareLanes_ = 8;
    enum class Beside { Unknown, Yes, No };
    Beside beside_ = Beside::Unknown;  // for the current job
    std::unique_ptr<DestinationLanes> lanes_;
    std::deque<InOrder> inOrder_;
    size_t copiesInFlight_ = 0;
    std::uint64_t copiesBeside_ = 0;
    // A lane found the destination not answering: the copies after it ask
    // nothing more of it.
    std::atomic<bool> lostBeside_{false};
};

}  // namespace halvora
