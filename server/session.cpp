// Connections, the hello and joining, and leaving: the core's part that decides who is in.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <deque>

#include "engine/core/log.h"
#include "game/records/account.h"
#include "server/actions.h"
#include "server/core.h"
#include "server/token_hash.h"

namespace vel::server {

using namespace proto;

namespace {
constexpr size_t MAX_PACKET = 16384;  // anything larger is dropped unread
constexpr size_t MAX_CHAT_PACKET = 3 + 4 * (CHAT_MAX + 6);
constexpr double REJECT_GRACE = 2.0;  // a rejected connection is closed at once after this
constexpr int INBOX_MAX = 30;

// The organisation record of a leader the operator named in the configuration.
Json leader_org(const std::string& faction) {
    return Json{{"name", faction}, {"rank", "Líder"}, {"leader", true}};
}

// Actions a cuffed player may still take.
bool allowed_cuffed(std::string_view action) {
    return action == "show_id";
}
}  // namespace

void ServerCore::on_connect(PeerId peer, double now, uint32_t address) {
    now_ = now;
    // A crowd behind one address may join, but only a few of its connections may be waiting
    // for their hello at once, and all waiting ones together only a share of the table: idle
    // connections cannot fill the server's slots. A real client says hello at once, so the
    // connection that has waited longest is the one closed to make room.
    // Connections of one address that finished their handshakes together may all be about to
    // say hello: one waiting for less than a moment is not taken for idle.
    constexpr double IDLE_AFTER = 0.5;
    std::deque<PeerId>& mine = pending_[address];
    if (mine.size() >= size_t(cfg_.pending_per_address)) {
        Player* oldest = player_by_peer(mine.front());
        if (oldest && now - oldest->connected_at >= IDLE_AFTER)
            close_pending(mine.front(), Drop::pending_of_address);
    }
    if (pending_total_ >= size_t(peer_shares(cfg_).pending)) {
        // From the address holding the most, so that one crowd of idle connections does not
        // push out the lone players of other addresses.
        const std::deque<PeerId>* most = nullptr;
        for (const auto& [addr, list] : pending_)
            if (!list.empty() && (!most || list.size() > most->size())) most = &list;
        if (most) close_pending(most->front(), Drop::pending_total);
    }
    pending_[address].push_back(peer);
    ++pending_total_;
    auto p = std::make_unique<Player>();
    p->peer = peer;
    p->address = address;
    p->connected_at = now;
    peers_[peer] = std::move(p);
}

void ServerCore::close_pending(PeerId peer, Drop why) {
    static const char* const WHY[] = {"no hello in time", "closed after its rejection",
                                      "made room for a newer connection of its address",
                                      "made room for a newer connection"};
    logf("[server]", "connection {} {}", peer, WHY[int(why)]);
    forget(peer);
    out_.drop(peer);
}

void ServerCore::unpend(const Player& p) {
    auto w = pending_.find(p.address);
    if (w == pending_.end()) return;
    auto it = std::find(w->second.begin(), w->second.end(), p.peer);
    if (it == w->second.end()) return;
    w->second.erase(it);
    --pending_total_;
    if (w->second.empty()) pending_.erase(w);
}

void ServerCore::forget(PeerId peer) {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    if (!it->second->joined) unpend(*it->second);
    peers_.erase(it);
}

void ServerCore::leave(Player& p) {
    if (!p.joined) return;
    finish_commits(true);  // what the player did is written, and applied, before the last save
    Change c;
    AccountRow row = p.acct;
    if (p.has_pos) row.data["last_pos"] = vec3_json(p.pos);
    c.accounts[row.id] = row;
    c.release.push_back(row.id);
    if (!timed_commit(c)) warnf("[server] could not save {} on leave", p.acct.name);
    std::erase_if(arrivals_, [&](const auto& a) { return a.first == p.id; });
    by_id_.erase(p.id);
    roster_[p.roster_at] = roster_.back();
    roster_[p.roster_at]->roster_at = p.roster_at;
    roster_.pop_back();
    by_account_.erase(p.acct.id);
    by_name_.erase(p.acct.name);
    --joined_count_;
    p.joined = false;
    p.rejected = true;  // nothing more is read from it
    for (auto& [_, other] : by_id_)
        other->looks_known.erase(p.id);
    send_many(players(), CH_RELIABLE, true, make_leave(p.id));
    logf("[server]", "{} (id {}) left, {} online", p.acct.name, p.id, joined_count_);
}

void ServerCore::on_disconnect(PeerId peer, double now) {
    now_ = now;
    Player* p = player_by_peer(peer);
    if (!p) return;
    bool was_joined = p->joined;
    // A look still waiting for the rate is the player's latest: it is kept for the next visit.
    if (was_joined && p->pending_look) {
        Json look = std::move(*p->pending_look);
        p->pending_look.reset();
        apply_look(*p, std::move(look));
    }
    leave(*p);
    if (was_joined) {
        peers_.erase(peer);
        return;
    }
    forget(peer);
}

void ServerCore::on_message(PeerId peer, uint8_t channel, Bytes data, double now) {
    now_ = now;
    Player* pp = player_by_peer(peer);
    if (!pp || data.empty() || data.size() > MAX_PACKET) return;
    Player& p = *pp;
    (void)channel;  // every message is read the same way whatever channel carried it
    uint8_t type = data[0];
    if (!p.joined) {
        if (type == C_HELLO && !p.rejected) handle_hello(p, data);
        return;
    }
    // Over its rate a message is dropped; the player is told so at most every two seconds.
    auto throttled = [&](TokenBucket& rate, const char* why) {
        if (rate.take(now)) return false;
        metrics.budget_refusals.fetch_add(1);
        if (now - p.last_rate_notice > 2) {
            p.last_rate_notice = now;
            notice(p, NOTICE_ERROR, why);
        }
        return true;
    };
    switch (type) {
        case C_STATE:
            if (p.state_rate.take(now)) handle_state(p, data);
            break;
        case C_CHAT:
            if (data.size() > MAX_CHAT_PACKET ||
                throttled(p.chat_rate, "Calma! Você está enviando mensagens rápido demais."))
                return;
            handle_chat(p, data);
            break;
        case C_LOOK:
            handle_look(p, data, now);
            break;
        case C_ACTION:
            if (!throttled(p.action_rate, "Aguarde um pouco antes de tentar de novo."))
                handle_action(p, data);
            break;
        default:
            break;  // a second hello, or a type we do not know
    }
}

void ServerCore::reject(Player& p, const std::string& reason) {
    p.rejected = true;
    p.rejected_at = now_;
    send(p, CH_RELIABLE, true, make_reject(reason));
    metrics.refused(reason);
    out_.disconnect(p.peer);
    logf("[server]", "connection {} rejected: {}", p.peer, reason);
}

bool ServerCore::may_create_account(Player& p) {
    auto [it, fresh] = new_accounts_.try_emplace(p.address, cfg_.accounts_per_address / 3600.0,
                                                 double(cfg_.accounts_per_address));
    if (fresh) it->second.last = now_;
    TokenBucket& mine = it->second;
    // Both are looked at before either is taken from, so a refusal costs nothing.
    if (!mine.ready(now_) || !all_new_accounts_.ready(now_)) return false;
    mine.tokens -= 1;
    all_new_accounts_.tokens -= 1;
    return true;
}

void ServerCore::handle_hello(Player& p, Bytes data) {
    auto h = read_hello(data);
    if (!h) return;
    if (h->version != VERSION)
        return reject(p, fmt::format("Versao do jogo incompativel (servidor {}, jogo {}). "
                                     "Atualize o jogo.",
                                     VERSION, h->version));
    if (!valid_name(h->name))
        return reject(p, "Nome invalido. Use o formato Nome_Sobrenome (ex: Carlos_Silva).");
    if (!token_acceptable(h->token)) return reject(p, "Identificacao do aparelho invalida.");
    std::string hash = token_hash(h->token);
    if (hash.empty()) {
        warnf("[server] SHA-256 unavailable");
        return reject(p, "Erro interno do servidor. Tente mais tarde.");
    }
    auto acct = store_->account_by_token(hash);
    Player* stale = acct ? player_by_account(acct->id) : nullptr;
    if (acct && acct->name != h->name)
        return reject(p,
                      fmt::format("Este aparelho ja esta registrado com o nome {}.", acct->name));
    if (!stale && joined_count_ >= size_t(cfg_.max_players))
        return reject(p, fmt::format("Servidor cheio ({}/{}). Tente mais tarde.", joined_count_,
                                     cfg_.max_players));
    if (stale) {
        // The same device is back: its old connection has dropped without ENet noticing yet.
        // The new hello replaces that session; it is saved first and the new one reads it.
        logf("[server]", "{} reconnected; the old connection {} is closed", acct->name,
             stale->peer);
        PeerId old = stale->peer;
        leave(*stale);
        acct = store_->account_by_id(acct->id);
        peers_.erase(old);
        out_.drop(old);
        if (!acct) return reject(p, "Erro interno do servidor. Tente mais tarde.");
    }
    if (!acct) {
        if (store_->account_by_name_any_case(h->name))
            return reject(
                p, fmt::format("O nome {} ja pertence a outro jogador. Escolha outro.", h->name));
        if (!may_create_account(p))
            return reject(p,
                          "Muitas contas novas criadas a partir desta conexao. "
                          "Tente mais tarde.");
        Json data = {{"wallet", eco_.rule_int("start_wallet", 5000)},
                     {"bank", eco_.rule_int("start_bank", 0)},
                     {"items", Json::object()},
                     {"chest", Json::object()},
                     {"vehicles", Json::array()},
                     {"hunger", 100},
                     {"thirst", 100},
                     {"jail", 0}};
        // New citizens carry their identity document unless the rules say otherwise.
        const Json& rules = json_at(eco_.data(), "rules");
        Json start_items = json_at(rules, "start_items");
        if (!start_items.is_object()) {
            start_items = Json::object();
            if (!eco_.item("identity").is_null()) start_items["identity"] = 1;
        }
        for (auto it = start_items.begin(); it != start_items.end(); ++it)
            if (it.value().is_number_integer() && it.value().get<int64_t>() > 0)
                data["items"][it.key()] = it.value();
        // Operator-named leaders may be new players.
        for (const auto& [faction, names] : cfg_.leaders)
            if (std::find(names.begin(), names.end(), h->name) != names.end())
                data["org"] = leader_org(faction);
        acct = store_->create_account(h->name, hash, data);
        if (!acct && store_->account_by_name_any_case(h->name))  // another server was first
            return reject(
                p, fmt::format("O nome {} ja pertence a outro jogador. Escolha outro.", h->name));
        if (!acct) {
            warnf("[server] cannot create account: {}", store_->last_error());
            return reject(p, "Erro interno do servidor. Tente mais tarde.");
        }
        logf("[server]", "new account {}", h->name);
    }
    if (!admit(p, *acct)) return;
    join(p, std::move(*acct));
}

uint16_t ServerCore::alloc_id() {
    for (int tries = 0; tries < 65535; ++tries) {
        uint16_t id = next_id_++;
        if (next_id_ == 0) next_id_ = 1;
        if (id != 0 && !by_id_.count(id)) return id;
    }
    return 0;
}

void ServerCore::join(Player& p, AccountRow acct) {
    uint16_t id = alloc_id();
    if (id == 0) return reject(p, "Servidor cheio. Tente mais tarde.");
    unpend(p);
    p.id = id;
    p.acct = std::move(acct);
    p.joined = true;
    p.joined_at = now_;
    p.look_serial = snap_serial_ + 1;
    p.state_rate.last = p.chat_rate.last = p.action_rate.last = p.look_rate.last = now_;
    p.last_state = now_;
    p.hunger_sent = int(std::ceil(account_hunger(p.acct.data)));
    p.thirst_sent = int(std::ceil(account_thirst(p.acct.data)));
    p.last_starve = p.last_needs = now_;
    p.radio = int(json_int(p.acct.data, "radio", 0));
    p.cuffed = json_bool(p.acct.data, "cuffed");
    for (auto& m : store_->messages_of(p.acct.name, INBOX_MAX))
        p.inbox.push_back(
            Json{{"f", m.from}, {"c", m.from == p.acct.name ? m.to : m.from}, {"t", m.text}});
    by_id_[p.id] = &p;
    p.roster_at = roster_.size();
    roster_.push_back(&p);
    by_account_[p.acct.id] = &p;
    by_name_[p.acct.name] = &p;
    ++joined_count_;

    double tod = cfg_.time_of_day;
    if (cfg_.real_clock) {
        std::time_t t = std::time(nullptr);
        std::tm lt{};
        localtime_r(&t, &lt);
        tod = lt.tm_hour + lt.tm_min / 60.0;
    }
    send(p, CH_RELIABLE, true,
         make_welcome({p.id, cfg_.name, uint16_t(std::min(cfg_.max_players, 65535)), float(tod)}));
    // Everyone to the newcomer (its own entry included) and the newcomer to everyone else,
    // with the tick's other arrivals (announce_arrivals).
    arrivals_.emplace_back(p.id, p.acct.name);
    // The newcomer's own stored look, before its first account record. The looks of others
    // follow as they come into view (movement.cpp).
    if (p.acct.look.is_object()) {
        p.look_version = 1;
        send(p, CH_RELIABLE, true, make_server_look(p.id, p.acct.look));
    }
    Json fx = Json::object();
    if (json_real(p.acct.data, "jail", 0) > 0) {
        Vec3d j = jail_pos();
        fx["teleport"] = vec3_json(j);
        teleport(p, j);
    }
    if (p.cuffed) fx["cuffed"] = true;
    send_account(p, fx);
    metrics.joins.fetch_add(1);
    logf("[server]", "{} joined as id {}, {} online", p.acct.name, p.id, joined_count_);
}

void ServerCore::handle_action(Player& p, Bytes data) {
    if (defer_action(p, data)) return;
    CurrentRequest current(*this, p, data);
    auto req = read_action(data);
    if (!req) return;
    std::string why;
    auto shape = validate_action(*req, &why);
    if (!shape) {
        notice(p, NOTICE_ERROR, "Pedido inválido.");
        return;
    }
    if (p.cuffed && !allowed_cuffed((*shape)->name)) {
        notice(p, NOTICE_ERROR, "Você está algemado.");
        return;
    }
    run_action(*this, p, **shape, *req);
}

void ServerCore::set_cuffed(Player& p, bool cuffed) {
    p.cuffed = cuffed;
    Json fx{{"cuffed", cuffed}};
    if (!cuffed && p.hooded) {
        p.hooded = false;
        fx["hood"] = false;
    }
    if (cuffed)
        p.acct.data["cuffed"] = true;
    else
        p.acct.data.erase("cuffed");
    Change c;
    c.accounts[p.acct.id] = p.acct;
    if (!timed_commit(c)) warnf("[server] could not store the cuffs of {}", p.acct.name);
    send_account(p, fx);
}

}  // namespace vel::server
