#pragma once
// The part of a template Language.ini that the security wizard copies before
// its settings block: every line up to and including the marker line.
//
// The marker is a line of its own inside the first [STARTER] section: not a
// key line, not a section header, its upper-case form holding
// "-- SECURITY INFORMATION --" (so "; -- Security Information --" is one, and
// a text that merely quotes it, TEXT="; -- Security Information --", is not,
// nor is a line in another section, whose place the readers never look in).
//
// The readers take the first key of a name, so a settings key standing above
// the marker in the [STARTER] section would win over the block: its line is
// commented out in the copy ("; " in front) and reported, so the block is
// the only place the settings come from. SHARE_CREDENTIALS is written only
// when the wizard names a file, so only then is one above the marker
// commented out; without one, a file named by hand stays in force.

#include <string>
#include <string_view>
#include <vector>

namespace halvora {

struct CommentedOutKey {
    size_t Line = 0;  // 1-based, in the template
    std::string Key;  // upper case

    bool operator==(const CommentedOutKey&) const = default;
};

struct TemplateHeadResult {
    bool MarkerFound = false;
    std::vector<std::string> Lines;  // without line ends; empty without a marker
    std::vector<CommentedOutKey> CommentedOut;
};

// Whether a key is one the settings block writes (and so must not be set
// above it): the fixed keys of the block and every SC_<NAME>_ALLOW, _DENY and
// _SHUTDOWN.
bool IsSettingsBlockKey(std::string_view key);

// Whether a line is the marker line, the section aside.
bool IsMarkerLine(std::string_view line);

TemplateHeadResult ReadTemplateHead(std::string_view templateContent,
                                    bool blockNamesCredentialsFile = false);

}  // namespace halvora
