/*
 * Walks the system's list of interface addresses until one qualifies; a list that cannot be
 * fetched counts as no network.
 */
#include "runtime/core/network_interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace halvora {

bool SomeNetworkInterfaceUp() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool up = false;
    for (const ifaddrs* entry = list; entry != nullptr && !up; entry = entry->ifa_next) {
        const sockaddr* address = entry->ifa_addr;
        // ifa_addr can be null for an interface without an address, so it is tested before its
        // family is read.
        up = (entry->ifa_flags & IFF_UP) != 0 && address != nullptr &&
             (address->sa_family == AF_INET || address->sa_family == AF_INET6);
    }
    ::freeifaddrs(list);
    return up;
}

}  // namespace halvora
