/*
 * Opens non-blocking IPv4 datagram sockets, exchanges packets over them and turns text into
 * addresses. Ipv4Address holds host byte order, so conversion to and from network order happens
 * only where a sockaddr_in is filled or read. A negative fd_ means closed; the object owns its
 * descriptor, a move hands it over, and open() stores it only after bind has succeeded.
 */
#include "engine/net/udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vel {

namespace {

// 65535 less 20 bytes of IP header and 8 of UDP header.
constexpr size_t MAX_DATAGRAM = 65507;  // largest IPv4 UDP payload

sockaddr_in to_sockaddr(const Ipv4Address& a) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = htonl(a.ip);
    s.sin_port = htons(a.port);
    return s;
}

}  // namespace

std::string Ipv4Address::ip_text() const {
    return std::to_string((ip >> 24) & 255) + "." + std::to_string((ip >> 16) & 255) + "." +
           std::to_string((ip >> 8) & 255) + "." + std::to_string(ip & 255);
}

std::string Ipv4Address::to_string() const {
    return ip_text() + ":" + std::to_string(port);
}

std::optional<uint32_t> parse_ipv4(std::string_view text) {
    uint32_t ip = 0;
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        size_t start = pos;
        uint32_t value = 0;
        // Stopping after three digits keeps value below 1000; a fourth digit is refused below.
        // Leading zeros are allowed and read as decimal, so 010 is 10.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3)
            value = value * 10 + uint32_t(text[pos++] - '0');
        if (pos == start || value > 255) return std::nullopt;
        if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') return std::nullopt;
        ip = (ip << 8) | value;
    }
    if (pos != text.size()) return std::nullopt;
    return ip;
}

std::optional<uint32_t> lookup_ipv4(const std::string& host) {
    if (host.empty()) return std::nullopt;
    if (auto literal = parse_ipv4(host)) return literal;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing an address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return std::nullopt;
    std::optional<uint32_t> ip;
    for (addrinfo* a = result; a && !ip; a = a->ai_next)
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in))
            ip = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(result);
    return ip;
}

// The source is left at -1, so its destructor does not close the descriptor that now belongs here.
UdpSocket::UdpSocket(UdpSocket&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& o) noexcept {
    // Without this test a self-move would close the socket it is meant to keep.
    if (this != &o) {
        close();
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

bool UdpSocket::open(uint16_t port, bool loopback_only) {
    close();
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Address 0 binds to every interface.
    sockaddr_in a = to_sockaddr({loopback_only ? IPV4_LOOPBACK : 0u, port});
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void UdpSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Asks the system, which is how the port picked for open(0) becomes known.
uint16_t UdpSocket::local_port() const {
    if (fd_ < 0) return 0;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

bool UdpSocket::send_to(const Ipv4Address& to, std::span<const uint8_t> data) {
    if (fd_ < 0 || data.size() > MAX_DATAGRAM) return false;
    sockaddr_in a = to_sockaddr(to);
    ssize_t n = ::sendto(fd_, data.data(), data.size(), MSG_NOSIGNAL,
                         reinterpret_cast<sockaddr*>(&a), sizeof a);
    return n == ssize_t(data.size());
}

std::optional<Datagram> UdpSocket::receive() {
    if (fd_ < 0) return std::nullopt;
    Datagram d;
    // Sized for the largest payload, since recvfrom cuts off whatever does not fit.
    d.data.resize(MAX_DATAGRAM);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n =
        ::recvfrom(fd_, d.data.data(), d.data.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return std::nullopt;  // EAGAIN: nothing waiting; other errors: nothing usable
    // An empty datagram is valid: n is 0 and the result holds no bytes, unlike the empty optional
    // above.
    d.data.resize(size_t(n));
    d.from = {ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
    return d;
}

}  // namespace vel
