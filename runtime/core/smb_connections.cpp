/*
 * Resolves the server's name to a list of addresses, then walks this process's open descriptors
 * and shuts down the sockets whose peer is one of them on an SMB port. Both the resolved addresses
 * and the peers go through AddressOf, so they are compared in the same form. No state is kept
 * between calls: the name is looked up again each time.
 */
#include "runtime/core/smb_connections.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace halvora {

namespace {

constexpr int kSmbPorts[] = {445, 139};

// An IPv6 address, IPv4 ones mapped into it: one form to compare.
struct Address {
    unsigned char bytes[16]{};
    bool operator==(const Address& other) const {
        return std::memcmp(bytes, other.bytes, sizeof bytes) == 0;
    }
};

bool AddressOf(const sockaddr* address, Address& into, int* port) {
    if (address->sa_family == AF_INET) {
        sockaddr_in in{};
        std::memcpy(&in, address, sizeof in);
        into.bytes[10] = 0xff;
        into.bytes[11] = 0xff;
        std::memcpy(into.bytes + 12, &in.sin_addr, 4);
        if (port != nullptr) *port = ntohs(in.sin_port);
        return true;
    }
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, address, sizeof in6);
        std::memcpy(into.bytes, &in6.sin6_addr, 16);
        if (port != nullptr) *port = ntohs(in6.sin6_port);
        return true;
    }
    return false;
}

bool IsSmbPort(int port) {
    for (int smb : kSmbPorts) {
        if (port == smb) return true;
    }
    return false;
}

}  // namespace

bool EndConnectionsTo(const std::string& server) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo would list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(server.c_str(), nullptr, &hints, &found) != 0) return false;
    std::vector<Address> addresses;
    for (const addrinfo* each = found; each != nullptr; each = each->ai_next) {
        Address address;
        if (AddressOf(each->ai_addr, address, nullptr)) addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    if (addresses.empty()) return false;

    DIR* descriptors = ::opendir("/proc/self/fd");
    if (descriptors == nullptr) return false;
    const int own = ::dirfd(descriptors);
    while (const dirent* entry = ::readdir(descriptors)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // "." and ".." hold no digits, so strtol stops at their start.
        if (end == entry->d_name || *end != '\0' || fd == own) continue;
        struct stat st {};
        if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        // Fails for sockets without a peer, such as listening ones.
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
            continue;
        }
        Address address;
        int port = 0;
        if (!AddressOf(reinterpret_cast<const sockaddr*>(&peer), address, &port) ||
            !IsSmbPort(port)) {
            continue;
        }
        for (const Address& wanted : addresses) {
            if (address == wanted) {
                (void)::shutdown(static_cast<int>(fd), SHUT_RD);
                break;
            }
        }
    }
    ::closedir(descriptors);
    // True also when no connection matched.
    return true;
}

}  // namespace halvora
