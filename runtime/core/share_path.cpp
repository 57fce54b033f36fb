/*
 * Splits a share path into server, share and folders, and writes those parts back as a URL or as a
 * comparison key. ParseSharePath is the gate: it checks each part by its own rule, strictest for
 * the server, and the writers check nothing again. SmbUrl relies on this, since it puts the server
 * into the URL unencoded.
 */
#include "runtime/core/share_path.h"

#include <cstring>

namespace halvora {

namespace {

// The prefix must be given in lower case, as only the text is lowered.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsControl(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters,
    // refusing every UTF-8 name beyond ASCII.
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool ValidServer(const std::string& server) {
    // Catches the empty name as well as one made of dots alone.
    if (server.find_first_not_of('.') == std::string::npos) return false;
    for (char c : server) {
        if (!IsAsciiAlnum(c) && c != '-' && c != '.' && c != '_') return false;
    }
    return true;
}

bool ValidShare(const std::string& share) {
    if (share.empty() || share == "." || share == "..") return false;
    for (char c : share) {
        // IsControl has to come first: strchr would also match a zero byte, by finding the end of
        // its list.
        if (IsControl(c) || std::strchr("\\/:*?\"<>|", c) != nullptr) return false;
    }
    return true;
}

bool ValidFolder(const std::string& name) {
    if (name == "." || name == "..") return false;
    for (char c : name) {
        if (IsControl(c)) return false;
    }
    return true;
}

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

bool LooksLikeSharePath(const std::string& path) {
    return StartsWithNoCase(path, "\\\\") || StartsWithNoCase(path, "smb://");
}

std::optional<SharePath> ParseSharePath(const std::string& path) {
    size_t at = 0;
    if (StartsWithNoCase(path, "\\\\")) {
        at = 2;
    } else if (StartsWithNoCase(path, "smb://")) {
        at = 6;
    } else {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    while (at < path.size()) {
        size_t end = at;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        if (end > at) parts.push_back(path.substr(at, end - at));
        // The server must follow the prefix at once: "\\\server" is no path.
        else if (parts.empty())
            return std::nullopt;
        at = end + 1;
    }
    if (parts.size() < 2 || !ValidServer(parts[0]) || !ValidShare(parts[1])) return std::nullopt;
    SharePath result;
    result.server = parts[0];
    result.share = parts[1];
    for (size_t i = 2; i < parts.size(); ++i) {
        if (!ValidFolder(parts[i])) return std::nullopt;
        result.folders.push_back(parts[i]);
    }
    return result;
}

std::string EncodeUrlName(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            // Each byte is encoded by itself, high half first: a space becomes %20, and a two-byte
            // UTF-8 letter C3 A9 becomes %C3%A9.
            auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string SmbUrl(const SharePath& path) {
    std::string url = "smb://" + path.server + "/" + EncodeUrlName(path.share);
    for (const std::string& folder : path.folders) url += "/" + EncodeUrlName(folder);
    return url;
}

// Parsed names hold no '/', so joining with it cannot make two different places share a key.
std::string ShareKey(const SharePath& path) {
    std::string key = LowerAscii(path.server) + "/" + LowerAscii(path.share);
    for (const std::string& folder : path.folders) key += "/" + LowerAscii(folder);
    return key;
}

}  // namespace halvora
