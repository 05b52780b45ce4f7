/*
 * Exchanges real datagrams and an ENet handshake over loopback, and checks IPv4 parsing against a
 * table. Both ends live on the test thread and do not block, so arrivals are awaited by polling
 * with short sleeps and a round limit, and a lost packet becomes a failed check instead of a hang.
 * Servers bind to port 0, and the port the system chose is read back before a client aims at it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/net/enet_host.h"
#include "engine/net/udp_socket.h"

namespace vel {
namespace {

using namespace std::chrono_literals;

// Tries 500 times, 2 ms apart, so it gives up with nullopt after about a second.
std::optional<Datagram> wait_datagram(UdpSocket& s) {
    for (int i = 0; i < 500; ++i) {
        if (auto d = s.receive()) return d;
        std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
}

TEST(UdpSocket, RoundTripOnLoopback) {
    UdpSocket server, client;
    ASSERT_TRUE(server.open(0, true));
    ASSERT_TRUE(client.open());
    ASSERT_NE(server.local_port(), 0);
    EXPECT_FALSE(server.receive());  // non-blocking: nothing waiting

    ASSERT_TRUE(client.send_to({IPV4_LOOPBACK, server.local_port()}, "VMQ?"));
    auto q = wait_datagram(server);
    ASSERT_TRUE(q);
    EXPECT_EQ(std::string(q->data.begin(), q->data.end()), "VMQ?");
    EXPECT_EQ(q->from.ip, IPV4_LOOPBACK);
    EXPECT_EQ(q->from.port, client.local_port());

    ASSERT_TRUE(server.send_to(q->from, "{\"players\":3}"));
    auto r = wait_datagram(client);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data.size(), 13u);
    EXPECT_EQ(r->from.port, server.local_port());

    // An empty datagram is still a datagram: receive() must return a value holding no bytes,
    // distinct from the nullopt that means nothing is waiting.
    const std::vector<uint8_t> empty;
    EXPECT_TRUE(client.send_to({IPV4_LOOPBACK, server.local_port()}, empty));
    auto e = wait_datagram(server);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->data.empty());

    // More than the 65507 bytes that fit in one UDP datagram over IPv4.
    std::vector<uint8_t> huge(70000);
    EXPECT_FALSE(client.send_to({IPV4_LOOPBACK, server.local_port()}, huge));
    client.close();
    EXPECT_FALSE(client.is_open());
    EXPECT_FALSE(client.send_to({IPV4_LOOPBACK, server.local_port()}, "x"));
    EXPECT_FALSE(client.receive());
    // The source must report itself closed after the move, so that only one object owns the
    // descriptor.
    UdpSocket moved = std::move(server);
    EXPECT_TRUE(moved.is_open());
    EXPECT_FALSE(server.is_open());
}

TEST(Ipv4, ParsesLiteralsAndLooksUpLocalhost) {
    struct Case {
        const char* text;
        std::optional<uint32_t> ip;
    };
    const Case cases[] = {
        {"127.0.0.1", 0x7f000001u},
        {"10.1.2.3", 0x0a010203u},
        {"255.255.255.255", 0xffffffffu},
        {"0.0.0.0", 0u},
        {"256.1.1.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"", std::nullopt},
        {"1..2.3", std::nullopt},
        {"0001.2.3.4", std::nullopt},
        {"a.b.c.d", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_ipv4(c.text), c.ip) << c.text;
    EXPECT_EQ(lookup_ipv4("localhost"), IPV4_LOOPBACK);
    EXPECT_EQ(lookup_ipv4("10.1.2.3"), 0x0a010203u);
    EXPECT_FALSE(lookup_ipv4(""));
    EXPECT_EQ((Ipv4Address{0x0a010203u, 7778}).to_string(), "10.1.2.3:7778");
}

TEST(EnetHost, ClientConnectsToServerOnLoopback) {
    ENetAddress at{};
    at.host = ENET_HOST_ANY;
    enet_address_set_host_ip(&at, "127.0.0.1");
    at.port = 0;
    EnetHostPtr server = make_enet_host(&at, 4, 3);
    ASSERT_TRUE(server);
    ENetAddress bound{};
    ASSERT_EQ(enet_socket_get_address(server->socket, &bound), 0);
    EnetHostPtr client = make_enet_host(nullptr, 1, 3);
    ASSERT_TRUE(client);
    ENetAddress target = bound;
    // Keeps the port that was bound and sets only the host.
    enet_address_set_host_ip(&target, "127.0.0.1");
    ASSERT_TRUE(enet_host_connect(client.get(), &target, 3, 0));
    bool server_saw = false, client_saw = false;
    ENetEvent ev;
    // The handshake takes several packets in both directions and moves only while each host is
    // serviced, so the loop alternates between them for up to 300 rounds.
    for (int i = 0; i < 300 && !(server_saw && client_saw); ++i) {
        while (enet_host_service(server.get(), &ev, 0) > 0)
            server_saw |= ev.type == ENET_EVENT_TYPE_CONNECT;
        while (enet_host_service(client.get(), &ev, 0) > 0)
            client_saw |= ev.type == ENET_EVENT_TYPE_CONNECT;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(server_saw);
    EXPECT_TRUE(client_saw);
}

}  // namespace
}  // namespace vel
