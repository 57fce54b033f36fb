#include "runtime/core/case_probe.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <string>

#include "common/core/temporary_name.h"

namespace halvora {

namespace {

// The f_type values of linux/magic.h (and of the ntfs3 driver).
constexpr unsigned long kSmb = 0x517B;
constexpr unsigned long kCifs = 0xFF534D42;
constexpr unsigned long kSmb2 = 0xFE534D42;
constexpr unsigned long kMsdos = 0x4D44;
constexpr unsigned long kExfat = 0x2011BAB0;
constexpr unsigned long kNtfs = 0x5346544E;
constexpr unsigned long kNtfs3 = 0x7366746E;

std::string UpperAscii(std::string name) {
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
}

}  // namespace

bool FoldsCaseByKindOf(int folder) {
    struct statfs info;
    if (::fstatfs(folder, &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFul) {
        case kSmb:
        case kCifs:
        case kSmb2:
        case kMsdos:
        case kExfat:
        case kNtfs:
        case kNtfs3:
            return true;
        default:
            return false;
    }
}

bool ProbeFoldsCase(Destination& destination, int folder) {
    std::string probe;
    int file = -1;
    for (int attempt = 0; attempt < 4 && file < 0; ++attempt) {
        probe = TemporaryName();
        file = destination.CreateFile(folder, probe.c_str(), 0600);
        if (file < 0 && errno != EEXIST) break;
    }
    // A folder that takes no new file (read-only, full, not ours) must not
    // fail the job for a question about names.
    if (file < 0) return destination.FoldsCaseByKind(folder);
    // Closed only to be removed: a late write error does not matter.
    (void)destination.Close(file);
    // The probe's name is spelt in lower case: its upper-case spelling
    // names it only where case is ignored.
    struct stat st;
    const bool found = destination.Look(folder, UpperAscii(probe).c_str(), st);
    const int lookError = errno;
    // One left behind (a share that refuses the removal) is removed by a
    // later run like any leftover copy.
    (void)destination.Remove(folder, probe.c_str());
    if (!found && lookError != ENOENT) return destination.FoldsCaseByKind(folder);
    return found;
}

}  // namespace halvora
