/*
 * Makes and recognises two kinds of temporary names, and creates a file under the second kind
 * beside its final place. Both kinds share the eight random digits and the suffix, and each test
 * mirrors the function that builds the name, so the two must change together. The kinds cannot be
 * confused: at equal length, the fourth character is "~" in one and "." in the other.
 */
#include "common/core/temporary_name.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "common/core/path_parts.h"

namespace halvora {

namespace {
constexpr std::string_view kPrefix = ".hv~";
constexpr std::string_view kSuffix = ".tmp";
constexpr size_t kDigits = 8;
constexpr int kAttempts = 16;

// Eight hex digits; a clash with a name in use is caught by O_EXCL.
std::string RandomDigits() {
    // Seeded once per thread, so threads need no lock. The generator yields 32 bits, which %08x
    // turns into exactly eight digits.
    static thread_local std::mt19937 random{std::random_device{}()};
    char digits[kDigits + 1];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random()));
    return digits;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
}  // namespace

std::string TemporaryName() {
    std::string name(kPrefix);
    name += RandomDigits();
    name += kSuffix;
    return name;
}

bool IsTemporaryName(std::string_view name) {
    if (name.size() != kPrefix.size() + kDigits + kSuffix.size()) return false;
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
    for (char c : name.substr(kPrefix.size(), kDigits)) {
        if (!IsHexDigit(c)) return false;
    }
    return true;
}

std::string TemporaryNameFor(std::string_view finalName) {
    std::string name = ".";
    name += finalName;
    name += '.';
    name += RandomDigits();
    name += kSuffix;
    return name;
}

bool IsTemporaryNameFor(std::string_view name, std::string_view finalName) {
    // "." + final name + "." + digits + suffix
    if (name.size() != 1 + finalName.size() + 1 + kDigits + kSuffix.size()) return false;
    if (name[0] != '.' || name.substr(1, finalName.size()) != finalName) return false;
    std::string_view rest = name.substr(1 + finalName.size());
    if (rest[0] != '.' || !rest.ends_with(kSuffix)) return false;
    for (char c : rest.substr(1, kDigits)) {
        if (!IsHexDigit(c)) return false;
    }
    return true;
}

int CreateTemporaryBeside(const std::string& path, mode_t mode, std::string& temporaryPath) {
    PathParts parts = SplitPath(path);
    if (parts.Name.empty()) {
        errno = EISDIR;
        return -1;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Staying in the same folder keeps the later rename within one file system.
        temporaryPath = JoinPath(parts.Folder, TemporaryNameFor(parts.Name));
        int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        mode);
        // Only a taken name is worth another try. After the last attempt errno is still EEXIST,
        // and temporaryPath holds the last name tried even on failure.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace halvora
