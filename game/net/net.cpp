/*
 * Runs the client's session with the game server as a state machine driven from update(). join()
 * resolves the address and starts the ENet connection, the connect event sends the hello, the
 * welcome makes the session ONLINE, and a rejection, timeout or lost connection returns it to
 * OFFLINE through leave(). Incoming packets are copied out of ENet and given to handle_message(),
 * which updates the tables before it raises the matching signal. Outgoing messages go through
 * _send(): looks are rationed by a token bucket, and player states leave at a fixed interval.
 */
#include "game/net/net.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/net/udp_socket.h"
#include "engine/os/clock.h"
#include "game/core/profile.h"
#include "game/player/player.h"

namespace vel {

namespace {

int64_t now_ms() {
    return int64_t(os::ticks_usec() / 1000);
}

// Texts from the server go into our log lines: control characters become '?', so a hostile
// name cannot forge lines or move the terminal's cursor.
std::string printable(std::string_view text) {
    std::string out(text.substr(0, 80));
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there,
    // compare below 0x20 and turn into '?'.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

}  // namespace

namespace {

NetSession& make_session() {
    // The profile store comes first so that it outlives the session that serves it.
    ProfileStore& store = Game();
    static NetSession session;
    session.serve_profile(store);
    return session;
}

}  // namespace

// The static reference makes make_session() run once, on the first call, so the profile hooks are
// in place before a caller gets the session.
NetSession& Net() {
    static NetSession& session = make_session();
    return session;
}

NetSession::~NetSession() {
    // Only the disconnect and the unhooking: the account record stays for whoever reads it.
    _close(false);
    // Both hooks capture this, so they must not stay in the store after the session is gone.
    if (served_) {
        served_->net_is_online = nullptr;
        served_->net_action = nullptr;
    }
}

void NetSession::serve_profile(ProfileStore& store) {
    // Moving to another store unhooks the old one first; serving the same store again just sets
    // its hooks anew.
    if (served_ && served_ != &store) {
        served_->net_is_online = nullptr;
        served_->net_action = nullptr;
    }
    served_ = &store;
    store.net_is_online = [this] { return is_online(); };
    store.net_action = [this](const Json& request) { action(request); };
}

void NetSession::join(const std::string& address, uint16_t port, const std::string& name) {
    // Starting from a closed session means that each early return below leaves the state OFFLINE:
    // CONNECTING is set only once ENet has accepted the request.
    leave();
    my_name = name;
    server_addr = address;
    server_port = port;
    std::optional<uint32_t> ip = lookup_ipv4(address);
    if (!ip) {
        _fail(fmt::format("Endereco do servidor nao encontrado ({}).", address));
        return;
    }
    // A null address makes a client-only host, here with room for a single peer.
    host_ = make_enet_host(nullptr, 1, proto::CHANNELS);
    if (!host_) {
        _fail("Nao foi possivel abrir a conexao de rede.");
        return;
    }
    ENetAddress to{};
    // ENet keeps the host in network byte order, hence the conversion; the port stays in host
    // order.
    to.host = ENET_HOST_TO_NET_32(*ip);
    to.port = port;
    // This only begins the connection. Its outcome arrives as an event in update(), or the
    // deadline passes.
    peer_ = enet_host_connect(host_.get(), &to, proto::CHANNELS, 0);
    if (!peer_) {
        host_.reset();
        _fail("Nao foi possivel conectar.");
        return;
    }
    state = State::CONNECTING;
    // The leave() above may have set this flag; left set, it would make _lose() swallow the
    // failure of the new connection.
    leave_asked_ = false;
    send_accum_ = 0.0;
    // One deadline covers both connecting and the wait for the welcome; the connect event does not
    // extend it.
    deadline_ms_ = now_ms() + JOIN_TIMEOUT_MS;
    log_line("[net]", fmt::format("connecting to {}:{} as {}", address, port, name));
}

void NetSession::_fail(const std::string& reason) {
    // Only the log line is made printable; listeners get the reason unchanged.
    log_line("[net]", "join failed: " + printable(reason));
    join_failed.emit(reason);
}

void NetSession::leave() {
    _close(true);
}

void NetSession::_close(bool forget_account) {
    // The disconnect is queued and then flushed, because the host is destroyed just below and
    // would take an unsent packet with it.
    if (peer_ && host_ && state != State::OFFLINE) {
        leave_asked_ = true;
        enet_peer_disconnect(peer_, 0);
        enet_host_flush(host_.get());
    }
    host_.reset();
    // The peer is part of the host's memory, so the pointer is dead once the host is reset.
    peer_ = nullptr;
    state = State::OFFLINE;
    names.clear();
    looks.clear();
    others.clear();
    my_id = 0;
    _reset_look_rate();
    if (forget_account) Game().account = Json::object();
}

void NetSession::_send(uint8_t channel, const proto::Packet& bytes, bool reliable) {
    if (!peer_) return;
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return;
    // A successful send hands the packet to ENet, which frees it later. After a failed one it is
    // still ours to destroy, and its bytes are not counted.
    if (enet_peer_send(peer_, channel, packet) != 0) {
        enet_packet_destroy(packet);
        return;
    }
    bytes_sent_ += bytes.size();
}

namespace {
// The client paces itself slightly below the server's rate, so that network jitter cannot
// bring two looks to the server closer together than it takes them.
constexpr double CLIENT_LOOK_RATE = proto::LOOK_RATE * 0.95;
}  // namespace

void NetSession::_reset_look_rate() {
    pending_look_.reset();
    look_tokens_ = proto::LOOK_BURST;
    // Moving the mark to the present keeps time that passed before the reset from being credited
    // on top of the full bucket.
    look_last_ = look_clock_;
}

bool NetSession::_take_look_token() {
    // Token bucket: elapsed update() time earns tokens up to LOOK_BURST, and a look costs one.
    // With 0.7 in the bucket the answer is false, but the 0.7 stays and keeps growing.
    look_tokens_ =
        std::min(proto::LOOK_BURST, look_tokens_ + (look_clock_ - look_last_) * CLIENT_LOOK_RATE);
    look_last_ = look_clock_;
    if (look_tokens_ < 1.0) return false;
    look_tokens_ -= 1.0;
    return true;
}

void NetSession::send_look(const Json& look) {
    if (!is_online()) return;
    // A waiting look is tested first, so a newer one replaces it instead of overtaking it, and no
    // token is spent on the way.
    if (pending_look_ || !_take_look_token()) {
        pending_look_ = look;
        return;
    }
    _send(proto::CH_RELIABLE, proto::make_look(look), true);
    ++looks_sent_;
}

void NetSession::action(const Json& request) {
    if (!is_online()) {
        notice.emit(proto::NOTICE_ERROR, "Sem conexao com o servidor.");
        return;
    }
    _send(proto::CH_RELIABLE, proto::make_action(request), true);
}

void NetSession::send_chat(std::string_view text) {
    if (!is_online()) return;
    _send(proto::CH_CHAT, proto::make_chat(text), true);
}

void NetSession::_lose(const std::string& reason) {
    // Both values are read before leave(), which resets the state and may set the flag itself.
    const State was = state;
    const bool asked = leave_asked_;
    leave();
    if (asked) return;
    if (was == State::ONLINE) {
        log_line("[net]", "disconnected: " + printable(reason));
        // Raised after the session is closed, so a listener may call join() from here; update()
        // returns straight after _lose().
        disconnected.emit(reason);
    } else {
        _fail("Nao foi possivel conectar ao servidor.");
    }
}

void NetSession::update(double dt) {
    if (!host_) return;
    // The look clock runs only while a host exists, and a negative dt cannot turn it back.
    look_clock_ += std::max(0.0, dt);
    // The cap keeps a flood of packets from holding up the frame; what remains is taken on the
    // next update. The host is tested again because handling an event can close it.
    for (int i = 0; i < EVENTS_PER_FRAME && host_; ++i) {
        ENetEvent ev{};
        const int r = enet_host_service(host_.get(), &ev, 0);
        if (r < 0) {
            _lose("Erro de rede.");
            return;
        }
        if (r == 0) break;
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                // Must be HELLO before the answer arrives, since handle_message() ignores a
                // welcome in any other state.
                state = State::HELLO;
                proto::Hello h;
                h.name = my_name;
                h.token = device_token ? device_token() : Game().device_token();
                _send(proto::CH_RELIABLE, proto::make_hello(h), true);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT:
                _lose("Conexao com o servidor perdida.");
                return;
            case ENET_EVENT_TYPE_RECEIVE: {
                // The bytes are copied and the ENet packet freed before handling, because a
                // rejection destroys the host in the middle of handle_message().
                proto::Packet bytes(ev.packet->data, ev.packet->data + ev.packet->dataLength);
                enet_packet_destroy(ev.packet);
                handle_message(bytes);
                if (!host_) return;  // the message closed the session (a rejection)
                break;
            }
            default:
                break;
        }
    }
    if (state == State::CONNECTING || state == State::HELLO) {
        if (now_ms() > deadline_ms_) {
            // Kept because leave() sets OFFLINE, and the message depends on which step ran out of
            // time.
            const State was = state;
            leave();
            _fail(was == State::CONNECTING ? "O servidor nao respondeu."
                                           : "O servidor nao aceitou a conexao.");
        }
        return;
    }
    if (state == State::ONLINE && pending_look_ && _take_look_token()) {
        Json look = std::move(*pending_look_);
        // Moving the value out leaves the optional engaged, so without the reset look_waiting()
        // would stay true and an emptied look would be sent next.
        pending_look_.reset();
        _send(proto::CH_RELIABLE, proto::make_look(look), true);
        ++looks_sent_;
    }
    if (state == State::ONLINE && local_player_) {
        send_accum_ += dt;
        if (send_accum_ >= SEND_INTERVAL) {
            // The remainder carries over to keep the average rate, but missed sends are not made
            // up: with a 0.1 s interval, 0.25 s accumulated sends one state and keeps 0.05.
            send_accum_ = std::fmod(send_accum_, SEND_INTERVAL);
            // Unreliable on purpose: a lost state is soon replaced by the next, and resending it
            // would only deliver an old position.
            _send(proto::CH_STATE, proto::make_state(state_of(*local_player_)), false);
        }
    }
}

proto::PlayerState NetSession::state_of(const Player& p) {
    proto::PlayerState s;
    const glm::vec3 pos = p.global_position();
    s.x = pos.x;
    s.y = pos.y;
    s.z = pos.z;
    // The body model's heading; the player's own when it has none (local +z turned about y).
    const Transform3D& t = p.transform();
    s.yaw = proto::yaw_to_u16(p.visual ? p._model_yaw() : std::atan2(t.basis[2].x, t.basis[2].z));
    const int64_t weapon = p.weapon();
    // The message has one byte for the weapon: -1 becomes 0 and 300 becomes 255.
    s.weapon = uint8_t(std::clamp<int64_t>(weapon, 0, 255));
    const glm::vec3 v = p.body().velocity;
    // Vertical speed is left out, so going up or down does not count as running.
    const float ground_speed = std::sqrt(v.x * v.x + v.z * v.z);
    // The first match wins, so the order is a priority: a player who aims in mid-air is sent as
    // aiming, not as airborne. The speed limits are exclusive: exactly 5.5 m/s still walks.
    if (p.driving())
        s.anim = proto::ANIM_DRIVE;
    else if (p.swimming)
        s.anim = proto::ANIM_SWIM;
    else if (p.aiming)
        s.anim = proto::ANIM_AIM;
    else if (!p.is_on_floor())
        s.anim = proto::ANIM_AIR;
    else if (ground_speed > RUN_SPEED)
        s.anim = proto::ANIM_RUN;
    else if (ground_speed > WALK_SPEED)
        s.anim = proto::ANIM_WALK;
    else
        s.anim = proto::ANIM_IDLE;
    return s;
}

void NetSession::_dropped(std::string_view what) {
    ++messages_dropped_;
    log_line("[net]", fmt::format("dropped a malformed {} message", what));
}

void NetSession::handle_message(proto::Bytes p) {
    // Counted before parsing, so malformed and unknown messages are included.
    bytes_received_ += p.size();
    switch (proto::message_type(p)) {
        case proto::S_WELCOME: {
            auto w = proto::read_welcome(p);
            if (!w) return _dropped("welcome");
            if (state != State::HELLO) return;  // only the answer to our hello counts
            my_id = w->id;
            server_name = w->server_name;
            max_players = w->max_players;
            // A time that is not finite becomes -1.0, the same value the field has before any
            // welcome.
            server_time_of_day = std::isfinite(w->time_of_day) ? w->time_of_day : -1.0;
            // Set before joined is raised, so that listeners can already send from their handlers.
            state = State::ONLINE;
            names[my_id] = my_name;
            log_line("[net]", fmt::format("joined {} as {} (id {})", printable(server_name),
                                          my_name, my_id));
            joined.emit();
            return;
        }
        case proto::S_REJECT: {
            auto reason = proto::read_reject(p);
            if (!reason) return _dropped("reject");
            leave();
            _fail(*reason);
            return;
        }
        case proto::S_JOIN: {
            auto list = proto::read_join(p);
            if (!list) return _dropped("join");
            for (auto& [id, name] : *list) {
                names[id] = name;
                // Our own entry updates the name table but is not announced as another player.
                if (id != my_id) player_joined.emit(id, name);
            }
            return;
        }
        case proto::S_LEAVE: {
            auto id = proto::read_leave(p);
            if (!id) return _dropped("leave");
            names.erase(*id);
            looks.erase(*id);
            others.erase(*id);
            player_left.emit(*id);
            return;
        }
        case proto::S_SNAP: {
            auto snap = proto::read_snap(p);
            if (!snap) return _dropped("snapshot");
            online_count = snap->online;
            // The table is rebuilt from scratch, so a player who is absent from this snapshot
            // disappears from others, while the name and look stay until a leave message.
            std::map<uint16_t, Other> next;
            for (const proto::SnapEntry& e : snap->entries) {
                // Our own entry would put a second copy of us in the world.
                if (e.id == my_id) continue;
                // A NaN or infinite position must not reach the scene; the entry is skipped and
                // the rest of the snapshot still counts.
                if (!std::isfinite(e.state.x) || !std::isfinite(e.state.y) ||
                    !std::isfinite(e.state.z))
                    continue;
                Other o;
                o.position = {e.state.x, e.state.y, e.state.z};
                o.yaw = float(proto::yaw_from_u16(e.state.yaw));
                o.anim = e.state.anim;
                o.weapon = e.state.weapon;
                next[e.id] = o;
            }
            others = std::move(next);
            ++snapshot_serial;
            return;
        }
        case proto::S_LOOK: {
            auto m = proto::read_server_look(p);
            if (!m) return _dropped("look");
            looks[m->id] = m->look;
            look_changed.emit(m->id);
            // my_id is 0 outside a session, so a look for id 0 must not be taken for ours then.
            if (m->id == my_id && my_id != 0) Game().server_look(m->look);
            return;
        }
        case proto::S_ACCOUNT: {
            auto record = proto::read_account(p);
            if (!record) return _dropped("account");
            // "fx" accompanies this one update: it goes to the listeners and is taken out of the
            // record before that is stored. Anything but an object is passed on as an empty one.
            Json fx = Json::object();
            if (auto it = record->find("fx"); it != record->end()) {
                if (it->is_object()) fx = *it;
                record->erase(it);
            }
            // Must be read before the new record replaces the old one.
            const bool was_empty = Game().account.empty();
            Game().account = std::move(*record);
            account_changed.emit(fx);
            // On the first record after an empty account, a player who has a character but no look
            // from the server uploads the local one. The test runs after the signal, so it sees
            // changes that listeners made.
            if (was_empty && Game().has_character() && !looks.count(my_id)) send_look(Game().look);
            return;
        }
        case proto::S_NOTICE: {
            auto n = proto::read_notice(p);
            if (!n) return _dropped("notice");
            notice.emit(n->kind, n->text);
            return;
        }
        case proto::S_CHAT: {
            auto c = proto::read_server_chat(p);
            if (!c) return _dropped("chat");
            chat_received.emit(c->id, c->kind, c->name, c->text);
            return;
        }
        default:
            return;  // empty packets and unknown types are ignored
    }
}

}  // namespace vel
