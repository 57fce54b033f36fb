#pragma once
// The login a run uses on an office share: a credentials file in smbclient's
// format (username=, password=, domain=), named by the settings. The file
// holds a password in clear, so it is read only when nobody but its owner,
// this user, can read or change it.

#include <sys/types.h>

#include <string>

namespace halvora {

struct ShareCredentials {
    std::string username;
    std::string domain;
    std::string password;
};

enum class CredentialsProblem {
    None,
    Unreadable,    // missing, or cannot be opened
    NotRegular,    // a link, folder, pipe or device
    OtherOwner,    // not owned by this user
    OpenToOthers,  // group or others may read or change it
    TooLarge,      // far beyond any login: not a credentials file
    NoUsername,
};

struct CredentialsResult {
    CredentialsProblem problem = CredentialsProblem::None;
    ShareCredentials credentials;
};

// Reads and checks the file for the user `owner` (the effective user).
CredentialsResult ReadShareCredentials(const std::string& path, uid_t owner);

// The file a SHARE_CREDENTIALS setting names for the user who runs: one
// setting of the site serves every user of a workstation when it starts
// with "~/", the user's home folder ($HOME, else the user's entry in the
// password database). Any other value names the file as it stands.
std::string CredentialsFilePath(const std::string& setting);

// The lines of a credentials file: "key = value", keys in any case, blanks
// around the '=' and before the value ignored, lines starting with '#' or
// ';' and unknown keys ignored. A username of the form DOMAIN\user or
// DOMAIN/user gives the domain when no domain= line does.
ShareCredentials ParseShareCredentials(const std::string& text);

}  // namespace halvora
