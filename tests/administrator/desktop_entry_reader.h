#pragma once
// Reads a desktop entry the way a desktop does, written apart from our
// writer so the tests check the writer against the rules, not against itself:
// a key's value is unescaped as a key-file string first, then an Exec value
// is split at blanks outside double quotes, its quoting undone and its %%
// turned into %.

#include <optional>
#include <string>
#include <vector>

namespace halvora::admin::test {

namespace {
std::optional<std::string> UnescapeString(const std::string& raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out += raw[i];
            continue;
        }
        if (++i == raw.size()) return std::nullopt;
        switch (raw[i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            // A desktop refuses the value: a writer that skipped the
            // string pass leaves quoting escapes such as \" here.
            default:
                return std::nullopt;
        }
    }
    return out;
}

std::optional<std::string> ExpandFieldCodes(const std::string& argument) {
    std::string out;
    for (size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] != '%') {
            out += argument[i];
        } else if (i + 1 < argument.size() && argument[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return out;
}
}  // namespace

inline std::optional<std::string> DesktopEntryValue(const std::string& content,
                                                    const std::string& key) {
    bool inGroup = false;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        size_t equals = line.find('=');
        if (!inGroup || equals == std::string::npos) continue;
        std::string name = line.substr(0, equals);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (name != key) continue;
        size_t valueStart = line.find_first_not_of(' ', equals + 1);
        return UnescapeString(valueStart == std::string::npos ? "" : line.substr(valueStart));
    }
    return std::nullopt;
}

inline std::optional<std::vector<std::string>> SplitExecValue(const std::string& exec) {
    std::vector<std::string> args;
    size_t i = 0;
    while (i < exec.size()) {
        if (exec[i] == ' ') {
            ++i;
            continue;
        }
        std::string argument;
        while (i < exec.size() && exec[i] != ' ') {
            if (exec[i] != '"') {
                argument += exec[i++];
                continue;
            }
            ++i;
            bool closed = false;
            while (i < exec.size()) {
                char c = exec[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (i == exec.size()) return std::nullopt;
                    char next = exec[i++];
                    if (next != '"' && next != '`' && next != '$' && next != '\\') {
                        return std::nullopt;
                    }
                    c = next;
                }
                argument += c;
            }
            if (!closed) return std::nullopt;
        }
        std::optional<std::string> expanded = ExpandFieldCodes(argument);
        if (!expanded) return std::nullopt;
        args.push_back(*expanded);
    }
    return args;
}

}  // namespace halvora::admin::test
