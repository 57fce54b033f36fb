#include "administrator/core/settings_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/core/ascii.h"
#include "common/core/site_settings.h"
#include "common/core/temporary_name.h"
#include "common/core/text_file.h"
#include "common/core/write_all.h"

namespace halvora {

namespace {
mode_t NewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
}  // namespace

bool TemplateHead(const std::string& templateContent, std::vector<std::string>& head) {
    head.clear();
    for (std::string& line : SplitLines(templateContent)) {
        bool marker = Contains(UpperCase(line), kSecurityMarker);
        head.push_back(std::move(line));
        if (marker) return true;
    }
    head.clear();
    return false;
}

bool IsSiteSettingsFile(const std::string& path) {
    const size_t slash = path.rfind('/');
    return std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1) ==
           kSiteSettingsFileName;
}

std::vector<std::string> SiteSettingsHead() {
    return {"; Halvora site settings: the programs read these instead of the end of Language.ini.",
            "[STARTER]", "; " + std::string(kSecurityMarker)};
}

bool ReplaceFileContent(const std::string& path, const std::string& content) {
    std::string temp;
    int fd = CreateTemporaryBeside(path, 0600, temp);
    if (fd < 0) return false;
    struct stat old {};
    mode_t mode = (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ? (old.st_mode & 07777)
                                                                             : NewFileMode();
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

SettingsFileOutcome WriteSettingsFile(const std::string& templatePath,
                                      const std::string& targetPath,
                                      const SecurityChoices& choices) {
    SettingsFileOutcome outcome;
    std::vector<std::string> lines;
    if (IsSiteSettingsFile(targetPath)) {
        lines = SiteSettingsHead();
    } else {
        std::optional<std::string> content = ReadWholeFile(templatePath);
        if (!content) {
            outcome.Result = SettingsFileResult::TemplateUnreadable;
            return outcome;
        }
        if (!TemplateHead(*content, lines)) {
            outcome.Result = SettingsFileResult::NoMarker;
            return outcome;
        }
    }
    if (std::optional<BlockProblem> problem = CheckSettingsBlock(choices)) {
        outcome.Result = SettingsFileResult::BlockUnreadable;
        outcome.Problem = *problem;
        return outcome;
    }
    for (std::string& line : SettingsBlockLines(choices)) lines.push_back(std::move(line));
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += kLineEnd;
    }
    outcome.Result = ReplaceFileContent(targetPath, text) ? SettingsFileResult::Written
                                                          : SettingsFileResult::TargetNotWritten;
    return outcome;
}

}  // namespace halvora
