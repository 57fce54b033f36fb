#include "common/core/site_settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/core/language.h"

namespace halvora {

namespace {
std::string InFolder(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}
}  // namespace

bool HasSiteSettingsFile(const std::string& programFolder) {
    const std::string path = InFolder(programFolder, kSiteSettingsFileName);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return true;
    // Only a name that surely is not there lets Language.ini's block count.
    return errno != ENOENT && errno != ENOTDIR;
}

std::string SettingsFilePath(const std::string& programFolder) {
    return InFolder(programFolder,
                    HasSiteSettingsFile(programFolder) ? kSiteSettingsFileName : kLanguageFileName);
}

std::string SiteSettingsWriteTarget(const std::string& programFolder) {
    if (!HasSiteSettingsFile(programFolder)) return {};
    const std::string path = InFolder(programFolder, kSiteSettingsFileName);
    // A link is followed, so the writer replaces the file it leads to and
    // not the link; one that leads nowhere names the file to create.
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path target = path;
    if (fs::is_symlink(target, error)) {
        fs::path leads = fs::read_symlink(target, error);
        if (error) return path;
        target = leads.is_absolute() ? leads : target.parent_path() / leads;
    }
    fs::path real = fs::weakly_canonical(target, error);
    return error ? target.string() : real.string();
}

}  // namespace halvora
