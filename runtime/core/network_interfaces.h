#pragma once
// Whether this computer has a network to reach a server by. Samba's client
// library ends the whole process (exit 1) when it finds no network
// interface that is up with an address, not even the loopback: a run in a
// sandbox without a network, or on a machine whose network is down. Asked
// before the library is used, so that such a share is an error of its own
// jobs and the rest of the run goes on.

namespace halvora {

// True when an interface is up with an IPv4 or IPv6 address.
bool SomeNetworkInterfaceUp();

}  // namespace halvora
