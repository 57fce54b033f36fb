/*
 * Builds a whole settings file in memory, then swaps it in for the target with one rename.
 * WriteSettingsFile takes the head from SiteSettingsHead or from the template, checks the choices,
 * appends the block and hands the text to ReplaceFileContent. Its refusals return before that
 * call, so they leave the target as it was.
 */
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
    // The process mask can only be read by setting it, hence the second call that puts it back. A
    // mask of 022 gives 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
}  // namespace

bool IsSiteSettingsFile(const std::string& path) {
    const size_t slash = path.rfind('/');
    // A path without a slash is compared whole, and the comparison respects letter case.
    return std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1) ==
           kSiteSettingsFileName;
}

std::vector<std::string> SiteSettingsHead() {
    // The marker stands behind a semicolon, a form that IsMarkerLine accepts, and below the
    // section header it has to belong to.
    return {"; Halvora site settings: the programs read these instead of the end of Language.ini.",
            "[STARTER]", "; " + std::string(kSecurityMarker)};
}

bool ReplaceFileContent(const std::string& path, const std::string& content) {
    std::string temp;
    int fd = CreateTemporaryBeside(path, 0600, temp);
    if (fd < 0) return false;
    // lstat looks at the path itself, so a link there does not count as a regular file and the
    // replacement gets the mode of a new file.
    struct stat old {};
    mode_t mode = (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ? (old.st_mode & 07777)
                                                                             : NewFileMode();
    // Flushing comes before the rename, so the target's name is not given to content that has yet
    // to reach the disk.
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
    // Closing can report a late write error, which must also stop the rename.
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
    std::vector<CommentedOutKey> commentedOut;
    if (IsSiteSettingsFile(targetPath)) {
        lines = SiteSettingsHead();
    } else {
        std::optional<std::string> content = ReadWholeFile(templatePath);
        if (!content) {
            outcome.Result = SettingsFileResult::TemplateUnreadable;
            return outcome;
        }
        TemplateHeadResult head = ReadTemplateHead(*content, !choices.ShareCredentials.empty());
        if (!head.MarkerFound) {
            outcome.Result = SettingsFileResult::NoMarker;
            return outcome;
        }
        lines = std::move(head.Lines);
        commentedOut = std::move(head.CommentedOut);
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
    // After a failed write no file holds the commented-out lines, so the list stays empty.
    if (outcome.ok()) outcome.CommentedOut = std::move(commentedOut);
    return outcome;
}

}  // namespace halvora
