#include "administrator/core/script_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/core/ascii.h"
#include "common/core/read_all.h"

namespace halvora::admin {

namespace {
// Text from the 4th character (after "/X:") up to, not including, the first
// " /"; the whole rest when there is none.
std::string ValueAfterName(const std::string& work) {
    if (work.size() <= 3) return {};
    size_t end = work.find(" /", 3);
    return work.substr(3, end == std::string::npos ? std::string::npos : end - 3);
}

// The text from the "/" of the first occurrence of marker (which begins with
// a blank), or "" when there is none.
std::string FromMarker(const std::string& work, std::string_view marker) {
    size_t pos = work.find(marker);
    return pos == std::string::npos ? std::string() : work.substr(pos + 1);
}

// "/SYNC" counts as the runtime counts it: only where a field may start (at
// the beginning or after a blank). A path such as /var/log/sync.log must not
// turn a backup job into one that deletes.
bool HasSyncField(const std::string& upper) {
    size_t pos = upper.find("/SYNC");
    while (pos != std::string::npos) {
        if (pos == 0 || upper[pos - 1] == ' ') return true;
        pos = upper.find("/SYNC", pos + 1);
    }
    return false;
}
}  // namespace

std::optional<ScriptJob> ReadJobLine(const std::string& line) {
    if (line.size() < 2 || UpperCase(line.substr(0, 2)) != "/S") return std::nullopt;
    ScriptJob job;
    std::string work = line;

    job.Source = ValueAfterName(work);
    work = FromMarker(work, " /");
    job.Destination = ValueAfterName(work);
    work = FromMarker(work, " /A");
    job.CopyAlways = UpperCase(ValueAfterName(work)) == "TRUE";
    job.Sync = HasSyncField(UpperCase(work));

    // From the blank of " /L" on: the log value ends at the filter switch, or
    // at the blank that the writer puts at the end of the line.
    std::string afterFlag = work;
    size_t logAt = afterFlag.find(" /L");
    if (logAt != std::string::npos) {
        std::string logWork = afterFlag.substr(logAt);
        if (logWork.compare(1, 2, "/L") == 0) {
            std::string value = logWork.size() > 4 ? logWork.substr(4) : std::string();
            size_t filterAt = value.find(" /FILES_");
            if (filterAt != std::string::npos) {
                value.resize(filterAt);
            } else if (!value.empty() && value.back() == ' ') {
                value.pop_back();
            }
            job.LogFile = value;
        }
        work = logWork;
    }

    size_t filterAt = work.find(" /FILES_");
    if (filterAt != std::string::npos) {
        std::string filterWork = work.substr(filterAt);
        if (UpperCase(filterWork.substr(1, 7)) == "/FILES_") {
            job.Filter = UpperCase(filterWork.substr(1, 12)) == "/FILES_SKIP:"
                             ? FilterChoice::SkipListed
                             : FilterChoice::OnlyListed;
            job.Extensions = filterWork.size() > 13 ? filterWork.substr(13) : std::string();
        }
    }
    return job;
}

std::vector<ScriptJob> ReadScriptContent(const std::string& content) {
    std::vector<ScriptJob> jobs;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find_first_of("\r\n", start);
        std::string line =
            content.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (std::optional<ScriptJob> job = ReadJobLine(line)) jobs.push_back(std::move(*job));
        if (end == std::string::npos) break;
        start = end + 1;
        if (content[end] == '\r' && start < content.size() && content[start] == '\n') ++start;
    }
    return jobs;
}

OpenResult OpenScriptFile(const std::string& path) {
    OpenResult result;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.Reason = std::strerror(errno);
        return result;
    }
    std::string content;
    if (!ReadAll(fd, content)) {
        result.Reason = std::strerror(errno);
        ::close(fd);
        return result;
    }
    ::close(fd);
    // The runtime refuses such a file as damaged; so does the editor, rather
    // than show jobs whose paths end at the first NUL.
    if (content.find('\0') != std::string::npos) {
        result.Damaged = true;
        return result;
    }
    // A byte order mark of an editor on another system is no part of the line.
    if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
    result.Opened = true;
    result.Jobs = ReadScriptContent(content);
    return result;
}

}  // namespace halvora::admin
