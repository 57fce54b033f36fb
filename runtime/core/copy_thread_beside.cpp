// New files written beside the walk: where every request to the destination
// waits for its answer from afar (a share), small new files are handed to
// lanes, each writing with a client of its own, while the walk goes on. The
// walk opens each source and makes each folder itself, in its order; a lane
// writes the copy under a temporary name, names it and dates it by the same
// rules as a copy on the walk's own thread (under its final name where the
// folder itself waits for its name). What each copy came to is told
// (log, error list, counters) in the order the walk met the files, and
// whatever the walk records meanwhile waits for its turn.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/core/temporary_name.h"
#include "runtime/core/copy_thread.h"
#include "runtime/core/copy_thread_file_copy.h"
#include "runtime/core/dos_time.h"
#include "runtime/core/open_files.h"
#include "runtime/core/share_path.h"

namespace halvora {

namespace {

// Larger files are copied on the walk's thread: their path is shown as they
// start, their progress block by block, and a pause or a stop acts between
// their blocks.
constexpr std::uint64_t kMostBlocks = 16;
// Copies handed over and not yet told, per lane: enough that a lane never
// waits for the walk, few enough that memory stays flat. One listing reads
// back the dates of about half of them: with 2 per lane a full copy of small
// files listed its folders every 5 files, 11 % of its requests.
constexpr size_t kCopiesPerLane = 4;
// Records of the walk waiting behind a copy, at most: a walk that finds
// much to record meanwhile (unchanged files) waits for the copy instead.
constexpr size_t kMostWaiting = 256;

constexpr int kSourceFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

}  // namespace

struct TMyThreadCopy::HeldFolder {
    explicit HeldFolder(int descriptor) : fd(descriptor) {}
    ~HeldFolder() { ::close(fd); }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    const int fd;
};

struct TMyThreadCopy::BesideCopy final : DestinationLanes::Work {
    // Handed over by the walk.
    std::shared_ptr<HeldFolder> folder;  // the source folder
    std::string name;
    std::string sourcePath;
    std::string destPath;
    std::string destAddress;  // the destination folder, for the lane's client
    int source = -1;          // open; the copy's own from now on
    struct stat before {};    // the source as it was opened
    bool openTests = false;
    mode_t wanted = 0;
    bool modeAtCreation = false;
    // The destination folder waits for its own name: the copy is written
    // under its final name in it, which no final path shows yet.
    bool inWaitingFolder = false;
    // That folder, where the walk reads the copy's date back (dateToCheck)
    // from a listing that serves many copies, instead of a look per copy.
    // The walk's own; it outlives the copy's telling.
    OtherFolder* waitingFolder = nullptr;
    size_t blockSize = 0;
    // Set by the first copy of the job that finds the destination not
    // answering: the copies after it ask nothing more.
    std::atomic<bool>* lostSoFar = nullptr;

    // What came of it, for the walk to tell.
    const char* errorKey = nullptr;
    bool ended = false;
    // A stop came first: nothing is told. Work the lanes never ran stays so.
    bool abandoned = true;
    bool lost = false;         // the destination stopped answering
    bool dateToCheck = false;  // dated; the walk reads it back
    // The walk's: the folder was listed after this copy was done, so the
    // listing shows what the share keeps of its date. One made while it was
    // being dated may show what the server meant to set instead.
    bool listedWhenDone = false;
    std::uint64_t doneBytes = 0;
    std::uint64_t copiedBytes = 0;

    ~BesideCopy() override {
        if (source >= 0) ::close(source);
    }
    void Run(Destination& client, const std::atomic<bool>& abandon) override;

private:
    struct Target {
        Destination& client;
        int folder;
        int file = -1;
        std::string temporary;  // ours while set
    };
    // A step that failed on the destination's side: the lane's client can
    // tell whether its server stopped answering.
    void DestinationFailed(Target& target, const char* key) {
        const int error = errno;
        lost = target.folder >= 0 && target.client.StoppedAnswering(target.folder, error);
        if (lost) *lostSoFar = true;
        Failed(key);
    }
    void Failed(const char* key) {
        errorKey = key;
        ended = true;
    }
    bool Reopen();
    bool WriteOnce(Target& target, const std::atomic<bool>& abandon);
    void DateAndName(Target& target);
    void Discard(Target& target);
};

void TMyThreadCopy::BesideCopy::Run(Destination& client, const std::atomic<bool>& abandon) {
    abandoned = false;
    if (*lostSoFar) {
        lost = true;
        Failed(nullptr);
        return;
    }
    Target target{client, client.AdoptFolder(destAddress), -1, {}};
    if (target.folder < 0) {
        DestinationFailed(target, "ERROR_3");
        return;
    }
    // As on the walk's thread: a copy of a file written to meanwhile is
    // thrown away and made once more, and a file that changes again is an
    // error, its last backup kept.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (attempt == 2 && !Reopen()) break;
        const std::uint64_t startBytes = doneBytes;
        if (!WriteOnce(target, abandon)) break;
        if (SourceUnchangedSince(source, before)) {
            DateAndName(target);
            break;
        }
        doneBytes = startBytes;
        Discard(target);
        if (attempt == 2) Failed("ERROR_CHANGED");
    }
    Discard(target);
    client.CloseFolder(target.folder);
    ::close(source);
    source = -1;
}

bool TMyThreadCopy::BesideCopy::Reopen() {
    ::close(source);
    source = ::openat(folder->fd, name.c_str(), kSourceFlags);
    if (source < 0) {
        if (TooManyOpenFiles(errno)) {
            Failed(kTooManyOpenFiles);
        } else {
            Failed(errno == ENOENT && !openTests ? "ERROR_5" : "ERROR_2");
        }
        return false;
    }
    if (::fstat(source, &before) != 0 || !S_ISREG(before.st_mode)) {
        Failed("ERROR_2");
        return false;
    }
    return true;
}

bool TMyThreadCopy::BesideCopy::WriteOnce(Target& target, const std::atomic<bool>& abandon) {
    const mode_t createMode = modeAtCreation ? wanted : 0600;
    int createError = 0;
    for (int attempt = 0; attempt < 16 && target.file < 0; ++attempt) {
        target.temporary = inWaitingFolder ? name : TemporaryName();
        target.file = target.client.CreateFile(target.folder, target.temporary.c_str(), createMode);
        createError = target.file < 0 ? errno : 0;
        if (target.file < 0 && (createError != EEXIST || inWaitingFolder)) break;
    }
    if (target.file < 0) {
        target.temporary.clear();
        errno = createError;
        DestinationFailed(target, "ERROR_3");
        return false;
    }
    if (!modeAtCreation && !target.client.SetMode(target.file, wanted) && !KeepsNoModeBits(errno)) {
        DestinationFailed(target, "ERROR_3");
        return false;
    }
    // Never past the size the file had when it was opened: what it grew by
    // meanwhile is told by the check after the last byte.
    thread_local std::vector<char> buffer;
    buffer.resize(blockSize);
    const std::uint64_t size = static_cast<std::uint64_t>(before.st_size);
    std::uint64_t offset = 0;
    while (true) {
        if (abandon) {
            abandoned = true;
            Failed(nullptr);
            return false;
        }
        const size_t want =
            size == 0 ? blockSize
                      : static_cast<size_t>(std::min<std::uint64_t>(blockSize, size - offset));
        ssize_t n = want > 0 ? ReadBlock(source, buffer.data(), want, offset, size) : 0;
        // A failed read is an error of the file, never its end.
        if (n < 0) {
            Failed("ERROR_4");
            return false;
        }
        const size_t count = static_cast<size_t>(n);
        const size_t written =
            count > 0 ? target.client.Write(target.file, buffer.data(), count) : 0;
        doneBytes += count;
        if (written < count) {
            DestinationFailed(target, "ERROR_4");
            return false;
        }
        copiedBytes += count;
        offset += count;
        if (count < want || want == 0 || (size != 0 && offset == size)) return true;
    }
}

void TMyThreadCopy::BesideCopy::DateAndName(Target& target) {
    // The source's time from before the copy, both times given, and read
    // back: a date that does not stick would make every later run copy the
    // file again, silently.
    const timespec times[2] = {before.st_atim, {DosRoundedTime(before.st_mtime), 0}};
    const DatePlace place = target.client.DatePlaceIn(target.folder);
    bool dated = false;
    if (place == DatePlace::OnOpenFile) {
        struct stat back;
        bool set = target.client.SetTimes(target.file, times);
        bool lookedBack = target.client.LookAt(target.file, back);
        dated = set && lookedBack && SameDosTime(back.st_mtime, before.st_mtime);
        if (lookedBack && (back.st_mode & 0777) != wanted &&
            !target.client.SetMode(target.file, wanted) && !KeepsNoModeBits(errno)) {
            DestinationFailed(target, "ERROR_3");
            return;
        }
    }
    const bool closed = target.client.Close(target.file);
    target.file = -1;
    if (!closed) {
        DestinationFailed(target, "ERROR_4");
        return;
    }
    if (!inWaitingFolder &&
        !target.client.Rename(target.folder, target.temporary.c_str(), name.c_str())) {
        DestinationFailed(target, "ERROR_3");
        return;
    }
    target.temporary.clear();
    if (place == DatePlace::AfterRename) {
        if (!target.client.SetTimesAt(target.folder, name.c_str(), times)) {
            DestinationFailed(target, "ERROR_12");
            return;
        }
        if (inWaitingFolder) {
            dateToCheck = true;
            return;
        }
        struct stat back;
        if (!target.client.Look(target.folder, name.c_str(), back)) {
            DestinationFailed(target, "ERROR_12");
            return;
        }
        dated = SameDosTime(back.st_mtime, before.st_mtime);
    }
    // The copy is complete and stays, but is not counted as copied.
    if (!dated) Failed("ERROR_12");
}

void TMyThreadCopy::BesideCopy::Discard(Target& target) {
    // Closed only to be removed: a late write error no longer matters.
    if (target.file >= 0) (void)target.client.Close(target.file);
    target.file = -1;
    // Where the server stopped answering, a later run removes it: asking
    // now would wait for another time-out.
    if (!target.temporary.empty() && !lost) {
        (void)target.client.Remove(target.folder, target.temporary.c_str());
    }
    target.temporary.clear();
}

bool TMyThreadCopy::LanesFor(const OtherFolder& dest) {
    if (beside_ == Beside::Unknown) {
        beside_ = Beside::No;
        if (shareLanes_ < 2) return false;
        std::unique_ptr<Destination> first = destination_->NewClient(dest.fd);
        if (!first) return false;
        beside_ = Beside::Yes;
        // One set of lanes for the run: each client signs in once.
        if (!lanes_) {
            std::vector<std::unique_ptr<Destination>> clients;
            clients.push_back(std::move(first));
            while (clients.size() < static_cast<size_t>(shareLanes_)) {
                std::unique_ptr<Destination> client = destination_->NewClient(dest.fd);
                if (!client) break;
                clients.push_back(std::move(client));
            }
            lanes_ = std::make_unique<DestinationLanes>(std::move(clients));
        }
    }
    return beside_ == Beside::Yes;
}

bool TMyThreadCopy::CopyBesideTheWalk(Walked& walked, const std::string& name, bool openTests) {
    // Only a share's client offers other clients: a job whose destination
    // is no share path is told so before any file is opened twice.
    if (beside_ == Beside::Unknown && !LooksLikeSharePath(run_.CurrentJobRef().Destination)) {
        beside_ = Beside::No;
    }
    if (beside_ == Beside::No) return false;
    FileCopy copy(walked, name);
    // Opened first, as on the walk's thread: a file that cannot be read
    // makes no folder in the backup.
    CopyStep step = OpenSource(copy, openTests);
    if (!step.GoesOn()) {
        if (copy.source >= 0) ::close(copy.source);
        if (step.errorKey != nullptr) RecordError(copy.sourcePath, copy.destPath, step.errorKey);
        return true;
    }
    const size_t blockSize = static_cast<size_t>(run_.Buffer.size());
    const std::uint64_t size = static_cast<std::uint64_t>(copy.before.st_size);
    // Holes are kept by the walk's own copy.
    const bool mayHaveHoles = static_cast<std::uint64_t>(copy.before.st_blocks) * 512 < size;
    OtherFolder& dest = copy.dest;
    if (size < kMostBlocks * blockSize && !mayHaveHoles) OpenOther(dest, true);
    std::string address;
    if (size < kMostBlocks * blockSize && !mayHaveHoles && dest.state == OtherFolder::State::Open &&
        LanesFor(dest)) {
        address = destination_->FolderAddress(dest.fd);
    }
    if (!walked.held && !address.empty()) {
        int held = ::fcntl(walked.fd, F_DUPFD_CLOEXEC, 0);
        if (held >= 0) walked.held = std::make_shared<HeldFolder>(held);
    }
    if (address.empty() || !walked.held) {
        // The walk's own copy opens it again and says what is wrong.
        ::close(copy.source);
        return false;
    }

    auto beside = std::make_shared<BesideCopy>();
    beside->folder = walked.held;
    beside->name = name;
    beside->sourcePath = copy.sourcePath;
    beside->destPath = copy.destPath;
    beside->destAddress = std::move(address);
    beside->source = copy.source;
    beside->before = copy.before;
    beside->openTests = openTests;
    beside->wanted = copy.wanted;
    beside->modeAtCreation = umask_ && (copy.wanted & *umask_) == 0;
    beside->inWaitingFolder = !dest.waitingAs.empty();
    if (beside->inWaitingFolder) beside->waitingFolder = &dest;
    beside->blockSize = blockSize;
    beside->lostSoFar = &lostBeside_;
    while (copiesInFlight_ >= kCopiesPerLane * lanes_->Count()) TellOldest();
    lanes_->Hand(beside);
    inOrder_.push_back(InOrder{std::move(beside), {}});
    ++copiesInFlight_;
    ++copiesBeside_;
    // The walk is past it: the file's bar is full, the job's moves when
    // the copy is told.
    currentFileDone_ = currentFileSize_;
    return true;
}

void TMyThreadCopy::InOrderOrNow(std::function<void()> record) {
    if (inOrder_.empty()) {
        record();
        return;
    }
    inOrder_.push_back(InOrder{nullptr, std::move(record)});
    while (inOrder_.size() > kMostWaiting) TellOldest();
}

void TMyThreadCopy::TellDone(bool wait) {
    while (!inOrder_.empty()) {
        InOrder& head = inOrder_.front();
        if (head.copy && !wait && !HeadTellable(*head.copy)) return;
        TellOldest();
    }
}

bool TMyThreadCopy::HeadTellable(const BesideCopy& copy) {
    if (!lanes_->IsDone(copy)) return false;
    if (!copy.dateToCheck || copy.lost || copy.abandoned) return true;
    if (copy.listedWhenDone && FindListed(copy.waitingFolder->listed, copy.name) != nullptr) {
        return true;
    }
    // One listing for the copies done by now: worth it once half of those
    // in flight are done, and never a wait for the others.
    size_t done = 0;
    for (const InOrder& entry : inOrder_) {
        if (entry.copy && lanes_->IsDone(*entry.copy)) ++done;
    }
    return done * 2 >= kCopiesPerLane * lanes_->Count();
}

bool TMyThreadCopy::DateStuck(BesideCopy& copy) {
    // A listing of a few thousand names serves as many copies; one of a
    // larger folder, listed again every few copies, would cost more than a
    // look at each.
    constexpr size_t kMostListed = 2048;
    OtherFolder& folder = *copy.waitingFolder;
    const std::string& name = copy.name;
    auto find = [&]() -> const struct stat* {
        const ListedName* found = FindListed(folder.listed, name);
        return found != nullptr && found->st.st_mode != 0 ? &found->st : nullptr;
    };
    const struct stat* seen = copy.listedWhenDone ? find() : nullptr;
    if (seen == nullptr && folder.listed.size() < kMostListed) {
        // Listed again for the copies into the folder that are done by now.
        for (const InOrder& entry : inOrder_) {
            if (entry.copy && entry.copy->waitingFolder == &folder && lanes_->IsDone(*entry.copy)) {
                entry.copy->listedWhenDone = true;
            }
        }
        copy.listedWhenDone = true;
        folder.listed.clear();
        if (destination_->ListLookedWithoutIds(folder.fd, folder.listed)) {
            std::sort(folder.listed.begin(), folder.listed.end(),
                      [](const ListedName& a, const ListedName& b) { return a.name < b.name; });
        } else {
            folder.listed.clear();
            if (destination_->StoppedAnswering(folder.fd, errno)) {
                TellDestinationLost();
                return false;
            }
        }
        seen = find();
    }
    struct stat back;
    if (seen == nullptr) {
        if (destination_->Look(folder.fd, name.c_str(), back)) {
            seen = &back;
        } else if (destination_->StoppedAnswering(folder.fd, errno)) {
            TellDestinationLost();
            return false;
        }
    }
    return seen != nullptr && SameDosTime(seen->st_mtime, copy.before.st_mtime);
}

void TMyThreadCopy::TellOldest() {
    if (inOrder_.empty()) return;
    InOrder head = std::move(inOrder_.front());
    inOrder_.pop_front();
    if (!head.copy) {
        head.record();
        return;
    }
    lanes_->WaitFor(*head.copy);
    --copiesInFlight_;
    Tell(*head.copy);
}

void TMyThreadCopy::Tell(BesideCopy& copy) {
    if (copy.abandoned) return;
    TJob& job = run_.CurrentJobRef();
    job.DoneBytes += copy.doneBytes;
    run_.CopiedBytes += copy.copiedBytes;
    // One error for the job, where the first copy found it.
    if (copy.lost) {
        TellDestinationLost();
        return;
    }
    const char* errorKey = copy.errorKey;
    bool ended = copy.ended;
    if (copy.dateToCheck && !ended) {
        // Of a destination that stopped answering nothing more is asked:
        // its one error says it.
        if (destinationLost_) return;
        // The copy is complete and stays, but is not counted as copied.
        if (!DateStuck(copy)) {
            if (destinationLost_) return;
            errorKey = "ERROR_12";
            ended = true;
        }
    }
    if (errorKey != nullptr) RecordErrorNow(copy.sourcePath, copy.destPath, errorKey);
    if (!ended) {
        AddLogEntryNow("COPY", copy.sourcePath, copy.destPath, std::to_string(copy.before.st_size));
        ++run_.CopiedFiles;
    }
    ShowProgress();
}

void TMyThreadCopy::AbandonBeside() {
    if (!lanes_) return;
    // Each lane removes the file it was writing; what the lanes finished
    // before is told as the walk would have told it, and stays whole under
    // its name.
    lanes_->Abandon();
    while (!inOrder_.empty()) TellOldest();
}

}  // namespace halvora
