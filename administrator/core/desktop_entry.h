#pragma once
// XDG autostart entries (.desktop files) that start the runtime at the
// desktop session's start, for Linux workstations. A desktop reads the Exec
// line in two passes: first the string escapes of the key file (\\ \s \n \t
// \r), then the command-line quoting (double quotes, with \" \` \$ \\ inside
// them) and the field codes (%% is a percent sign). Every argument we write
// is quoted, so no path can split into two arguments or expand into anything.

#include <optional>
#include <string>
#include <vector>

namespace halvora::admin {

// One argument of an Exec line, quoted and escaped for both passes. Empty
// when the argument holds a control character that a key file cannot carry
// (other than tab, newline and carriage return, which have escapes).
std::optional<std::string> DesktopExecArgument(const std::string& argument);

// The value of an Exec key: the quoted arguments separated by one blank.
std::optional<std::string> DesktopExecValue(const std::vector<std::string>& argv);

// A plain string value (Name=...): backslashes and the control characters
// escaped, a leading blank kept by \s. Other control characters are dropped.
std::string DesktopStringValue(const std::string& text);

// The lines of an autostart entry that runs argv and is listed under name.
std::optional<std::vector<std::string>> AutostartEntryLines(const std::vector<std::string>& argv,
                                                            const std::string& name);

}  // namespace halvora::admin
