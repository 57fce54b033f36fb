/*
 * Selects a job's files by looking up their extension in the script's list as plain text.
 */
#include "runtime/core/file_filter.h"

#include "runtime/core/job.h"

namespace halvora {

std::string_view FileExtension(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    return name.substr(dot + 1);
}

bool FileSelected(std::int32_t filterKind, std::string_view filterList, std::string_view name) {
    if (filterKind != kSkipListed && filterKind != kOnlyListed) return true;
    std::string_view ext = FileExtension(name);
    // The empty check is needed because a search for an empty text always succeeds and would count
    // names without an extension as listed.
    bool listed = !ext.empty() && filterList.find(ext) != std::string_view::npos;
    return filterKind == kSkipListed ? !listed : listed;
}

}  // namespace halvora
