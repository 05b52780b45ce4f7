/*
 * Forwards datagrams between two loopback sockets on one worker thread. Each arrival is either
 * dropped or queued with a due time, and the loop sends whatever has come due. The owning thread
 * talks to the worker only through atomics, apart from the port, which is fixed before the
 * constructor returns.
 */
#include "tests/game/net/udp_relay.h"

#include <chrono>
#include <optional>
#include <queue>
#include <random>
#include <vector>

#include "engine/net/udp_socket.h"

namespace vel::test {

namespace {

using Clock = std::chrono::steady_clock;

struct Held {
    Clock::time_point due;
    bool to_server;
    std::vector<uint8_t> data;
    // With std::greater this turns the priority queue around, so the earliest due time is on top.
    bool operator>(const Held& o) const { return due > o.due; }
};

}  // namespace

UdpRelay::UdpRelay(uint16_t server_port, RelayFaults faults) {
    thread_ = std::thread([this, server_port, faults] { run(server_port, faults); });
    // Waiting here makes port() valid as soon as the constructor returns; port_ is a plain
    // integer, written before ready_ is set.
    while (!ready_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

UdpRelay::~UdpRelay() {
    // The worker uses this object's members, so it has to finish before they are destroyed.
    // Datagrams still held are discarded.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void UdpRelay::run(uint16_t server_port, RelayFaults f) {
    UdpSocket front, back;  // front faces the client, back the server
    front.open(0, true);
    back.open(0, true);
    port_ = front.local_port();
    ready_ = true;
    const Ipv4Address server{IPV4_LOOPBACK, server_port};
    std::optional<Ipv4Address> client;
    std::mt19937 rng(f.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::priority_queue<Held, std::vector<Held>, std::greater<>> held;
    auto take = [&](std::vector<uint8_t> data, bool to_server) {
        // The draw lies in [0, 1), so a loss of 0 drops nothing and a loss of 1 drops everything.
        if (cut_ || unit(rng) < f.loss) {
            ++dropped_;
            return;
        }
        // With a delay of 40 and a jitter of 20 the hold is 40 to 59 ms, so a datagram arriving 5
        // ms after another can be due first.
        const int extra = f.jitter_ms > 0 ? int(unit(rng) * f.jitter_ms) : 0;
        held.push({Clock::now() + std::chrono::milliseconds(f.delay_ms + extra), to_server,
                   std::move(data)});
    };
    while (!stop_) {
        bool busy = false;
        while (auto d = front.receive()) {
            // Replies go to the latest sender, so a client that returns from a new port is still
            // reached.
            client = d->from;
            take(std::move(d->data), true);
            busy = true;
        }
        while (auto d = back.receive()) {
            take(std::move(d->data), false);
            busy = true;
        }
        while (!held.empty() && held.top().due <= Clock::now()) {
            const Held& h = held.top();
            if (h.to_server)
                back.send_to(server, h.data);
            else if (client)
                front.send_to(*client, h.data);
            ++forwarded_;
            // Ends the life of what h refers to, so it must come after the send.
            held.pop();
            busy = true;
        }
        if (!busy) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

}  // namespace vel::test
