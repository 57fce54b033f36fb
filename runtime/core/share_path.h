#pragma once
// A backup path on an office share, reached without a mount: \\server\share
// or smb://server/share, each optionally followed by folders. A path that
// starts like one and is malformed is refused rather than read as a local
// folder, so a typing error can never send a backup to the wrong place.

#include <optional>
#include <string>
#include <vector>

namespace halvora {

struct SharePath {
    std::string server;
    std::string share;
    std::vector<std::string> folders;  // below the share, outermost first
};

// Whether the path starts like a share path (\\ or smb://, any case), so it
// must never be opened as a local path even when malformed.
bool LooksLikeSharePath(const std::string& path);

// The share path, or nothing when the path is not a share path or is
// malformed: no server or share, a "." or ".." folder, a control character,
// a server name that could carry a login or a port (only letters, digits,
// '-', '.' and '_'), or a share name holding a character SMB forbids.
// '\' and '/' both separate folders (the weekday folder is joined with '\'),
// and doubled separators count once.
std::optional<SharePath> ParseSharePath(const std::string& path);

// A name's bytes as they go into an smb:// URL: everything but letters,
// digits and "-._~" percent-encoded, so no name can add a folder, a query or
// a login to the URL.
std::string EncodeUrlName(const std::string& name);

// The libsmbclient URL of the share path, every name encoded.
std::string SmbUrl(const SharePath& path);

// The same place on the share whatever its spelling: SMB names are matched
// without regard to case, so the key is ASCII lower case.
std::string ShareKey(const SharePath& path);

}  // namespace halvora
