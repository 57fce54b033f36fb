/*
 * Turns script text into jobs, one line at a time. LoadScriptFile reads the file, ParseScript
 * splits it, and ParseJobLine builds a job from a line that has both a source and a destination.
 * Fields are looked up in an upper-case copy but cut from the original line, so names match in any
 * case while paths keep theirs.
 */
#include "runtime/core/script_loader.h"

#include "common/core/ascii.h"
#include "common/core/language.h"
#include "common/core/text_file.h"

namespace halvora {

namespace {
// Position of the field name in the upper-case line, counting only names at
// the start of the line or right after a blank, the same blank that ends a
// value (" /").
size_t FindField(const std::string& upper, std::string_view name) {
    // In "/S:/home/sync /D:/mnt" the name /SYNC is first met right after "/home", where no blank
    // precedes it, so the search moves on and finds nothing.
    size_t pos = upper.find(name);
    while (pos != std::string::npos) {
        if (pos == 0 || upper[pos - 1] == ' ') return pos;
        pos = upper.find(name, pos + 1);
    }
    return std::string::npos;
}

// The value that follows the field at pos, cut from the original line.
std::string FieldValue(const std::string& line, size_t pos, std::string_view name) {
    size_t start = pos + name.size();
    // A blank alone does not end a value: "/S:/a b /D:/c" gives start 3, end 7 and the value "/a
    // b".
    size_t end = line.find(" /", start);
    if (end == std::string::npos) end = line.size();
    return line.substr(start, end - start);
}

struct Field {
    bool present = false;
    std::string value;
};

Field ReadField(const std::string& line, const std::string& upper, std::string_view name) {
    size_t pos = FindField(upper, name);
    if (pos == std::string::npos) return {};
    return {true, FieldValue(line, pos, name)};
}
}  // namespace

CycleFolderNames ReadCycleFolders() {
    static constexpr const char* kKeys[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                            "THURSDAY", "FRIDAY", "SATURDAY"};
    CycleFolderNames names;
    for (int day = 1; day <= 7; ++day) names[day] = LangText("CYCLE", kKeys[day - 1]);
    return names;
}

std::optional<TJob> ParseJobLine(const std::string& line, const ScriptContext& context,
                                 bool& anyLog) {
    if (line.size() < 3) return std::nullopt;
    // Offsets found in upper are applied to line, so the conversion must keep every byte at its
    // place.
    const std::string upper = UpperCase(line);
    Field source = ReadField(line, upper, "/S:");
    Field destination = ReadField(line, upper, "/D:");
    if (!source.present || !destination.present) return std::nullopt;
    source.value = TrimRight(source.value);
    destination.value = TrimRight(destination.value);
    if (Trim(source.value).empty() || Trim(destination.value).empty()) return std::nullopt;

    TJob job;
    job.Source = ReplaceComputerName(source.value, context.ComputerName);
    job.Destination = ReplaceComputerName(destination.value, context.ComputerName);
    if (context.Cycle) {
        // Destination /mnt/b with Weekday 2 becomes /mnt/b/ followed by CycleFolders[2]; a slash
        // already there is not doubled.
        if (job.Destination.back() != '/') job.Destination += '/';
        job.Destination += context.CycleFolders[context.Weekday];
    }

    Field always = ReadField(line, upper, "/A:");
    job.CopyAlways = always.present && UpperCase(TrimRight(always.value)) == "TRUE";
    // Its presence is enough; no value is read.
    job.SyncMode = FindField(upper, "/SYNC") != std::string::npos;

    Field log = ReadField(line, upper, "/L:");
    if (log.present) {
        job.LogFile = ReplaceComputerName(TrimRight(log.value), context.ComputerName);
        job.LogOn = true;
        anyLog = true;
        // A log path of one character or none turns logging off for this job, and clears anyLog
        // even if an earlier line set it.
        if (job.LogFile.size() <= 1) {
            job.LogOn = false;
            anyLog = false;
        }
    }

    job.FilterKind = kAllFiles;
    if (Field skip = ReadField(line, upper, "/FILES_SKIP:"); skip.present) {
        job.FilterKind = kSkipListed;
        job.FilterList = skip.value;
    }
    // Read second, so it wins when a line carries both filters.
    if (Field only = ReadField(line, upper, "/FILES_ONLY:"); only.present) {
        job.FilterKind = kOnlyListed;
        job.FilterList = only.value;
    }
    return job;
}

ScriptLoadResult ParseScript(std::string_view content, const ScriptContext& context,
                             std::vector<TJob>& jobs, TSettings& settings) {
    // Cleared before the NUL check, so a damaged script leaves no older jobs behind.
    jobs.clear();
    if (content.find('\0') != std::string_view::npos) return ScriptLoadResult::Damaged;
    for (const std::string& line : SplitLines(content)) {
        if (std::optional<TJob> job = ParseJobLine(line, context, settings.AnyLog)) {
            jobs.push_back(std::move(*job));
        }
    }
    if (jobs.empty() || jobs.front().Source.empty()) return ScriptLoadResult::NoUsableJob;
    return ScriptLoadResult::Loaded;
}

ScriptLoadResult LoadScriptFile(const std::string& path, const ScriptContext& context,
                                std::vector<TJob>& jobs, TSettings& settings) {
    std::optional<std::string> content = ReadWholeFile(path);
    // jobs is left as it was here, since ParseScript has not run.
    if (!content) return ScriptLoadResult::CannotOpen;
    return ParseScript(*content, context, jobs, settings);
}

}  // namespace halvora
