#pragma once
// Reads a desktop entry the way a desktop does, written apart from our
// writer so the tests check the writer against the rules, not against itself:
// a key's value is unescaped as a key-file string first, then an Exec value
// is split at blanks outside double quotes, its quoting undone and its %%
// turned into %.

#include <optional>
#include <string>
#include <vector>

namespace halvora::test {

// The value of key in the [Desktop Entry] group, string escapes undone.
std::optional<std::string> DesktopEntryValue(const std::string& content, const std::string& key);

// The argument vector of an (already unescaped) Exec value; empty on a
// malformed value (an unclosed quote, a bad escape, a field code).
std::optional<std::vector<std::string>> SplitExecValue(const std::string& exec);

}  // namespace halvora::test
