// The job loop and the tree walks of the copy thread, and the opening of the
// other tree's folders that a walk needs.

#include "runtime/core/copy_thread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/core/language.h"
#include "common/core/path_parts.h"
#include "common/core/temporary_name.h"
#include "runtime/core/client_file_system.h"
#include "runtime/core/destination_conflicts.h"
#include "runtime/core/process_umask.h"
#include "runtime/core/run_destination.h"
#include "runtime/core/share_path.h"
#include "runtime/core/unnamed_file.h"

namespace halvora {

namespace {

std::string MainText(const char* key) { return LangText("MAIN_FORM", key); }

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool FolderHasEntries(Destination& destination, int folder) {
    std::vector<std::string> names;
    // A listing that fails cannot tell: it counts as holding something.
    return !destination.List(folder, names) || !names.empty();
}

}  // namespace

TMyThreadCopy::OtherFolder::~OtherFolder() {
    if (fd < 0) return;
    if (opener != nullptr) {
        opener->CloseFolder(fd);
    } else {
        ::close(fd);
    }
}

TMyThreadCopy::TMyThreadCopy(BackupRunState& run, JobLog& log, CopyObserver& observer,
                             RunGate& gate)
    : destination_(DestinationFor(run.Settings.ShareCredentials)),
      run_(run),
      log_(log),
      observer_(observer),
      gate_(gate) {}

TMyThreadCopy::~TMyThreadCopy() {
    if (thread_.joinable()) {
        gate_.Stop();
        thread_.join();
    }
    CloseWritten();
    CloseFd(sourceRootFd_);
}

void TMyThreadCopy::Start() {
    thread_ = std::thread([this] { Execute(); });
}

void TMyThreadCopy::Join() {
    if (thread_.joinable()) thread_.join();
}

bool TMyThreadCopy::PassGate() {
    if (stopped_) return false;
    // A halt finds every copy handed over done and told: the window reads
    // the run's state there.
    if (!inOrder_.empty()) TellDone(gate_.IsHalted());
    if (!gate_.Pass()) stopped_ = true;
    if (stopped_) AbandonBeside();
    return !stopped_;
}

bool TMyThreadCopy::PassGateBetweenEntries() {
    // The copies told at a halt are backups under their names.
    if (waitingFolder_ != nullptr && !stopped_ && gate_.IsHalted()) {
        (void)NameWaitingFolder(*waitingFolder_);
    }
    return PassGate();
}

void TMyThreadCopy::Execute() {
    run_.ErrorList.clear();
    log_.Clear();
    run_.CopiedBytes = 0;
    run_.CopiedFiles = 0;
    copiesBeside_ = 0;
    stopped_ = false;
    umask_ = ProcessUmask();
    AddLogEntry("HEADER", "", "", "");
    for (int n = 1; n <= run_.JobCount(); ++n) {
        // A stop between two jobs is a stop of the next one: the window ends
        // that job's log, so a group of jobs sharing a log gets its end lines
        // once.
        run_.CurrentJob = n;
        if (!PassGate()) break;
        RunJob();
    }
    CloseWritten();
    CloseFd(sourceRootFd_);
    lanes_.reset();
    if (!stopped_) {
        if (finalPause_.count() > 0) std::this_thread::sleep_for(finalPause_);
        run_.RunParams.Finished = true;
        observer_.CloseRequest();
    }
    gate_.MarkFinished();
}

void TMyThreadCopy::SetPhase(int phase) {
    run_.Phase = phase;
    observer_.PhaseChanged(phase);
}

void TMyThreadCopy::RunJob() {
    TJob& job = run_.CurrentJobRef();
    observer_.JobCaption(MainText("INFO_2") + " " + std::to_string(run_.CurrentJob) + " " +
                         MainText("INFO_2_A") + " " + std::to_string(run_.JobCount()));
    SetPhase(1);
    observer_.AnimationOn();
    observer_.StatusLine(MainText("INFO_2_B"));
    job.TotalBytes = 0;
    job.DoneBytes = 0;
    syncPhase_ = false;
    sourceRootReported_ = false;
    sourceRootEntries_ = 0;
    failedListings_.clear();
    datePlaces_.clear();
    caseFolding_.clear();
    caseRenames_.clear();
    destinationFolds_ = false;
    destinationFaultReported_ = false;
    destinationLost_ = false;
    waitingFolder_ = nullptr;
    lostBeside_ = false;
    noUnnamedFiles_.clear();
    noModeBits_.clear();
    beside_ = Beside::Unknown;
    CloseWritten();
    pathReported_ = false;  // the first entry of a job is always shown

    // The source root is held open for the whole job: whatever happens to
    // its path later (an unmount, a rename), the job works on this folder.
    CloseFd(sourceRootFd_);
    sourceRootFd_ = ::open(job.Source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int sourceError = sourceRootFd_ < 0 ? errno : 0;
    sourceRoot_ = sourceRootFd_ >= 0 ? IdOfFd(sourceRootFd_) : std::nullopt;
    destinationRoot_ = IdOfPath(job.Destination);

    // Copying a folder onto itself would truncate every file it holds, and
    // into a folder that holds it would overwrite the source with its own
    // files one level down.
    const char* refusal = nullptr;
    if (sourceRootFd_ < 0 && LooksLikeSharePath(job.Source)) {
        // Read as a local path it is a folder that does not exist, and a
        // missing source copies nothing without a word: the folder the
        // administrator meant would never be backed up.
        refusal = "ERROR_SHARE_SOURCE";
    } else if (sourceRoot_ && destinationRoot_) {
        if (*sourceRoot_ == *destinationRoot_) {
            refusal = "ERROR_8";
        } else if (FolderIsInside(sourceRootFd_, *destinationRoot_)) {
            refusal = "ERROR_9";
        }
    }

    // What the copy phase may replace by the other kind of entry.
    NoteRunFiles();
    NoteOtherBackups();

    if (refusal == nullptr && sourceRootFd_ >= 0) {
        NoteCaseFolding(job.Destination);
        WalkFolder(job.Source, job.Destination, true);
    }
    if (stopped_) return;

    SetPhase(2);
    log_.SaveLOGHEADER();
    if (refusal != nullptr) {
        RecordError(job.Source, job.Destination, refusal);
    } else if (sourceRootFd_ >= 0) {
        WalkFolder(job.Source, job.Destination, false);
        // The copies written beside the walk are told before anything
        // else of the job happens.
        if (stopped_) {
            AbandonBeside();
        } else {
            TellDone(true);
        }
    } else if (sourceError != ENOENT && sourceError != ENOTDIR) {
        // A source that exists but cannot be read is an error; a missing
        // one copies nothing.
        RecordError(job.Source, job.Destination, "ERROR_2");
        sourceRootReported_ = true;
    }
    if (stopped_) return;

    if (job.SyncMode && refusal == nullptr) RunSynchronise(job);
    if (stopped_) return;
    EndJobDurably(job);
    log_.SaveLOGEND();
}

void TMyThreadCopy::RunSynchronise(TJob& job) {
    BeforeSynchronise();
    if (!KeepOutOfOtherBackups(job)) return;
    // An unplugged disk, an unmounted share or a failed listing must never
    // empty the backup.
    if (sourceRootFd_ < 0) {
        if (!sourceRootReported_) RecordError(job.Source, job.Destination, "ERROR_2");
        return;
    }
    if (sourceRoot_ && std::find(failedListings_.begin(), failedListings_.end(), *sourceRoot_) !=
                           failedListings_.end()) {
        return;  // reported by the copy phase
    }
    std::optional<FileId> now = IdOfPath(job.Source);
    if (!now || !sourceRoot_ || *now != *sourceRoot_) {
        RecordError(job.Source, job.Destination, "ERROR_11");
        return;
    }
    // A share that could not be used or stopped answering in the copy
    // phase: said once already, and not asked again.
    if (destinationLost_ || destinationFaultReported_) return;
    bool created = false;
    int dest = destination_->OpenRoot(job.Destination, false, 0700, created);
    if (dest < 0) {
        // A backup that does not exist holds nothing to delete.
        (void)ReportDestinationFault(job.Destination);
        return;
    }
    struct stat destStat;
    bool looked = destination_->LookAt(dest, destStat);
    if (looked && sourceRootEntries_ == 0 && FolderHasEntries(*destination_, dest)) {
        RecordError(job.Source, job.Destination, "ERROR_10");
        looked = false;
    }
    if (looked)
        destinationPlace_ = DeviceAndMount{destStat.st_dev, destination_->MountAt(dest, "")};
    destination_->CloseFolder(dest);
    if (!looked) return;
    NoteRunFiles();

    syncPhase_ = true;
    SetPhase(3);
    observer_.StatusLine(MainText("INFO_2_C"));
    WalkFolder(job.Destination, job.Source, false);
}

std::vector<DestinationConflict> TMyThreadCopy::NoteOtherBackups() {
    // Looked up at each use, not when the run started: a job before this
    // one may have made its destination meanwhile.
    std::vector<DestinationConflict> overlaps = DestinationOverlaps(run_.Jobs, run_.CurrentJob);
    otherDestinations_.clear();
    otherShareDestinations_.clear();
    destinationShared_ = false;
    for (const DestinationConflict& overlap : overlaps) {
        const std::string& other = run_.Job(overlap.OtherJob).Destination;
        if (overlap.Relation != DestinationRelation::OtherInside) {
            destinationShared_ = true;
        } else if (LooksLikeSharePath(other)) {
            // A share's folders have no identity here: their place on the
            // share tells them apart.
            if (std::optional<std::vector<std::string>> place = SharePlaceOf(other)) {
                otherShareDestinations_.push_back(std::move(*place));
            }
        } else if (std::optional<FileId> id = IdOfPath(other)) {
            otherDestinations_.push_back(*id);
        }
    }
    return overlaps;
}

bool TMyThreadCopy::KeepOutOfOtherBackups(const TJob& job) {
    bool allowed = true;
    for (const DestinationConflict& overlap : NoteOtherBackups()) {
        if (overlap.Relation == DestinationRelation::OtherInside) continue;
        // Whatever this job deletes there could be the other job's backup.
        RecordError(job.Source, run_.Job(overlap.OtherJob).Source, "ERROR_SHARED_DESTINATION");
        allowed = false;
    }
    return allowed;
}

void TMyThreadCopy::NoteRunFiles() {
    std::vector<std::string> files;
    for (const TJob& other : run_.Jobs) {
        if (!other.LogFile.empty()) files.push_back(other.LogFile);
    }
    if (!run_.Settings.CounterFile.empty()) {
        files.push_back(run_.Settings.CounterFile);
        files.push_back(run_.Settings.CounterFile + ".lock");
        // Which kept figures the totals hold: without it they would be added again.
        files.push_back(run_.Settings.CounterFile + ".applied");
    }
    runFiles_ = RunFiles(files, {run_.Settings.FlagFolder});
}

void TMyThreadCopy::EndJobDurably(const TJob& job) {
    // What the job wrote reaches the disk before the run can report success:
    // one flush per file system, not one per file.
    writeBehind_.End();
    bool failed = false;
    for (auto& [device, fd] : written_) {
        if (!destination_->Flush(fd)) failed = true;
    }
    CloseWritten();
    if (failed) RecordError(job.Source, job.Destination, "ERROR_4");
}

void TMyThreadCopy::NoteWritten(int folderFd, dev_t device) {
    if (!syncAtJobEnd_) return;
    for (const auto& entry : written_) {
        if (entry.first == device) return;
    }
    int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) written_.emplace_back(device, fd);
    // A local disk only: through a mount of a server a write-back may wait
    // for a server that has gone, and a stop would then wait for it too.
    if (!IsOnClientFileSystem(folderFd)) writeBehind_.Watch(device, folderFd);
}

void TMyThreadCopy::CloseWritten() {
    writeBehind_.End();
    for (auto& entry : written_) ::close(entry.second);
    written_.clear();
}

void TMyThreadCopy::AddLogEntry(const std::string& Kind, const std::string& Path,
                                const std::string& OtherPath, const std::string& SizeText) {
    if (inOrder_.empty()) {
        AddLogEntryNow(Kind, Path, OtherPath, SizeText);
        return;
    }
    InOrderOrNow([=, this] { AddLogEntryNow(Kind, Path, OtherPath, SizeText); });
}

void TMyThreadCopy::AddLogEntryNow(const std::string& kind, const std::string& path,
                                   const std::string& otherPath, const std::string& sizeText) {
    log_.AddLogEntry(kind, path, otherPath, sizeText);
}

void TMyThreadCopy::RecordError(const std::string& path, const std::string& otherPath,
                                const char* key) {
    if (inOrder_.empty()) {
        RecordErrorNow(path, otherPath, key);
        return;
    }
    InOrderOrNow([=, this] { RecordErrorNow(path, otherPath, key); });
}

void TMyThreadCopy::RecordErrorNow(const std::string& path, const std::string& otherPath,
                                   const char* key) {
    run_.ErrorList.push_back(TErrorEntry{path, otherPath, LangText("LOGING", key)});
    AddLogEntryNow("ERROR", "", "", "");
}

void TMyThreadCopy::ReportPath(const std::string& path, bool always) {
    auto now = std::chrono::steady_clock::now();
    if (!always && pathReported_ && now - lastPathReport_ < pathInterval_) return;
    lastPathReport_ = now;
    pathReported_ = true;
    observer_.CurrentPath(path);
}

bool TMyThreadCopy::ReportDestinationFault(const std::string& path) {
    auto* routed = dynamic_cast<RunDestination*>(destination_.get());
    if (routed == nullptr || routed->RootFaultKey() == nullptr) return false;
    if (!destinationFaultReported_) {
        RecordError(path, routed->RootFaultServer(), routed->RootFaultKey());
        destinationFaultReported_ = true;
    }
    return true;
}

void TMyThreadCopy::OpenOtherRoot(OtherFolder& other, bool create) {
    if (syncPhase_) {
        // The source, through the root held open since the copy phase.
        const TJob& job = run_.CurrentJobRef();
        if (sourceRootFd_ >= 0 && *other.path == job.Source) {
            other.fd = ::openat(sourceRootFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } else {
            other.fd = ::open(other.path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        other.state = other.fd >= 0 ? OtherFolder::State::Open : OtherFolder::State::Broken;
    } else {
        // The destination root is the administrator's path: a link there is
        // theirs to make.
        bool created = false;
        other.opener = destination_.get();
        other.fd = destination_->OpenRoot(*other.path, create, other.mode, created);
        if (other.fd < 0 && errno == ENOENT && !create) {
            other.state = OtherFolder::State::Absent;
            return;
        }
        // A destination root made now inside the source must still be
        // skipped by the source walk.
        if (other.fd < 0) other.error = errno;
        // A share that cannot be used at all is one error, not one per file.
        if (other.fd < 0 && ReportDestinationFault(*other.path)) {
            other.state = OtherFolder::State::Link;  // quiet from now on, like a link
            return;
        }
        if (!destinationRoot_ && other.fd >= 0) destinationRoot_ = IdOfFd(other.fd);
        other.state = other.fd >= 0 ? OtherFolder::State::Open : OtherFolder::State::Broken;
        other.cleaned = created;
        other.madeNow = created;
    }
    // The destination root may be a share's handle, which only the seam
    // can look at.
    struct stat st;
    const bool looked = other.fd >= 0 && (syncPhase_ ? ::fstat(other.fd, &st) == 0
                                                     : destination_->LookAt(other.fd, st));
    if (looked) {
        other.device = st.st_dev;
        other.id = IdOf(st);
    }
}

bool TMyThreadCopy::MakeOtherFolder(OtherFolder& other) {
    OtherFolder& parent = *other.parent;
    // One folder at a time waits for its name, and it holds only files: what
    // a killed run leaves of it is one folder's files, never a subtree.
    if (waitingFolder_ != nullptr) (void)NameWaitingFolder(*waitingFolder_);
    if (parent.state != OtherFolder::State::Open) {
        other.fd = -1;
        other.error = parent.error;
        return false;
    }
    // A new folder is no more readable than its source folder.
    if (syncPhase_ || !WaitingFoldersIn(parent)) {
        other.fd = destination_->MakeFolder(parent.fd, other.name.c_str(), other.mode);
    } else {
        // Its copies are written under their final names inside it, which
        // spares each a temporary name or a file without one, and the folder
        // gets its own name when they are complete.
        for (int attempt = 0; attempt < 16; ++attempt) {
            other.waitingAs = TemporaryName();
            other.fd = destination_->MakeFolder(parent.fd, other.waitingAs.c_str(), other.mode);
            if (other.fd >= 0 || errno != EEXIST) break;
        }
        if (other.fd < 0) other.waitingAs.clear();
        if (other.fd >= 0) waitingFolder_ = &other;
    }
    bool created = other.fd >= 0;
    // Made by another run meanwhile: there now.
    if (other.fd < 0 && errno == EEXIST) {
        other.fd = destination_->OpenFolder(parent.fd, other.name.c_str());
    }
    if (other.fd < 0) other.error = errno;
    return created;
}

bool TMyThreadCopy::WaitingFoldersIn(const OtherFolder& parent) {
    // Learnt once per file system and job, with the place of the date.
    if (DatePlaceIn(parent) == DatePlace::OnOpenFile) return true;
    return destination_->ClosedWhenCloseReturns(parent.fd);
}

bool TMyThreadCopy::NameWaitingFolder(OtherFolder& folder) {
    if (&folder == waitingFolder_) waitingFolder_ = nullptr;
    if (folder.waitingAs.empty()) return true;
    // The copies written into it beside the walk are whole or gone first.
    TellDone(true);
    // Of a destination that stopped answering nothing more is asked: the
    // folder is a leftover that a later run removes.
    if (destinationLost_) {
        folder.error = EIO;
        return false;
    }
    const OtherFolder& parent = *folder.parent;
    if (destination_->Rename(parent.fd, folder.waitingAs.c_str(), folder.name.c_str())) {
        folder.waitingAs.clear();
        // What its listing told while it waited was for reading dates back.
        folder.listed.clear();
        folder.listed.shrink_to_fit();
        NoteWritten(parent.fd, parent.device);
        return true;
    }
    folder.error = errno;
    if (DestinationLost(parent.fd, folder.error)) return false;
    if (MoveIntoFolderOfItsName(folder)) return true;
    // The copies in it are not backups under their names: every file of the
    // folder is an error from now on, and a later run removes what was
    // written.
    RecordError(*folder.match, *folder.path, "ERROR_1");
    folder.waitingAs.clear();
    folder.state = OtherFolder::State::Broken;
    return false;
}

bool TMyThreadCopy::MoveIntoFolderOfItsName(OtherFolder& folder) {
    // Another run made a folder of that name meanwhile (as two computers
    // backing up into one folder do), which a rename never replaces once it
    // holds anything: the copies go into it one by one, as each would have
    // been named there, and the walk goes on in that folder.
    const OtherFolder& parent = *folder.parent;
    struct stat st;
    if (!destination_->Look(parent.fd, folder.name.c_str(), st) || !S_ISDIR(st.st_mode)) {
        return false;
    }
    const int theirs = destination_->OpenFolder(parent.fd, folder.name.c_str());
    if (theirs < 0) return false;
    std::vector<std::string> names;
    bool moved = destination_->List(folder.fd, names);
    for (const std::string& name : names) {
        moved = destination_->MoveInto(folder.fd, name.c_str(), theirs) && moved;
    }
    if (!moved) {
        folder.error = errno;
        destination_->CloseFolder(theirs);
        return false;
    }
    (void)destination_->RemoveFolder(parent.fd, folder.waitingAs.c_str());
    destination_->CloseFolder(folder.fd);
    folder.fd = theirs;
    folder.waitingAs.clear();
    // Not made by this walk any more: what is there is looked at, and what
    // the other run is writing is left to it.
    folder.madeNow = false;
    folder.listed.clear();
    struct stat now;
    if (destination_->LookAt(theirs, now)) {
        folder.device = now.st_dev;
        folder.id = IdOf(now);
    }
    NoteWritten(theirs, folder.device);
    return true;
}

const ListedName* TMyThreadCopy::ListedFolder(const OtherFolder& parent,
                                              const std::string& name) const {
    // Only as fresh as a look made to open the folder would be: a folder
    // removed or replaced since would otherwise fail its files one by one
    // instead of being made again.
    constexpr auto kFresh = std::chrono::seconds(2);
    if (syncPhase_ || parent.listed.empty() ||
        std::chrono::steady_clock::now() - parent.listedAt > kFresh) {
        return nullptr;
    }
    const ListedName* listed = FindListed(parent.listed, name);
    return listed != nullptr && S_ISDIR(listed->st.st_mode) ? listed : nullptr;
}

void TMyThreadCopy::OpenOther(OtherFolder& other, bool create) {
    using State = OtherFolder::State;
    bool retry = other.state == State::Absent && create;
    if (other.state != State::Unknown && !retry) return;
    if (other.parent == nullptr) {
        OpenOtherRoot(other, create);
    } else {
        OtherFolder& parent = *other.parent;
        OpenOther(parent, create);
        if (parent.state != State::Open) {
            other.state = parent.state == State::Absent && !create ? State::Absent
                          : parent.state == State::Link            ? State::Link
                                                                   : State::Broken;
            other.error = parent.error;
            return;
        }
        bool created = false;
        // Through the seam: a folder on a share has a handle, no descriptor.
        // The source folders of the synchronise phase have descriptors,
        // which the seam hands to the local file system.
        other.opener = destination_.get();
        // What the folder is comes with its opening where the seam looks at
        // it to open it (a share), instead of a second request.
        struct stat opened {};
        if (const ListedName* listed = ListedFolder(parent, other.name)) {
            opened = listed->st;
            other.fd = destination_->OpenListedFolder(parent.fd, other.name.c_str(), opened);
        } else {
            other.fd = destination_->OpenFolderLooked(parent.fd, other.name.c_str(), opened);
        }
        other.error = other.fd < 0 ? errno : 0;
        if (other.fd < 0) {
            struct stat st;
            if (!destination_->Look(parent.fd, other.name.c_str(), st)) {
                if (errno != ENOENT) {
                    other.error = errno;
                    other.state = State::Broken;
                    return;
                }
                if (!create) {
                    other.state = State::Absent;
                    return;
                }
                created = MakeOtherFolder(other);
            } else if (S_ISLNK(st.st_mode)) {
                // Nothing is written through a link in the backup, whatever
                // it points to; the folder's error is reported once.
                other.state = State::Link;
                if (!syncPhase_) RecordError(*other.match, *other.path, "ERROR_1");
                return;
            } else if (!S_ISDIR(st.st_mode) && !syncPhase_) {
                // The backup of what was a file at the source: to the copy
                // decision the folder is missing.
                if (!create) {
                    other.state = State::Absent;
                    return;
                }
                if (MoveFileAside(other, st)) created = MakeOtherFolder(other);
            }
        }
        if (other.fd < 0) {
            other.state = State::Broken;
            return;
        }
        other.state = State::Open;
        other.cleaned = created;
        other.madeNow = created;
        struct stat st = opened;
        if (created || st.st_mode == 0) {
            if (!destination_->LookAt(other.fd, st)) st = {};
        }
        if (st.st_mode != 0) {
            other.device = st.st_dev;
            // A listing need not tell which folder it is.
            if (st.st_ino != 0) other.id = IdOf(st);
            if (!created && !syncPhase_) MatchFolderBits(other, st);
        }
    }
    if (other.state != State::Open) return;
    if (syncPhase_) {
        other.listingFailed = other.id && std::find(failedListings_.begin(), failedListings_.end(),
                                                    *other.id) != failedListings_.end();
    } else if (!other.cleaned && other.matchFd >= 0) {
        RemoveLeftovers(other, other.matchFd);
    }
    other.cleaned = true;
}

}  // namespace halvora
