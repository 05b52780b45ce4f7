#pragma once
// A UDP relay on loopback between one client and a server that loses, delays and reorders
// datagrams in both directions, for tests of the session under a bad network. Runs on its own
// thread until destroyed; every datagram is held at most the delay plus the jitter.
#include <atomic>
#include <cstdint>
#include <thread>

namespace vel::test {

struct RelayFaults {
    double loss = 0.0;  // share of datagrams dropped, each direction
    int delay_ms = 0;   // added to every datagram
    int jitter_ms = 0;  // up to this much more, at random: later ones can overtake
    uint32_t seed = 1;
};

class UdpRelay {
  public:
    // Listens on a free loopback port and forwards to 127.0.0.1:server_port.
    UdpRelay(uint16_t server_port, RelayFaults faults);
    ~UdpRelay();
    uint16_t port() const { return port_; }
    // Cuts the link both ways (everything dropped) or restores it.
    void set_cut(bool cut) { cut_ = cut; }
    uint64_t dropped() const { return dropped_; }
    uint64_t forwarded() const { return forwarded_; }

  private:
    void run(uint16_t server_port, RelayFaults faults);

    uint16_t port_ = 0;
    std::atomic<bool> stop_{false}, cut_{false}, ready_{false};
    std::atomic<uint64_t> dropped_{0}, forwarded_{0};
    std::thread thread_;
};

}  // namespace vel::test
