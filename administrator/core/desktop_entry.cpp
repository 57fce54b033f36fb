/*
 * Builds autostart entries whose Exec value survives both rounds of unescaping. Writing reverses
 * the order of reading: DesktopExecArgument applies the command-line quoting first and then passes
 * the result through EscapeForKeyFile. DesktopExecValue joins such arguments, and
 * AutostartEntryLines puts them among the fixed keys. A control character without an escape makes
 * the whole Exec value fail, while in a name it is dropped.
 */
#include "administrator/core/desktop_entry.h"

namespace halvora::admin {

namespace {
// The unsigned type matters: as signed char, UTF-8 bytes from 0x80 up would be negative and count
// as control characters.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The key-file pass: what a reader undoes first.
std::optional<std::string> EscapeForKeyFile(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (IsControl(static_cast<unsigned char>(c))) return std::nullopt;
                out += c;
        }
    }
    return out;
}
}  // namespace

std::optional<std::string> DesktopExecArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        // The key-file pass doubles each backslash written here again, so one backslash in the
        // argument ends up as four, and "$" as two backslashes and "$".
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '%') {
            quoted += "%%";  // field codes are expanded even inside quotes
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return EscapeForKeyFile(quoted);
}

std::optional<std::string> DesktopExecValue(const std::vector<std::string>& argv) {
    std::string value;
    for (const std::string& argument : argv) {
        std::optional<std::string> quoted = DesktopExecArgument(argument);
        // One argument that cannot be written voids the whole command, so it is never run with an
        // argument left out.
        if (!quoted) return std::nullopt;
        // A quoted argument holds at least its two quotes, so the value is empty only before the
        // first one.
        if (!value.empty()) value += ' ';
        value += *quoted;
    }
    return value;
}

std::string DesktopStringValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '\n' || c == '\t' || c == '\r') {
            // All four characters have an escape, so the optional holds a value here.
            out += *EscapeForKeyFile(std::string(1, c));
        } else if (!IsControl(static_cast<unsigned char>(c))) {
            out += c;
        }
    }
    // Readers strip blanks around "=", so a leading blank needs its escape.
    if (!out.empty() && out[0] == ' ') out.replace(0, 1, "\\s");
    return out;
}

std::optional<std::vector<std::string>> AutostartEntryLines(const std::vector<std::string>& argv,
                                                            const std::string& name) {
    std::optional<std::string> exec = DesktopExecValue(argv);
    // An empty argv gives an Exec value that is present but empty, hence the separate test.
    if (!exec || argv.empty()) return std::nullopt;
    return std::vector<std::string>{
        "[Desktop Entry]",
        "Type=Application",
        "Name=" + DesktopStringValue(name),
        "Exec=" + *exec,
        "X-GNOME-Autostart-enabled=true",
        "NoDisplay=true",
    };
}

}  // namespace halvora::admin
