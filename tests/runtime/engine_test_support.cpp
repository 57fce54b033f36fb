/*
 * Records what the copy engine reports, sets up engine runs on temporary folders, and turns their
 * outcome into text that tests can compare. An engine run loads a short language file, builds the
 * copy thread over its own state, log, observer and gate, and then either executes it on the
 * calling thread or starts and joins it. The observer keeps every list and counter behind one
 * mutex, as reports may come from the copy thread while a test reads them. The file helpers below
 * set and read times and flatten a folder tree into sorted pairs.
 */
#include "tests/runtime/engine_test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "common/core/language.h"
#include "tests/support/process.h"

namespace halvora::test {

namespace fs = std::filesystem;

void RecordingObserver::JobCaption(const std::string& text) {
    std::lock_guard lock(mutex_);
    events_.push_back("caption " + text);
}

void RecordingObserver::StatusLine(const std::string& text) {
    std::lock_guard lock(mutex_);
    events_.push_back("status " + text);
}

void RecordingObserver::PhaseChanged(int phase) {
    std::lock_guard lock(mutex_);
    events_.push_back("phase " + std::to_string(phase));
    phases_.push_back(phase);
}

void RecordingObserver::AnimationOn() {
    std::lock_guard lock(mutex_);
    events_.push_back("animation");
}

// An absent percentage leaves the last known one in place: after (40, 10) and then (nothing, 12),
// the file still reads 40 and the job 12.
void RecordingObserver::Progress(std::optional<int> filePercent, std::optional<int> jobPercent) {
    {
        std::lock_guard lock(mutex_);
        if (filePercent) file_ = filePercent;
        if (jobPercent) job_ = jobPercent;
    }
    // Called after the lock is released: the mutex is not recursive, so a callback that reads the
    // observer, for example through LastJobPercent, would otherwise lock it twice.
    if (onProgress) onProgress();
}

void RecordingObserver::CurrentPath(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        paths_.push_back(path);
    }
    // As with progress, the path is stored first and the lock given up, so the callback may call
    // Paths and finds this path in it.
    if (onPath) onPath(path);
}

void RecordingObserver::CloseRequest() {
    std::lock_guard lock(mutex_);
    events_.push_back("close");
    ++closeRequests_;
}

// Hands out a copy made under the lock, so the test can walk it while the copy thread goes on
// appending.
std::vector<std::string> RecordingObserver::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}
std::vector<int> RecordingObserver::Phases() const {
    std::lock_guard lock(mutex_);
    return phases_;
}
std::vector<std::string> RecordingObserver::Paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
}
std::optional<int> RecordingObserver::LastFilePercent() const {
    std::lock_guard lock(mutex_);
    return file_;
}
std::optional<int> RecordingObserver::LastJobPercent() const {
    std::lock_guard lock(mutex_);
    return job_;
}
int RecordingObserver::CloseRequests() const {
    std::lock_guard lock(mutex_);
    return closeRequests_;
}

// The error texts stand in angle brackets so that ErrorKeys can turn a message back into a key. A
// text changed here changes the keys the tests see.
std::string EngineLanguageIni() {
    return "[MAIN_FORM]\r\n"
           "INFO_2=Job\r\nINFO_2_A=of\r\nINFO_2_B=Measuring\r\nINFO_2_C=Removing\r\n"
           "[LOGING]\r\n"
           "ERROR_1=<E1>\r\nERROR_2=<E2>\r\nERROR_3=<E3>\r\nERROR_4=<E4>\r\nERROR_5=<E5>\r\n"
           "ERROR_7=<E7>\r\nERROR_8=<E8>\r\nERROR_9=<E9>\r\nERROR_10=<E10>\r\n"
           "ERROR_11=<E11>\r\nERROR_12=<E12>\r\n"
           "ERROR_CHANGED=<ECHANGED>\r\nERROR_NO_NEW_FILE=<ENO_NEW_FILE>\r\n"
           "ERROR_TOO_MANY_FILES=<ETOO_MANY_FILES>\r\n"
           "ERROR_PERMISSIONS=<EPERMISSIONS>\r\n"
           "ERROR_SHARED_DESTINATION=<SHARED>\r\n"
           "ERROR_CASE_CLASH=<CASE_CLASH>\r\n"
           "ERROR_SHARE_UNREACHABLE=<SHARE_UNREACHABLE>\r\nERROR_SHARE_LOST=<SHARE_LOST>\r\n"
           "ERROR_SHARE_LOST_COPY=<SHARE_LOST_COPY>\r\n"
           "ERROR_SHARE_SOURCE=<SHARE_SOURCE>\r\n"
           "LOG_MSG_1_A=Computer:\r\nLOG_MSG_1_B=Started:\r\nLOG_MSG_1_C=script:\r\n"
           "LOG_MSG_2=Job\r\n"
           "LOG_MSG_3_A=Done. Errors:\r\nLOG_MSG_3_B=Stopped. Errors:\r\n"
           "LOG_MSG_3_C=Done with errors. Errors:\r\n"
           "LOG_VALUE_2=; bytes:\r\nLOG_VALUE_3=->\r\n"
           "LOG_VALUE_4_A=Copied\r\nLOG_VALUE_4_C=Unchanged\r\nLOG_VALUE_5=Deleted\r\n";
}

// The language is loaded before the thread exists, and an engine without hooks is ready to run as
// soon as this returns.
EngineRun::EngineRun(std::int64_t bufferSize) {
    WriteFile(languageFolder_ / "Language.ini", EngineLanguageIni());
    LoadLanguage(languageFolder_.path());
    run.ComputerName = "PC07";
    params.ScriptPath = "/scripts/daily.script";
    // BufferSize holds 32 bits while Allocate gets the full value, so sizes must stay below 2^31
    // for the two to agree.
    params.BufferSize = static_cast<std::int32_t>(bufferSize);
    run.Buffer = CopyBuffer::Allocate(bufferSize);
    thread = std::make_unique<TMyThreadCopy>(run, log, observer, gate);
    thread->SetFinalPause(std::chrono::milliseconds(0));
}

// The thread goes first, so no engine object is left when the language texts are freed.
EngineRun::~EngineRun() {
    thread.reset();
    FreeLanguage();
}

// The reference points into the job vector: set further options on it at once, since the next
// AddJob may move the jobs and leave it dangling.
TJob& EngineRun::AddJob(const std::string& source, const std::string& destination) {
    TJob job;
    job.Source = source;
    job.Destination = destination;
    run.Jobs.push_back(job);
    return run.Jobs.back();
}

// Call it before Start or Run, as the thread built so far is destroyed here. The new one shares
// the same run, log, observer and gate, and the reference lasts as long as this thread does.
HookedCopy& EngineRun::InstallHooks() {
    auto hooked = std::make_unique<HookedCopy>(run, log, observer, gate);
    hooked->SetFinalPause(std::chrono::milliseconds(0));
    HookedCopy& ref = *hooked;
    thread = std::move(hooked);
    return ref;
}

void EngineRun::Run() { thread->Execute(); }
void EngineRun::Start() { thread->Start(); }
void EngineRun::Join() { thread->Join(); }

std::vector<std::string> EngineRun::ErrorKeys() const {
    std::vector<std::string> keys;
    for (const TErrorEntry& e : run.ErrorList) {
        std::string key = e.Message;
        // "<E10>" has five characters, so two are taken from position 2 and the key is "ERROR_10".
        // This form is tested first, because the branch below would make "ERROR_E10" of it.
        if (key.size() >= 4 && key.starts_with("<E") && key.back() == '>') {
            key = "ERROR_" + key.substr(2, key.size() - 3);
        } else if (key.size() >= 3 && key.starts_with("<") && key.back() == '>') {
            // "<CASE_CLASH>" loses only its brackets and becomes "ERROR_CASE_CLASH". A message
            // without brackets is passed on as it is.
            key = "ERROR_" + key.substr(1, key.size() - 2);
        }
        keys.push_back(key);
    }
    return keys;
}

std::string EngineRun::Describe() const {
    std::ostringstream out;
    for (const TErrorEntry& e : run.ErrorList) {
        out << e.Message << " " << e.Path << " | " << e.OtherPath << "\n";
    }
    return out.str();
}

void SetModified(const std::string& path, std::time_t time) {
    // Sets access and modification time alike, with no fraction of a second. A link is changed
    // itself, not its target.
    timespec times[2] = {{time, 0}, {time, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::time_t Modified(const std::string& path) {
    // Starts zeroed, so a path that cannot be examined reads as time 0 instead of a random value.
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mtime;
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    // The C library counts years from 1900 and months from 0: March 2026 is stored as 126 and 2.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime find out whether summer time applies on that date; a fixed 0 would shift summer
    // dates by an hour where it does.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::vector<std::pair<std::string, std::string>> TreeContent(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    std::error_code ec;
    // A missing folder gives an empty list, the same as a folder with nothing in it.
    if (!fs::exists(fs::symlink_status(folder, ec))) return files;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string relative = fs::relative(it->path(), folder).string();
        // Links are tested first, because the checks for files and folders follow a link and would
        // report its target.
        if (it->is_symlink()) {
            files.emplace_back(relative, "-> " + fs::read_symlink(it->path()).string());
        } else if (it->is_regular_file()) {
            // Only empty folders get an entry, such as "a/b/"; the others show through what they
            // hold.
            files.emplace_back(relative, ReadFile(it->path().string()));
        } else if (it->is_directory() && fs::is_empty(it->path())) {
            files.emplace_back(relative + "/", "");
        }
    }
    // A directory walk has no fixed order, so two equal trees compare equal only once sorted.
    std::sort(files.begin(), files.end());
    return files;
}

std::string ErrorsText(const EngineRun& engine) {
    std::string out;
    std::vector<std::string> keys = engine.ErrorKeys();
    // One index serves both lists, since ErrorKeys adds exactly one key per error, in order.
    // Without errors the result is just "files N".
    for (size_t i = 0; i < engine.run.ErrorList.size(); ++i) {
        out += keys[i] + " " + engine.run.ErrorList[i].Path + " | " +
               engine.run.ErrorList[i].OtherPath + "\n";
    }
    return out + "files " + std::to_string(engine.run.CopiedFiles);
}

bool RunQuietly(const std::vector<std::string>& argv) {
    ProcessOptions options;
    options.timeout = std::chrono::seconds(60);
    return RunProcess(argv, options).exitCode == 0;
}

}  // namespace halvora::test
