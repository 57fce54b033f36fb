// A backup script is a text file on a share; a damaged or hostile one must
// never crash the loader or produce a job that points somewhere unintended.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/core/script_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view content(reinterpret_cast<const char*>(data), size);
    halvora::ScriptContext context;
    context.ComputerName = "PC07";
    context.Cycle = size % 2 == 1;
    for (int day = 1; day <= 7; ++day) context.CycleFolders[day] = "Day" + std::to_string(day);
    context.Weekday = static_cast<int>(size % 7) + 1;

    std::vector<halvora::TJob> jobs;
    halvora::TSettings settings;
    halvora::ScriptLoadResult result = halvora::ParseScript(content, context, jobs, settings);
    if (result == halvora::ScriptLoadResult::Damaged && !jobs.empty()) std::abort();
    if (result == halvora::ScriptLoadResult::Loaded && jobs.empty()) std::abort();
    for (const halvora::TJob& job : jobs) {
        // Empty paths would point into the root or the working folder; a
        // value never runs past the next " /".
        if (job.Source.empty() || job.Destination.empty()) std::abort();
        if (job.Source.find('\0') != std::string::npos) std::abort();
        if (job.Source.find(" /") != std::string::npos) std::abort();
        if (job.LogOn && job.LogFile.size() < 2) std::abort();
        if (job.FilterKind < 0 || job.FilterKind > 2) std::abort();
    }
    return 0;
}
