#pragma once
// Writes a settings file: the template Language.ini up to and including its
// marker line, then the settings block. A site settings file (settings.ini)
// gets the block alone, under its section and marker line: the texts stay
// in Language.ini, which an update may replace. The template is read whole before
// anything is written and the target is replaced only by a complete file, so
// a target that is the template under another name, or a failure midway,
// never loses the template or leaves a half-written file behind.

#include <string>
#include <vector>

#include "administrator/core/settings_block.h"
#include "administrator/core/template_head.h"

namespace halvora {

enum class SettingsFileResult {
    Written,
    TemplateUnreadable,
    NoMarker,         // the block would have no place the readers look in
    BlockUnreadable,  // a value the readers would not get whole (see the problem)
    TargetNotWritten,
};

struct SettingsFileOutcome {
    SettingsFileResult Result = SettingsFileResult::TargetNotWritten;
    BlockProblem Problem{};  // set for BlockUnreadable
    // Settings keys above the marker, commented out in the written file.
    std::vector<CommentedOutKey> CommentedOut;

    bool ok() const { return Result == SettingsFileResult::Written; }
};

// True when the file's name is that of a site settings file (settings.ini).
bool IsSiteSettingsFile(const std::string& path);

// The lines a site settings file starts with: section STARTER and the marker.
std::vector<std::string> SiteSettingsHead();

SettingsFileOutcome WriteSettingsFile(const std::string& templatePath,
                                      const std::string& targetPath,
                                      const SecurityChoices& choices);

// Replaces the file at path by the content: written to a temp file in the
// same folder, flushed to disk, then renamed over it. An existing file keeps
// its permission bits. A link at path is replaced, never written through.
bool ReplaceFileContent(const std::string& path, const std::string& content);

}  // namespace halvora
