/*
 * Decides whether a typed field holds a login instead of a path. Line breaks and key lines are
 * looked for in the raw text; only then is the trimmed, unquoted value tested for the start of a
 * path.
 */
#include "administrator/core/credentials_file_field.h"

#include <string>

#include "common/core/ascii.h"

namespace halvora {

namespace {
constexpr std::string_view kCredentialsKeys[] = {"USERNAME", "PASSWORD", "DOMAIN"};

bool HoldsCredentialsLine(std::string_view typed) {
    const std::string upper = UpperCase(typed);
    for (std::string_view key : kCredentialsKeys) {
        // Tries each occurrence, as an earlier one may lack the "=": in "/password/password=x"
        // only the second matches.
        for (size_t at = upper.find(key); at != std::string::npos; at = upper.find(key, at + 1)) {
            size_t next = at + key.size();
            while (next < upper.size() && (upper[next] == ' ' || upper[next] == '\t')) ++next;
            if (next < upper.size() && upper[next] == '=') return true;
        }
    }
    return false;
}

// The value as the settings reader hands it on: trimmed, one pair of
// matching quotes around it dropped.
std::string AsRead(std::string_view typed) {
    std::string value = Trim(typed);
    // The size test keeps a lone quote from being taken as both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}
}  // namespace

bool LooksLikeLoginNotPath(std::string_view typed) {
    if (typed.find_first_of("\r\n") != std::string_view::npos) return true;
    if (HoldsCredentialsLine(typed)) return true;
    const std::string path = AsRead(typed);
    // Empty text starts with neither prefix, so it gives true as well.
    return !StartsWith(path, "/") && !StartsWith(path, "~/");
}

}  // namespace halvora
