// The tick: hunger and thirst, jail time, race timers, dropping silent connections, periodic
// saves, restocking and pruning, then the arrivals and the snapshots.
#include <cmath>
#include <unordered_set>

#include "engine/core/log.h"
#include "game/records/account.h"
#include "server/actions.h"
#include "server/core.h"
#include "server/outcome.h"

namespace vel::server {

using namespace proto;

namespace {
constexpr double SAVE_PERIOD = 30.0;    // positions and needs are saved this often
constexpr double PRUNE_PERIOD = 600.0;  // old messages, posts and records are deleted this often
}  // namespace

void ServerCore::update_needs(Player& p, double dt) {
    Json& d = p.acct.data;
    double h = std::max(0.0, account_hunger(d) - eco_.rule("hunger_per_min", 0.5) * dt / 60);
    double t = std::max(0.0, account_thirst(d) - eco_.rule("thirst_per_min", 0.8) * dt / 60);
    d["hunger"] = h;
    d["thirst"] = t;
    Json fx = Json::object();
    double jail = json_real(d, "jail", 0);
    if (jail > 0) {
        jail = std::max(0.0, jail - dt);
        d["jail"] = jail;
        if (jail <= 0) {
            Vec3d out = jail_exit();
            teleport(p, out);
            fx["teleport"] = vec3_json(out);
            notice(p, NOTICE_OK, "Você cumpriu sua pena e está livre.");
        }
    }
    if ((h <= 0 || t <= 0) && now_ - p.last_starve >= 30) {
        p.last_starve = now_;
        fx["damage"] = eco_.rule("starve_damage", 5.0);
        notice(p, NOTICE_ERROR, h <= 0 ? "Você está com fome!" : "Você está com sede!");
    }
    // Records go out when a whole percent changes (shown rounded up), not every tick.
    int hs = int(std::ceil(h)), ts = int(std::ceil(t));
    if (hs != p.hunger_sent || ts != p.thirst_sent || !fx.empty()) {
        p.hunger_sent = hs;
        p.thirst_sent = ts;
        send_account(p, fx);
    }
}

void ServerCore::check_race_timers() {
    for (auto& [id, p] : by_id_) {
        if (p->job.id.empty()) continue;
        const JobDef* job = eco_.job(p->job.id);
        if (!job || !job->race || job->timer <= 0 || now_ - p->job.started <= job->timer) continue;
        Outcome o(*this, *p);
        end_job(o);
        o.notice(NOTICE_ERROR, "Tempo esgotado! Corrida encerrada.");
        o.commit();
    }
}

void ServerCore::save_positions() {
    Change c;
    for (auto& [id, p] : by_id_) {
        if (p->has_pos) p->acct.data["last_pos"] = vec3_json(p->pos);
        c.accounts[p->acct.id] = p->acct;
    }
    if (background()) {
        // Off the tick. A record with a write still queued is saved next time: this copy is
        // older than that write.
        std::erase_if(c.accounts, [&](const auto& kv) { return busy_account(kv.first); });
        if (!c.empty())
            submit(std::move(c), [](const Store::Done& d) {
                if (!d.ok) warnf("[server] periodic save failed: {}", d.error);
            });
        return;
    }
    if (!timed_commit(c)) warnf("[server] periodic save failed: {}", store_->last_error());
}

void ServerCore::prune_maps() {
    std::erase_if(cooldowns_, [&](const auto& kv) { return kv.second <= now_; });
    // A bucket that has filled up again remembers nothing.
    auto full = [&](const auto& kv) {
        const TokenBucket& b = kv.second;
        return b.tokens + (now_ - b.last) * b.rate >= b.burst;
    };
    std::erase_if(new_accounts_, full);
    std::erase_if(inbox_rates_, full);
    std::erase_if(account_writes_, full);
}

void ServerCore::tick(double now) {
    now_ = now;
    finish_commits();
    last_tick_ = now;
    // Connections that never say hello, and rejected ones that linger, are closed at once.
    std::vector<std::pair<PeerId, Drop>> stale;
    for (auto& [peer, p] : peers_) {
        if (p->joined) continue;
        if (!p->rejected && now - p->connected_at > cfg_.hello_timeout)
            stale.emplace_back(peer, Drop::hello_timeout);
        else if (p->rejected && now - p->rejected_at > 2.0)
            stale.emplace_back(peer, Drop::rejected);
    }
    for (auto [peer, why] : stale)
        close_pending(peer, why);
    // Needs and jail time change slowly: each player's are brought up to date about once a
    // second (the players' own moments of joining spread them over the ticks).
    constexpr double NEEDS_PERIOD = 1.0;
    for (auto& [id, p] : by_id_)
        if (now - p->last_needs >= NEEDS_PERIOD || now < p->last_needs) {
            update_needs(*p, std::clamp(now - p->last_needs, 0.0, 5.0));
            p->last_needs = now;
        }
    apply_pending_looks(now);
    check_race_timers();
    if (now - last_save_ >= SAVE_PERIOD) {
        last_save_ = now;
        save_positions();
        prune_maps();
    }
    if (now - last_prune_ >= PRUNE_PERIOD) {
        last_prune_ = now;
        if (!store_->prune({})) warnf("[server] pruning failed: {}", store_->last_error());
    }
    double restock = eco_.rule("restock_minutes", 10) * 60;
    if (restock > 0 && now - last_restock_ >= restock) {
        last_restock_ = now;
        Change c;
        for (auto& [key, count] : stock_)
            if (auto start = eco_.shop_stock(key.first, key.second); start && count < *start)
                c.stock[key] = *start;
        if (c.stock.empty()) {
        } else if (background()) {
            std::erase_if(c.stock, [&](const auto& kv) {  // a sale being written: next time
                Change one;
                one.stock[kv.first] = kv.second;
                return busy(one);
            });
            auto levels = c.stock;
            submit(std::move(c), [this, levels](const Store::Done& d) {
                if (d.ok)
                    for (auto& [key, count] : levels)
                        stock_[key] = count;
            });
        } else if (timed_commit(c)) {
            for (auto& [key, count] : c.stock)
                stock_[key] = count;
        }
    }
    announce_arrivals();
    send_snapshots();
    metrics.snapshot_sent(now);
    metrics.players_online.store(int64_t(joined_count_));
    apply_credits();
}

void ServerCore::announce_arrivals() {
    if (arrivals_.empty()) return;
    // A tick's newcomers share one list of everyone online, cut into messages that each fit
    // one datagram: a crowd logging in costs one list a tick, not one per newcomer. Those who
    // were here before hear of the arrivals in one message.
    constexpr size_t ROSTER_BYTES = 1100;
    std::vector<Player*> newcomers, earlier;
    std::unordered_set<uint16_t> arrived;
    for (const auto& a : arrivals_)
        arrived.insert(a.first);
    for (auto& [id, p] : by_id_)
        (arrived.count(id) ? newcomers : earlier).push_back(p);
    std::vector<std::pair<uint16_t, std::string>> part;
    size_t bytes = 0;
    auto flush = [&] {
        if (part.empty()) return;
        send_many(newcomers, CH_RELIABLE, true, make_join(part));
        part.clear();
        bytes = 0;
    };
    for (auto& [id, p] : by_id_) {
        size_t entry = 4 + p->acct.name.size();
        if (bytes + entry > ROSTER_BYTES) flush();
        part.emplace_back(id, p->acct.name);
        bytes += entry;
    }
    flush();
    send_many(earlier, CH_RELIABLE, true, make_join(arrivals_));
    arrivals_.clear();
}

void ServerCore::save_all() {
    finish_commits(true);
    save_positions();
    finish_commits(true);
}

}  // namespace vel::server
