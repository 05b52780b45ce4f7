/*
 * Keeps one ENet connection to a server and turns its messages into plain fields that the caller
 * reads. start() opens the connection, and poll() then moves everything: it takes events off the
 * host, tracks the connection state and passes each received packet to handle(), which decodes it
 * by its first byte. The send functions build a packet and go through send_raw(). Nothing arrives
 * unless poll() or wait_for() is called, and a hello has to wait until connected() is true.
 */
#include "tools/bot/bot_client.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>

namespace vel {

using namespace proto;

BotClient::BotClient() = default;
BotClient::~BotClient() = default;

bool BotClient::start(const std::string& address, uint16_t port, const std::string& from) {
    ENetAddress addr{}, local{};
    if (!enet_ready() || enet_address_set_host_ip(&addr, address.c_str()) != 0) return false;
    addr.port = port;
    if (!from.empty() && enet_address_set_host_ip(&local, from.c_str()) != 0) return false;
    host_ = make_enet_host(from.empty() ? nullptr : &local, 1, CHANNELS);
    if (!host_) return false;
    // This only begins the handshake; connected_ turns true when a later poll() sees the connect
    // event.
    peer_ = enet_host_connect(host_.get(), &addr, CHANNELS, 0);
    return peer_ != nullptr;
}

uint64_t BotClient::wire_bytes_in() const {
    return host_ ? host_->totalReceivedData : 0;
}

void BotClient::poll(int timeout_ms) {
    if (!host_) return;
    ENetEvent ev;
    int r = enet_host_service(host_.get(), &ev, enet_uint32(timeout_ms));
    // The timeout applies to the first event only. The rest are taken from those already queued,
    // without waiting on the network again.
    while (r > 0) {
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT:
                connected_ = true;
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                connected_ = false;
                dropped = true;
                // ENet has reset the peer by now, so the pointer is cleared and later sends become
                // no-ops.
                peer_ = nullptr;
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                handle({ev.packet->data, ev.packet->dataLength});
                enet_packet_destroy(ev.packet);
                break;
            default:
                break;
        }
        if (!host_) return;
        r = enet_host_check_events(host_.get(), &ev);
    }
}

bool BotClient::wait_for(const std::function<bool()>& cond, double timeout_s) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    // The condition is tested before the first poll, so one that already holds returns at once
    // without servicing the network.
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        poll(5);
    }
    return true;
}

void BotClient::handle(Bytes data) {
    if (data.empty()) return;
    bytes_in += data.size();
    uint8_t type = data[0];
    // Recorded before decoding, so unknown types and messages that fail to decode appear here too.
    order.push_back(type);
    switch (type) {
        case S_WELCOME:
            welcome = read_welcome(data);
            // The bot's own id gets an empty name only if no join message has named it yet.
            if (welcome && !names.count(welcome->id)) names[welcome->id] = "";
            break;
        case S_REJECT:
            // An unreadable reason still counts as a rejection, with empty text.
            rejected = read_reject(data).value_or("");
            break;
        case S_JOIN:
            if (auto j = read_join(data))
                for (auto& [id, name] : *j)
                    names[id] = name;
            break;
        case S_LEAVE:
            if (auto id = read_leave(data)) {
                names.erase(*id);
                looks.erase(*id);
                left.push_back(*id);
            }
            break;
        case S_SNAP:
            if (auto s = read_snap(data)) {
                snap = std::move(*s);
                ++snaps;
                if (on_snap) on_snap(snap);
            }
            break;
        case S_CHAT:
            if (auto c = read_server_chat(data)) chats.push_back(std::move(*c));
            break;
        case S_LOOK:
            if (auto l = read_server_look(data)) looks[l->id] = std::move(l->look);
            break;
        case S_ACCOUNT:
            if (auto a = read_account(data)) {
                // The effects are moved out before the key is erased. A record without them resets
                // fx to an empty object, so old effects do not linger.
                fx = a->contains("fx") ? (*a)["fx"] : Json::object();
                a->erase("fx");
                account = std::move(*a);
                ++accounts;
            }
            break;
        case S_NOTICE:
            if (auto n = read_notice(data)) notices.push_back(std::move(*n));
            break;
        default:
            break;
    }
}

void BotClient::send_raw(uint8_t channel, bool reliable, const Packet& p) {
    if (!peer_) return;
    ENetPacket* pk =
        enet_packet_create(p.data(), p.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // A successful send hands the packet to ENet. After a failed one, for instance before the
    // connection is up, it is still ours to free unless something references it.
    if (enet_peer_send(peer_, channel, pk) < 0 && pk->referenceCount == 0) enet_packet_destroy(pk);
}

void BotClient::send_hello(const std::string& name, const std::string& token, uint16_t version) {
    send_raw(CH_RELIABLE, true, make_hello({version, name, token}));
}
void BotClient::send_state(const PlayerState& s) {
    send_raw(CH_STATE, false, make_state(s));
}
void BotClient::send_chat(const std::string& text) {
    send_raw(CH_CHAT, true, make_chat(text));
}
void BotClient::send_look(const Json& look) {
    send_raw(CH_RELIABLE, true, make_look(look));
}
void BotClient::send_action(const Json& r) {
    send_raw(CH_RELIABLE, true, make_action(r));
}

void BotClient::leave() {
    if (peer_ && connected_) {
        // The flush puts the disconnect on the wire now, since the caller may never poll again.
        enet_peer_disconnect(peer_, 0);
        enet_host_flush(host_.get());
    }
    connected_ = false;
}

// Tests by binding and closing again, so the port is not reserved for the caller.
static bool udp_free(uint16_t port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) close(fd);
    return ok;
}

uint16_t free_port_pair() {
    std::mt19937 rng(std::random_device{}());
    for (int i = 0; i < 200; ++i) {
        // Clearing the low bit makes p even: 20007 becomes 20006, paired with 20007. The highest
        // pair is 49998 and 49999. After 200 failed tries the result is 0.
        uint16_t p = uint16_t(20000 + rng() % 30000) & ~uint16_t(1);
        if (udp_free(p) && udp_free(uint16_t(p + 1))) return p;
    }
    return 0;
}

}  // namespace vel
