#pragma once
// IPv4 UDP sockets and host-name lookup.
//
// A UdpSocket is non-blocking: send_to never waits and receive returns at once with a waiting
// datagram or nothing. Single-threaded use per socket. Addresses and ports are plain values in
// host byte order.
//
// lookup_ipv4 blocks its caller while the system resolver works (callers know where that is
// acceptable); a dotted-quad literal is returned without any lookup.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

struct Ipv4Address {
    uint32_t ip = 0;  // host byte order: 127.0.0.1 is 0x7f000001
    uint16_t port = 0;

    std::string to_string() const;  // "a.b.c.d:port"
    std::string ip_text() const;    // "a.b.c.d"
    bool operator==(const Ipv4Address&) const = default;
};

constexpr uint32_t IPV4_LOOPBACK = 0x7f000001u;

// Exactly four decimal parts 0..255 separated by dots; nothing else.
std::optional<uint32_t> parse_ipv4(std::string_view text);
// A literal, or the first IPv4 address the resolver gives for the name. None on failure.
std::optional<uint32_t> lookup_ipv4(const std::string& host);

struct Datagram {
    std::vector<uint8_t> data;
    Ipv4Address from;
};

class UdpSocket {
  public:
    UdpSocket() = default;
    ~UdpSocket() { close(); }
    UdpSocket(UdpSocket&& o) noexcept;
    UdpSocket& operator=(UdpSocket&& o) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds to the port on every interface (0: any free port), or only on loopback. False on
    // failure (the socket stays closed). Reopening closes the old socket first.
    bool open(uint16_t port = 0, bool loopback_only = false);
    void close();
    bool is_open() const { return fd_ >= 0; }
    uint16_t local_port() const;

    // False when closed, when the datagram does not fit one UDP packet, or when the system
    // would have to wait (the datagram is dropped, as UDP may).
    bool send_to(const Ipv4Address& to, std::span<const uint8_t> data);
    bool send_to(const Ipv4Address& to, std::string_view text) {
        return send_to(to, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                                    text.size()));
    }
    // The next waiting datagram, or none (closed, nothing waiting, or an error).
    std::optional<Datagram> receive();

  private:
    int fd_ = -1;
};

}  // namespace vel
