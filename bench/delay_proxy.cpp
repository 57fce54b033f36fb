/*
 * Relays TCP connections while holding forwarded bytes back for a set time. An acceptor thread
 * pairs each client with a new socket to the target and starts four threads, a reader and a writer
 * per direction. A reader queues chunks with a due time and its writer sends them once due, the
 * two sharing a mutex-guarded queue. Teardown must stop the acceptor before the connections go,
 * since it adds to their list.
 */
#include "bench/delay_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace halvora::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Held back, the reader stops reading, so a slow receiver still slows the
// sender down as TCP would.
constexpr size_t kMaxHeldBytes = 8u << 20;
constexpr size_t kChunkBytes = 64u << 10;

sockaddr_in Address(const std::string& address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    // Only numeric IPv4 passes: "localhost" throws, as no name is looked up.
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
        throw std::runtime_error("not an IPv4 address: " + address);
    }
    return a;
}

// Without this, Nagle's algorithm could hold small writes back for an acknowledgement, adding
// latency beyond the set delay.
void NoDelay(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// One direction of a connection: what `from` sends reaches `to` `delay` later.
class DelayedPipe {
public:
    DelayedPipe(int from, int to, std::chrono::milliseconds delay)
        : from_(from), to_(to), delay_(delay) {}

    void Read() {
        while (true) {
            std::string chunk(kChunkBytes, '\0');
            ssize_t n = ::recv(from_, chunk.data(), chunk.size(), 0);
            if (n < 0 && errno == EINTR) continue;
            // Locked only after recv returns, so a quiet sender never keeps Write from the queue.
            std::unique_lock lock(mutex_);
            if (n <= 0) {
                // The end (or a broken connection) is passed on in its turn too.
                held_.push_back({Clock::now() + delay_, std::string()});
                changed_.notify_all();
                return;
            }
            chunk.resize(static_cast<size_t>(n));
            // The limit is tested before the chunk is added, so the queue can pass 8 MiB by almost
            // one 64 KiB chunk.
            changed_.wait(lock, [&] { return heldBytes_ < kMaxHeldBytes || broken_; });
            if (broken_) return;
            heldBytes_ += chunk.size();
            held_.push_back({Clock::now() + delay_, std::move(chunk)});
            changed_.notify_all();
        }
    }

    void Write() {
        while (true) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !held_.empty(); });
            Clock::time_point due = held_.front().due;
            // The predicate is always false, so a notification for a newer chunk can't end the
            // wait early. The mutex is free meanwhile, and the front stays put because only Write
            // pops.
            changed_.wait_until(lock, due, [] { return false; });
            Held next = std::move(held_.front());
            held_.pop_front();
            heldBytes_ -= next.bytes.size();
            changed_.notify_all();
            // A send to a slow receiver may block, so Read must be able to queue meanwhile.
            lock.unlock();
            // Data chunks hold at least one byte, so empty can only mean the end. Only this
            // direction closes; replies may still flow the other way.
            if (next.bytes.empty()) {
                ::shutdown(to_, SHUT_WR);
                return;
            }
            for (size_t sent = 0; sent < next.bytes.size();) {
                ssize_t n =
                    ::send(to_, next.bytes.data() + sent, next.bytes.size() - sent, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    // The receiver is gone: stop reading for it too.
                    ::shutdown(from_, SHUT_RD);
                    std::lock_guard broken(mutex_);
                    // Wakes a Read waiting for room, which no one would free once this thread has
                    // gone.
                    broken_ = true;
                    changed_.notify_all();
                    return;
                }
                sent += static_cast<size_t>(n);
            }
        }
    }

private:
    struct Held {
        Clock::time_point due;
        std::string bytes;  // empty: the sender's end
    };
    int from_;
    int to_;
    std::chrono::milliseconds delay_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Held> held_;
    size_t heldBytes_ = 0;
    bool broken_ = false;
};

}  // namespace

// The threads capture this, so a Connection must stay at one address; the list holds pointers, so
// its growth moves none.
struct DelayProxy::Connection {
    Connection(int client, int server, std::chrono::milliseconds delay)
        : client(client), server(server), up(client, server, delay), down(server, client, delay) {
        threads.emplace_back([this] { up.Read(); });
        threads.emplace_back([this] { up.Write(); });
        threads.emplace_back([this] { down.Read(); });
        threads.emplace_back([this] { down.Write(); });
    }
    ~Connection() {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
        // The shutdowns wake blocked socket calls, but a writer still waits out the due time of
        // what it holds. Closing comes after the joins, so no thread uses a reused descriptor.
        for (std::thread& t : threads) t.join();
        ::close(client);
        ::close(server);
    }
    int client;
    int server;
    DelayedPipe up;
    DelayedPipe down;
    std::vector<std::thread> threads;
};

DelayProxy::DelayProxy(const std::string& listenAddress, const std::string& targetAddress,
                       uint16_t port, std::chrono::milliseconds delay)
    : target_(targetAddress), port_(port), delay_(delay) {
    sockaddr_in address = Address(listenAddress, port);
    // Called only for its check: a bad target throws here to the caller, not in the acceptor
    // thread, where it would end the process.
    Address(targetAddress, port);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0) {
        // Saved first because close may change errno.
        std::string why = std::strerror(errno);
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("the delaying proxy cannot listen on " + listenAddress + ": " +
                                 why);
    }
    acceptor_ = std::thread([this] { Accept(); });
}

void DelayProxy::Accept() {
    while (true) {
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // the listener was shut down
        }
        sockaddr_in address = Address(target_, port_);
        int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (server < 0 ||
            ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (server >= 0) ::close(server);
            ::close(client);
            continue;
        }
        NoDelay(client);
        NoDelay(server);
        std::lock_guard lock(mutex_);
        // Checked under the lock that sets it, so a connection accepted during teardown is closed,
        // not added.
        if (stopping_) {
            ::close(client);
            ::close(server);
            return;
        }
        connections_.push_back(std::make_unique<Connection>(client, server, delay_));
    }
}

DelayProxy::~DelayProxy() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    // Needs no lock, as the acceptor has been joined.
    connections_.clear();
}

}  // namespace halvora::bench
