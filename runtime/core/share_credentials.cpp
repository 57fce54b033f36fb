/*
 * Turns a credentials setting into a login in two steps that the caller joins: CredentialsFilePath
 * settles the path, and ReadShareCredentials opens, checks and reads the file. The checks look at
 * the open descriptor rather than at the path, so the file that is judged is the file that is
 * read. The text reaches ParseShareCredentials only when no check or read failed. The parser
 * reports no errors itself; a missing username is noticed by its caller.
 */
#include "runtime/core/share_credentials.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "common/core/ascii.h"

namespace halvora {

namespace {

constexpr off_t kLargestFile = 64 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string TrimBlanks(const std::string& text) {
    size_t from = 0;
    size_t to = text.size();
    while (from < to && IsBlank(text[from])) ++from;
    while (to > from && IsBlank(text[to - 1])) --to;
    return text.substr(from, to - from);
}

// The home folder of the user who runs; empty when none is known.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // An empty or relative HOME is passed over in favour of the password database.
    if (home != nullptr && home[0] == '/') return home;
    // getpwuid_r puts the entry's strings in this buffer, so it must live until pw_dir has been
    // copied into the returned string.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

std::string CredentialsFilePath(const std::string& setting) {
    if (setting.rfind("~/", 0) != 0) return setting;
    std::string home = HomeFolder();
    // Without a home the setting names nothing this user has: refused as
    // a file that cannot be read.
    if (home.empty()) return setting;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // substr(1) keeps the slash of "~/": home "/home/ann" and "~/a.txt" give "/home/ann/a.txt". A
    // home of "/" is dropped, or the result would start with two slashes.
    return (home == "/" ? std::string() : home) + setting.substr(1);
}

ShareCredentials ParseShareCredentials(const std::string& text) {
    ShareCredentials result;
    size_t at = 0;
    while (at < text.size()) {
        // CR and LF each end a line, so CR LF leaves an empty line between them, which is skipped
        // for want of an '='.
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Only the first '=' splits the line, so "password=a=b" gives the password "a=b".
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = UpperCase(TrimBlanks(line.substr(0, equals)));
        if (key.empty() || key[0] == '#' || key[0] == ';') continue;
        // Only leading blanks go: a password may end in one.
        std::string value = line.substr(equals + 1);
        size_t first = 0;
        while (first < value.size() && IsBlank(value[first])) ++first;
        value.erase(0, first);
        if (key == "USERNAME") {
            result.username = TrimBlanks(value);
        } else if (key == "PASSWORD") {
            result.password = value;
        } else if (key == "DOMAIN") {
            result.domain = TrimBlanks(value);
        }
    }
    size_t slash = result.username.find_first_of("\\/");
    if (slash != std::string::npos) {
        // A domain= line wins wherever it stands, as this runs after all lines are read; the
        // prefix leaves the username either way.
        if (result.domain.empty()) result.domain = result.username.substr(0, slash);
        result.username.erase(0, slash + 1);
    }
    return result;
}

CredentialsResult ReadShareCredentials(const std::string& path, uid_t owner) {
    CredentialsResult result;
    // Not through a link, and without blocking on a pipe put in its place.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.problem =
            errno == ELOOP ? CredentialsProblem::NotRegular : CredentialsProblem::Unreadable;
        return result;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        result.problem = CredentialsProblem::Unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        result.problem = CredentialsProblem::NotRegular;
    } else if (st.st_uid != owner) {
        result.problem = CredentialsProblem::OtherOwner;
    } else if ((st.st_mode & 077) != 0) {
        // Any permission bit for group or others is enough to refuse: 0600 passes, 0640 does not.
        result.problem = CredentialsProblem::OpenToOthers;
    } else if (st.st_size > kLargestFile) {
        result.problem = CredentialsProblem::TooLarge;
    }
    if (result.problem != CredentialsProblem::None) {
        ::close(fd);
        return result;
    }
    std::string text;
    char block[4096];
    // The file may grow after fstat, so the size is bounded here again. The loop stops once the
    // text exceeds the limit, by at most one block.
    while (text.size() <= static_cast<size_t>(kLargestFile)) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.problem = CredentialsProblem::Unreadable;
            break;
        }
        if (n == 0) break;
        text.append(block, static_cast<size_t>(n));
    }
    ::close(fd);
    if (result.problem == CredentialsProblem::None &&
        text.size() > static_cast<size_t>(kLargestFile)) {
        result.problem = CredentialsProblem::TooLarge;
    }
    if (result.problem != CredentialsProblem::None) return result;
    result.credentials = ParseShareCredentials(text);
    // The clear-text copy of the password goes with the buffer.
    std::fill(text.begin(), text.end(), '\0');
    if (result.credentials.username.empty()) result.problem = CredentialsProblem::NoUsername;
    return result;
}

}  // namespace halvora
