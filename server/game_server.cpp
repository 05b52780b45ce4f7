#include "server/game_server.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <enet/protocol.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "engine/core/log.h"
#include "server/backup.h"
#include "server/store_postgres.h"

namespace vel::server {

using namespace proto;

double mono_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

namespace {

// ENet's range coder, for what the clients send. Outgoing datagrams may be left raw, and are
// unless the settings ask otherwise: a client reads raw datagrams as they are, and on a full
// server coding costs more CPU than any other part of the work for a few bytes a player.
struct Compressor {
    void* coder;
    bool snapshots, replies;  // range-code datagrams carrying a snapshot / the others
};

bool holds_snapshot(const ENetBuffer* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const auto* d = static_cast<const uint8_t*>(b[i].data);
        size_t len = b[i].dataLength;
        if (len < SNAP_HEADER || d[0] != S_SNAP || (len - SNAP_HEADER) % SNAP_ENTRY != 0) continue;
        if (size_t(d[3] | (d[4] << 8)) == (len - SNAP_HEADER) / SNAP_ENTRY) return true;
    }
    return false;
}

size_t ENET_CALLBACK compress(void* ctx, const ENetBuffer* in, size_t n, size_t in_limit,
                              enet_uint8* out, size_t out_limit) {
    auto* c = static_cast<Compressor*>(ctx);
    constexpr size_t WORTH_CODING = 192;    // acknowledgements alone gain nothing
    if (in_limit < WORTH_CODING) return 0;  // 0 = send it raw
    if (!c->snapshots && !c->replies) return 0;
    if (!(holds_snapshot(in, n) ? c->snapshots : c->replies)) return 0;
    return enet_range_coder_compress(c->coder, in, n, in_limit, out, out_limit);
}

size_t ENET_CALLBACK decompress(void* ctx, const enet_uint8* in, size_t in_limit, enet_uint8* out,
                                size_t out_limit) {
    return enet_range_coder_decompress(static_cast<Compressor*>(ctx)->coder, in, in_limit, out,
                                       out_limit);
}

void ENET_CALLBACK destroy(void* ctx) {
    auto* c = static_cast<Compressor*>(ctx);
    enet_range_coder_destroy(c->coder);
    delete c;
}

// The server whose host is being serviced on this thread: ENet's intercept hook has no context.
thread_local GameServer* servicing = nullptr;

// Sees every datagram before ENet does. Those addressed to no peer ask for a connection, for
// which ENet would give out a slot at once.
int ENET_CALLBACK intercept(ENetHost* host, ENetEvent*) {
    if (!servicing || host->receivedDataLength < 2) return 0;
    const auto* d = static_cast<const uint8_t*>(host->receivedData);
    unsigned peer_id = unsigned(d[0] << 8 | d[1]) & ~unsigned(ENET_PROTOCOL_HEADER_FLAG_MASK |
                                                              ENET_PROTOCOL_HEADER_SESSION_MASK);
    if (peer_id == ENET_PROTOCOL_MAXIMUM_PEER_ID) servicing->admit_handshake(host->receivedAddress);
    return 0;  // ENet goes on with it
}

}  // namespace

std::string program_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::string economy_file(const ServerConfig& cfg, const std::string& dir) {
    std::error_code ec;
    if (cfg.economy_given || std::filesystem::exists(cfg.economy_path, ec) || dir.empty())
        return cfg.economy_path;
    auto packaged = std::filesystem::path(dir) / "res" / "config" / "economy.json";
    return std::filesystem::exists(packaged, ec) ? packaged.string() : cfg.economy_path;
}

// Takes the data folder's lock file; -1 with error set when another server holds it.
static int lock_data_folder(const std::string& dir, std::string* error) {
    std::string path = (std::filesystem::path(dir) / "velmora.lock").string();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *error = "another velmora-server is using the data folder " + dir;
        close(fd);
        return -1;
    }
    return fd;
}

std::unique_ptr<Store> open_store(const ServerConfig& cfg, std::string* error) {
    StoreOptions opt;
    opt.full_sync = cfg.full_sync;
    opt.lease_seconds = cfg.lease_seconds;
    opt.server_id = cfg.server_id;
    if (opt.server_id.empty()) {
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        opt.server_id = fmt::format("{}:{}", host, cfg.port);
    }
    std::error_code ec;
    if (!Store::is_url(cfg.db_path)) {
        std::filesystem::path db(cfg.db_path);
        if (db.has_parent_path()) std::filesystem::create_directories(db.parent_path(), ec);
    }
    std::string why;
    auto store = Store::open(cfg.db_path, opt, &why);
    // A URL may carry a password: only its redacted form reaches the log.
    if (!store && error) *error = "database " + redact_url(cfg.db_path) + ": " + why;
    return store;
}

std::unique_ptr<GameServer> GameServer::create(ServerConfig cfg, std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<GameServer> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    std::unique_ptr<GameServer> s(new GameServer());
    std::error_code ec;
    std::filesystem::create_directories(cfg.data_dir, ec);
    if (ec) return fail("cannot create the data folder " + cfg.data_dir + ": " + ec.message());
    std::string why;
    s->lock_fd_ = lock_data_folder(cfg.data_dir, &why);
    if (s->lock_fd_ < 0) return fail(why);
    std::string eco_path = economy_file(cfg, program_dir());
    std::string eco_error;
    auto eco = Economy::load(eco_path, &eco_error);
    if (!eco) return fail("economy file: " + eco_error);
    std::string db_error;
    auto store = open_store(cfg, &db_error);
    if (!store) return fail(db_error);

    s->cfg_ = cfg;
    ENetAddress addr{};
    if (enet_address_set_host_ip(&addr, cfg.bind.c_str()) != 0)
        return fail("bad bind address " + cfg.bind);
    addr.port = uint16_t(cfg.port);
    // Spare slots beyond the players for connections that are joining, so that a full server
    // can still tell newcomers why; how many of them are taken is bounded at each stage.
    s->host_ = make_enet_host(&addr, size_t(peer_shares(cfg).slots), CHANNELS);
    if (!s->host_) return fail(fmt::format("cannot listen on UDP port {}", cfg.port));
    s->handshake_since_.assign(s->host_->peerCount, 0.0);
    // Thousands of clients' states arrive while a tick runs; ENet's 256 KB would overflow.
    // (The system may cap this, see net.core.rmem_max.)
    enet_socket_set_option(s->host_->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
    enet_socket_set_option(s->host_->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
    s->host_->intercept = intercept;
    // ENet would otherwise reassemble packets of up to 32 MB per peer; nothing we read or send is
    // near that (a message holds at most one 64 KB text).
    s->host_->maximumPacketSize = 128 * 1024;
    s->host_->maximumWaitingData = 1024 * 1024;
    void* coder = enet_range_coder_create();
    if (!coder) return fail("cannot enable range-coder compression");
    ENetCompressor comp{new Compressor{coder, cfg.compress_snapshots, cfg.compress_replies},
                        compress, decompress, destroy};
    enet_host_compress(s->host_.get(), &comp);

    s->query_fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in qa{};
    qa.sin_family = AF_INET;
    qa.sin_port = htons(uint16_t(cfg.port + QUERY_OFFSET));
    inet_pton(AF_INET, cfg.bind.c_str(), &qa.sin_addr);
    // Room for a flood's queries while a tick runs, so that a launcher's is not lost with them.
    int query_buffer = 1 << 20;
    if (s->query_fd_ >= 0)
        setsockopt(s->query_fd_, SOL_SOCKET, SO_RCVBUF, &query_buffer, sizeof query_buffer);
    if (s->query_fd_ < 0 || bind(s->query_fd_, reinterpret_cast<sockaddr*>(&qa), sizeof qa) != 0)
        return fail(
            fmt::format("cannot listen for queries on UDP port {}", cfg.port + QUERY_OFFSET));
    // Half of the replies for addresses not heard from in the last second (a launcher asks
    // every few seconds), so that senders asking nonstop cannot use up what launchers wait for.
    double half = cfg.queries_per_second / 2.0;
    s->query_fresh_ = TokenBucket(half, half / 5);
    s->query_again_ = TokenBucket(half, half / 5);
    s->core_ = std::make_unique<ServerCore>(cfg, std::move(*eco), std::move(store), *s);
    if (std::string err = s->open_operator_endpoints(); !err.empty()) return fail(err);
    return s;
}

GameServer::~GameServer() {
    for (const Held& h : held_)
        if (h.packet->referenceCount == 0) enet_packet_destroy(h.packet);
    admin_.reset();
    metrics_.reset();
    backups_.reset();
    core_.reset();
    host_.reset();
    if (query_fd_ >= 0) close(query_fd_);
    if (lock_fd_ >= 0) close(lock_fd_);
}

void GameServer::send(PeerId peer, uint8_t channel, bool reliable, const Packet& p) {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    ENetPacket* pk =
        enet_packet_create(p.data(), p.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!pk) return;
    if (channel == CH_CHAT) return hold(pk, {&peer, 1});
    if (enet_peer_send(it->second, channel, pk) < 0 && pk->referenceCount == 0)
        enet_packet_destroy(pk);
}

void GameServer::send_many(std::span<const PeerId> peers, uint8_t channel, bool reliable,
                           const Packet& p) {
    if (peers.empty()) return;
    // ENet packets are reference-counted: one copy of the message serves every receiver.
    ENetPacket* pk =
        enet_packet_create(p.data(), p.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!pk) return;
    if (channel == CH_CHAT) return hold(pk, peers);
    for (PeerId peer : peers)
        if (auto it = peers_.find(peer); it != peers_.end())
            enet_peer_send(it->second, channel, pk);
    if (pk->referenceCount == 0) enet_packet_destroy(pk);
}

void GameServer::hold(ENetPacket* pk, std::span<const PeerId> peers) {
    held_.push_back({pk, held_to_.size(), peers.size()});
    held_to_.insert(held_to_.end(), peers.begin(), peers.end());
}

void GameServer::send_held() {
    for (const Held& h : held_) {
        for (size_t i = h.first; i < h.first + h.count; ++i)
            if (auto it = peers_.find(held_to_[i]); it != peers_.end())
                enet_peer_send(it->second, CH_CHAT, h.packet);
        if (h.packet->referenceCount == 0) enet_packet_destroy(h.packet);
    }
    held_.clear();
    held_to_.clear();
}

void GameServer::admit_handshake(const ENetAddress& from) {
    // Before ENet gives the new connection a slot: a few handshakes under way per address and
    // a share of the table for all of them, the oldest reset to make room. A real client
    // finishes its handshake within a round trip; only a flood keeps many open.
    double now = mono_seconds();
    // Many players behind one address may connect at once while the server is busy: a
    // handshake is taken for a flood's only once it has waited a moment.
    constexpr double STUCK_AFTER = 0.5;
    const int per_address = cfg_.half_open_per_address;
    const int total_max = peer_shares(cfg_).half_open;
    struct Address {
        uint32_t host;
        int count = 0;
        ENetPeer* oldest = nullptr;
    };
    std::vector<Address> seen;
    int total = 0;
    for (size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer* peer = &host_->peers[i];
        double& since = handshake_since_[i];
        if (peer->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) {
            since = 0;
            continue;
        }
        if (since < 0) continue;  // to be closed already
        if (since == 0) since = now;
        ++total;
        auto a = std::find_if(seen.begin(), seen.end(),
                              [&](const Address& x) { return x.host == peer->address.host; });
        if (a == seen.end()) a = seen.insert(seen.end(), Address{peer->address.host});
        ++a->count;
        if (!a->oldest || since < handshake_since(a->oldest)) a->oldest = peer;
    }
    // Closed once ENet is done with the datagram at hand (the table has room for it anyway),
    // with a word to the other end so that a real client may try again at once.
    auto reset = [&](Address& a) {
        handshake_since(a.oldest) = -1;
        closing_.push_back(a.oldest);
        --a.count;
        --total;
    };
    auto mine = std::find_if(seen.begin(), seen.end(),
                             [&](const Address& x) { return x.host == from.host; });
    if (mine != seen.end() && mine->count >= per_address &&
        now - handshake_since(mine->oldest) >= STUCK_AFTER)
        reset(*mine);
    if (total >= total_max && !seen.empty()) {
        // From the address holding the most, so that lone clients elsewhere keep theirs. Until
        // one has waited a moment the table's spare room takes the rush (ENet ignores requests
        // while it is full, and clients repeat them).
        auto most =
            std::max_element(seen.begin(), seen.end(),
                             [](const Address& x, const Address& y) { return x.count < y.count; });
        if (most->count > 0 && now - handshake_since(most->oldest) >= STUCK_AFTER) reset(*most);
    }
}

void GameServer::close_handshakes() {
    for (ENetPeer* peer : closing_) {
        handshake_since(peer) = 0;
        if (peer->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) continue;
        enet_peer_disconnect_now(peer, 0);
        ++handshakes_closed_;
    }
    closing_.clear();
}

void GameServer::expire_handshakes(double now) {
    // ENet would wait for an unanswered handshake for half a minute.
    for (size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer* peer = &host_->peers[i];
        double& since = handshake_since_[i];
        if (peer->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) {
            since = 0;
        } else if (since == 0) {
            since = now;
        } else if (since > 0 && now - since > cfg_.half_open_timeout) {
            since = -1;
            closing_.push_back(peer);
        }
    }
    close_handshakes();
}

void GameServer::disconnect(PeerId peer) {
    auto it = peers_.find(peer);
    if (it != peers_.end()) enet_peer_disconnect_later(it->second, 0);
}

void GameServer::drop(PeerId peer) {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    it->second->data = nullptr;
    enet_peer_disconnect_now(it->second, 0);
    peers_.erase(it);
}

void GameServer::drop_backed_up_peers() {
    // A client that stops reading would otherwise make its queue grow without end.
    constexpr size_t QUEUE_MAX = 4096;  // commands waiting to go out to one peer
    std::vector<PeerId> slow;
    for (auto& [id, peer] : peers_)
        if (enet_list_size(&peer->outgoingCommands) > QUEUE_MAX) slow.push_back(id);
    for (PeerId id : slow) {
        logf("[server]", "connection {} is not reading; closed", id);
        core_->on_disconnect(id, mono_seconds());
        drop(id);
    }
}

void GameServer::answer_queries() {
    uint8_t buf[64];
    for (int i = 0; i < 256; ++i) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n =
            recvfrom(query_fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return;
        if (n != ssize_t(QUERY_MAGIC.size()) || std::memcmp(buf, QUERY_MAGIC.data(), 4) != 0)
            continue;
        // Caps on replies keep the port from being used to flood someone else: a few a second
        // per address and a bound for everyone. Addresses not heard from in the last second
        // (a launcher asks every few seconds) are answered from a share of their own.
        double now = mono_seconds();
        if (query_senders_.size() > 8192) {
            std::erase_if(query_senders_,
                          [&](const auto& kv) { return now - kv.second.last_seen > 1.0; });
            if (query_senders_.size() > 65536) query_senders_.clear();  // a forged crowd
        }
        auto [it, fresh] = query_senders_.try_emplace(from.sin_addr.s_addr);
        QuerySender& q = it->second;
        if (fresh) {
            q.rate = TokenBucket(double(cfg_.queries_per_address), 2.0 * cfg_.queries_per_address);
            q.rate.last = now;
        }
        bool quiet = now - q.last_seen > 1.0;
        q.last_seen = now;
        if (!q.rate.take(now)) continue;
        if (!(quiet && query_fresh_.take(now)) && !query_again_.take(now)) continue;
        std::string reply = core_->status_json();
        sendto(query_fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

void GameServer::service(double now) {
    ENetEvent ev;
    servicing = this;
    // One call does ENet's I/O (a send pass over every peer slot, up to 256 datagrams read,
    // another send pass); the events it queued are then taken without further passes. Another
    // round follows when datagrams may be left waiting: the call read all it could, or it
    // stopped reading early at a connection made or lost.
    constexpr uint32_t READ_PER_CALL = 256;  // ENet's own bound
    for (int round = 0; round < 256; ++round) {
        uint32_t before = host_->totalReceivedPackets;
        int got = enet_host_service(host_.get(), &ev, 0);
        bool early = got > 0 && ev.type != ENET_EVENT_TYPE_RECEIVE;
        for (; got > 0; got = enet_host_check_events(host_.get(), &ev))
            handle(ev, now);
        if (!early && host_->totalReceivedPackets - before < READ_PER_CALL) break;
    }
    servicing = nullptr;
    close_handshakes();
}

void GameServer::handle(ENetEvent& ev, double now) {
    close_handshakes();
    switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT: {
            // ENet shrinks a peer's window when its round trip varies, which a busy server
            // does to every peer at once; the queues then grow and every send pass walks
            // them. The window stays open: what goes out per player is bounded already.
            enet_peer_throttle_configure(ev.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                         ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
            ev.peer->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
            PeerId id = next_peer_++;
            ev.peer->data = reinterpret_cast<void*>(uintptr_t(id));
            peers_[id] = ev.peer;
            core_->on_connect(id, now, ev.peer->address.host);
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            PeerId id = PeerId(reinterpret_cast<uintptr_t>(ev.peer->data));
            if (id != 0)
                core_->on_message(id, ev.channelID, {ev.packet->data, ev.packet->dataLength}, now);
            enet_packet_destroy(ev.packet);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
            PeerId id = PeerId(reinterpret_cast<uintptr_t>(ev.peer->data));
            if (id == 0) break;  // dropped by us already
            core_->on_disconnect(id, now);
            peers_.erase(id);
            ev.peer->data = nullptr;
            break;
        }
        default:
            break;
    }
}

void GameServer::run(const std::atomic<bool>& stop) {
    logf("[server]", "\"{}\" listening on {}:{} (query on {}), max {} players", cfg_.name,
         cfg_.bind, cfg_.port, cfg_.port + QUERY_OFFSET, cfg_.max_players);
    const double period = 1.0 / TICK_HZ;
    constexpr double SERVICE_GAP = 0.010;
    double last_service = 0;
    double next_tick = mono_seconds();
    double perf_start = next_tick, cpu_start = cpu_seconds();
    uint32_t sent_start = host_->totalSentData;
    uint32_t datagrams_out = host_->totalSentPackets, datagrams_in = host_->totalReceivedPackets;
    int ticks = 0;
    double tick_cpu = 0, tick_cpu_max = 0;
    uint32_t in_seen = host_->totalReceivedData, out_seen = host_->totalSentData;
    while (!stop.load() && !stop_asked_.load()) {
        double now = mono_seconds();
        int wait_ms = int(std::clamp((next_tick - now) * 1000.0, 0.0, 100.0));
        if (core_->commits_in_flight()) wait_ms = std::min(wait_ms, 1);  // answers soon after
        pollfd fds[2] = {{int(host_->socket), POLLIN, 0}, {query_fd_, POLLIN, 0}};
        poll(fds, 2, wait_ms);
        // Servicing at most every few milliseconds lets datagrams, acks and replies batch up:
        // waking for each of thousands of state messages a second costs more than the work.
        double since = mono_seconds() - last_service;
        if (since < SERVICE_GAP && next_tick - mono_seconds() > SERVICE_GAP - since)
            std::this_thread::sleep_for(std::chrono::duration<double>(SERVICE_GAP - since));
        now = mono_seconds();
        last_service = now;
        service(now);
        answer_queries();
        if (admin_) admin_->run_queued();
        core_->finish_commits();
        if (now >= next_tick) {
            double c0 = cpu_seconds();
            core_->tick(now);
            send_held();
            drop_backed_up_peers();
            expire_handshakes(now);
            enet_host_flush(host_.get());
            double c = cpu_seconds() - c0;
            tick_cpu += c;
            tick_cpu_max = std::max(tick_cpu_max, c);
            core_->metrics.tick_seconds.observe(c);
            core_->metrics.bytes_in.fetch_add(uint32_t(host_->totalReceivedData - in_seen));
            core_->metrics.bytes_out.fetch_add(uint32_t(host_->totalSentData - out_seen));
            in_seen = host_->totalReceivedData;
            out_seen = host_->totalSentData;
            ++ticks;
            next_tick += period;
            if (now - next_tick > 1.0) next_tick = now + period;  // fell far behind: resync
        }
        if (cfg_.perf_log_seconds > 0 && now - perf_start >= cfg_.perf_log_seconds && ticks > 0) {
            double wall = now - perf_start, cpu = cpu_seconds() - cpu_start;
            // ENet's running share of reliable sends that were sent again, over the players.
            double resent = 0;
            for (auto& [id, peer] : peers_)
                resent += double(peer->packetLoss) / double(int(ENET_PEER_PACKET_LOSS_SCALE));
            resent = peers_.empty() ? 0 : resent / double(peers_.size());
            uint32_t sent = host_->totalSentData - sent_start;
            size_t n = core_->online();
            logf("[perf]",
                 "players={} ticks={} cpu_per_tick_ms={:.3f} tick_only_ms={:.3f} "
                 "tick_max_ms={:.3f} budget_ratio={:.4f} out_bytes_per_client_s={:.0f} "
                 "datagrams_out_s={:.0f} datagrams_in_s={:.0f} resent_share={:.3f} "
                 "handshakes_closed={}",
                 n, ticks, cpu / ticks * 1000, tick_cpu / ticks * 1000, tick_cpu_max * 1000,
                 cpu / wall, n ? double(sent) / wall / double(n) : 0.0,
                 double(host_->totalSentPackets - datagrams_out) / wall,
                 double(host_->totalReceivedPackets - datagrams_in) / wall, resent,
                 handshakes_closed_);
            datagrams_out = host_->totalSentPackets;
            datagrams_in = host_->totalReceivedPackets;
            handshakes_closed_ = 0;
            perf_start = now;
            cpu_start = cpu_seconds();
            sent_start = host_->totalSentData;
            ticks = 0;
            tick_cpu = tick_cpu_max = 0;
        }
    }
    core_->save_all();
    send_held();
    for (auto& [id, peer] : peers_)
        enet_peer_disconnect(peer, 0);
    enet_host_flush(host_.get());
    logf("[server]", "stopped, {} players saved", core_->online());
}

}  // namespace vel::server
