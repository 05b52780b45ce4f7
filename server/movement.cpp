// Positions and what others see of them: the speed bound, the first position of a session,
// server teleports, snapshots and the looks of the players in view.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "server/core.h"
#include "server/look_check.h"
#include "server/snapshot.h"
#include "server/workers.h"

namespace vel::server {

using namespace proto;

namespace {
constexpr double WORLD_LIMIT = 20000.0;  // |x|, |z| beyond this are not positions
// The trusted position may move max_speed metres per second. The allowance builds up between
// states for at most this long (plus a little slack), so late or bunched states do not stall a
// player while many small ones cannot add up to more than the speed.
constexpr double MOVE_BURST_S = 1.0;
constexpr double MOVE_SLACK = 3.0;
constexpr double SPAWN_CHOICE_S = 180.0;  // a fresh session may still take the spawn choice
}  // namespace

void ServerCore::teleport(Player& p, const Vec3d& to) {
    p.pos = to;
    p.has_pos = true;
    p.placed = true;
    p.teleport_to = to;
    p.teleport_until = now_ + 3.0;
}

bool ServerCore::near_offered_place(const Player& p, const Vec3d& at, double range,
                                    bool first) const {
    for (const auto& sp : SPAWNS)
        if (distance(at, sp.pos) < range) return true;
    // The stored position was saved a while ago, so a client that starts there may have moved
    // on a little; the spawn choice puts it there exactly.
    if (auto lp = read_vec3(json_at(p.acct.data, "last_pos")))
        if (distance(at, *lp) < range + (first ? 20.0 : 0.0)) return true;
    for (auto& [id, h] : houses_)
        if (h.owner == p.acct.id)
            if (const HouseDef* hd = eco_.house(id))
                if (distance(at, hd->pos) < range) return true;
    return false;
}

void ServerCore::handle_state(Player& p, Bytes data) {
    auto s = read_state(data);
    if (!s) return;
    if (!std::isfinite(s->x) || !std::isfinite(s->y) || !std::isfinite(s->z)) return;
    if (std::fabs(s->x) > WORLD_LIMIT || std::fabs(s->z) > WORLD_LIMIT || s->y < -1000 ||
        s->y > 5000)
        return;
    if (s->anim > ANIM_DRIVE) s->anim = ANIM_IDLE;
    if (s->weapon > 4) s->weapon = 0;
    Vec3d claimed{s->x, s->y, s->z};
    double speed = max_speed_;
    double cap = speed * MOVE_BURST_S + MOVE_SLACK;
    p.move_budget = std::min(cap, p.move_budget + speed * std::max(0.0, now_ - p.last_state));
    p.last_state = now_;
    bool accept = false;
    if (!p.placed) {
        // A session starts where the world put the client (the world's spawn, grounded up to a
        // couple of hundred metres off) or at a place it was offered. Anywhere else, it starts
        // from its stored position and moves from there at the bounded speed.
        // Without a "spawn" rule: the demo city's spawn (the first spawn place) or the client's
        // own default when its world names none.
        auto ruled = eco_.rule_pos("spawn");
        Vec3d world = ruled.value_or(SPAWNS[0].pos);
        double radius = eco_.rule("spawn_radius", 250.0);
        accept = distance(claimed, world) < radius ||
                 (!ruled && distance(claimed, {0, 120, -700}) < radius) ||
                 near_offered_place(p, claimed, 6.0, true);
        p.placed = true;
        if (!accept) {
            p.pos = read_vec3(json_at(p.acct.data, "last_pos")).value_or(world);
            p.has_pos = true;
            p.move_budget = 0;
        }
    }
    if (accept) {
        // the first position, taken as it is
    } else if (now_ < p.teleport_until) {
        // Until the client has taken a server teleport, its in-flight old positions are stale.
        if (distance(claimed, p.teleport_to) < 25.0) {
            accept = true;
            p.teleport_until = -1;
        }
    } else {
        double d = distance(claimed, p.pos);
        if (d <= p.move_budget) {
            accept = true;
            p.move_budget -= d;
        } else if (!p.spawn_chosen && now_ - p.joined_at < SPAWN_CHOICE_S &&
                   near_offered_place(p, claimed, 6.0, false)) {
            // The spawn choice, offered once a session, moves a fresh player to one of the
            // offered places.
            accept = true;
            p.spawn_chosen = true;
        } else if (d > 0) {
            // Too fast: the trusted position follows at the bounded speed only.
            double k = p.move_budget / d;
            for (int i = 0; i < 3; ++i)
                p.pos[i] += (claimed[i] - p.pos[i]) * k;
            p.move_budget = 0;
        }
    }
    if (accept) p.pos = claimed;
    // Jailed players stay in the jail.
    if (json_real(p.acct.data, "jail", 0) > 0 && now_ >= p.teleport_until) {
        Vec3d j = jail_pos();
        if (distance(p.pos, j) > eco_.rule("jail_radius", 30.0)) {
            teleport(p, j);
            send_account(p, Json{{"teleport", vec3_json(j)}});
        }
    }
    p.has_pos = true;
    p.state = *s;
    p.state.x = float(p.pos[0]);
    p.state.y = float(p.pos[1]);
    p.state.z = float(p.pos[2]);
}

void ServerCore::handle_look(Player& p, Bytes data, double now) {
    std::string why;
    auto look = checked_look(data, &why);
    if (!look) {
        logf("[server]", "{} (id {}) sent a look that was refused: {}", p.acct.name, p.id, why);
        return;
    }
    // Over the rate the look is not lost: it replaces any look still waiting and is taken when
    // a token comes back. Only the latest matters, so one slot bounds what a flood can hold.
    if (p.pending_look || !p.look_rate.take(now)) {
        p.pending_look = std::move(*look);
        return;
    }
    apply_look(p, std::move(*look));
}

void ServerCore::apply_look(Player& p, Json look) {
    // A look is a write like any other request's.
    if (take_write_budget(p, false) != Budget::ok) {
        logf("[server]", "{} (id {}) sent a look beyond the write budget; not kept", p.acct.name,
             p.id);
        return;
    }
    if (!store_->save_look(p.acct.id, look)) {
        warnf("[server] could not store the look of {}", p.acct.name);
        return;
    }
    p.acct.look = std::move(look);
    // It reaches the others as they see the player (send_snapshots), never the sender: an echo
    // would make its client adopt a copy without its local purchase list.
    ++p.look_version;
    p.look_serial = snap_serial_ + 1;
}

void ServerCore::apply_pending_looks(double now) {
    for (auto& [id, p] : by_id_) {
        if (!p->pending_look || !p->look_rate.take(now)) continue;
        Json look = std::move(*p->pending_look);
        p->pending_look.reset();
        apply_look(*p, std::move(look));
    }
}

void ServerCore::send_snapshots() {
    ++snap_serial_;
    std::vector<SnapSource> sources;
    sources.reserve(by_id_.size());
    std::vector<Player*> owners;  // of each source
    owners.reserve(by_id_.size());
    std::vector<Player*> receivers;
    receivers.reserve(by_id_.size());
    for (auto& [id, p] : by_id_) {
        receivers.push_back(p);
        if (!p->has_pos) continue;
        sources.push_back({id, p->state, float(p->pos[0]), float(p->pos[2])});
        owners.push_back(p);
    }
    // Each receiver's snapshot is built from the same positions, independently of the others,
    // so they are built on several threads, with the looks each receiver is due; the sending
    // stays on this one.
    SnapshotBuilder builder(sources, VIEW_RANGE);
    if (!workers_) workers_ = std::make_unique<Workers>(cfg_.snapshot_threads);
    const size_t threads = workers_->size();
    snap_packets_.resize(receivers.size());
    snap_looks_.resize(receivers.size());
    snap_scratch_.resize(threads);
    snap_chosen_.resize(threads);
    snap_tokens_.resize(threads);
    snap_stamps_.resize(threads);
    uint16_t online = uint16_t(std::min<size_t>(joined_count_, 65535));
    workers_->run(receivers.size(), [&](size_t i, size_t worker) {
        Player& p = *receivers[i];
        std::vector<uint32_t>& chosen = snap_chosen_[worker];
        // Half of the receivers pick their nearest afresh each tick; the others list the same
        // players as in their last snapshot (those still within range), at their new states.
        // A receiver that lost most of them (a teleport, a crowd leaving) picks afresh at once.
        bool last_round = p.shown_serial + 1 == snap_serial_;
        bool again = last_round && p.has_pos && (p.id + snap_serial_) % 2 != 0;
        if (again) {
            builder.again(online, p.id, float(p.pos[0]), float(p.pos[2]), p.shown, snap_packets_[i],
                          chosen);
            again = chosen.size() * 2 >= p.shown.size();
        }
        if (!again)
            builder.snapshot(online, p.id, float(p.pos[0]), float(p.pos[2]),
                             p.has_pos ? MAX_SNAPSHOT : 0, snap_packets_[i], chosen,
                             snap_scratch_[worker]);
        // The looks of the players in view that this one has not got yet. One that was in
        // its last snapshot too, with no new look since, was checked then.
        std::vector<uint32_t>& stamp = snap_stamps_[worker];
        if (stamp.empty()) stamp.assign(65536, 0);
        uint32_t token = ++snap_tokens_[worker];
        if (token == 0) {
            std::fill(stamp.begin(), stamp.end(), 0);
            token = snap_tokens_[worker] = 1;
        }
        if (last_round)
            for (uint16_t id : p.shown)
                stamp[id] = token;
        std::vector<uint32_t>& due = snap_looks_[i];
        due.clear();
        p.shown.clear();
        for (uint32_t s : chosen) {
            const Player& o = *owners[s];
            p.shown.push_back(o.id);
            if (o.look_version == 0) continue;
            if (stamp[o.id] == token && o.look_serial < snap_serial_) continue;
            uint32_t& known = p.looks_known[o.id];
            if (known == o.look_version) continue;
            known = o.look_version;
            due.push_back(s);
        }
        p.shown_serial = snap_serial_;
    });
    // The looks first, so that a player comes into view dressed. A look due to many goes out
    // as one shared packet, encoded once per version.
    std::vector<std::pair<uint32_t, uint32_t>> looks;  // (source, receiver)
    for (size_t i = 0; i < receivers.size(); ++i)
        for (uint32_t s : snap_looks_[i])
            looks.emplace_back(s, uint32_t(i));
    std::sort(looks.begin(), looks.end());
    std::vector<Player*> to;
    for (size_t a = 0; a < looks.size();) {
        Player& o = *owners[looks[a].first];
        to.clear();
        size_t b = a;
        for (; b < looks.size() && looks[b].first == looks[a].first; ++b)
            to.push_back(receivers[looks[b].second]);
        if (o.look_packet_version != o.look_version) {
            o.look_packet = make_server_look(o.id, o.acct.look);
            o.look_packet_version = o.look_version;
        }
        send_many(to, CH_RELIABLE, true, o.look_packet);
        a = b;
    }
    for (size_t i = 0; i < receivers.size(); ++i)
        send(*receivers[i], CH_STATE, false, snap_packets_[i]);
}

}  // namespace vel::server
