#pragma once
// A TCP relay that holds every chunk it forwards for a fixed time, each way:
// a slower network between an SMB client and its server, where the kernel
// has no netem. Chunks are stamped on arrival and delivered when their time
// has come, in order, so the delay adds latency without capping bandwidth.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvora::bench {

class DelayProxy {
public:
    // Listens on listenAddress:port (IPv4) and relays each connection to
    // targetAddress:port, `delay` each way. Throws std::runtime_error when
    // it cannot listen.
    DelayProxy(const std::string& listenAddress, const std::string& targetAddress, uint16_t port,
               std::chrono::milliseconds delay);
    // Cuts every connection and waits for its threads.
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

private:
    struct Connection;
    void Accept();

    std::string target_;
    uint16_t port_;
    std::chrono::milliseconds delay_;
    int listener_ = -1;
    std::thread acceptor_;
    std::mutex mutex_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace halvora::bench
