#include "server/core.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <set>

#include "engine/core/log.h"
#include "game/records/account.h"
#include "server/actions.h"
#include "server/outcome.h"
#include "server/snapshot.h"
#include "server/token_hash.h"

namespace vel {

using namespace proto;

namespace {
constexpr size_t MAX_PACKET = 16384;  // anything larger is dropped unread
constexpr size_t MAX_CHAT_PACKET = 3 + 4 * (CHAT_MAX + 6);
constexpr double HELLO_TIMEOUT = 10.0;   // a connection must say hello within this
constexpr double SAVE_PERIOD = 30.0;     // positions and needs are saved this often
constexpr double WORLD_LIMIT = 20000.0;  // |x|, |z| beyond this are not positions
constexpr int INBOX_MAX = 30, FEED_MAX = 30;

// The organisation record of a leader the operator named in the configuration.
Json leader_org(const std::string& faction) {
    return Json{{"name", faction}, {"rank", "Líder"}, {"leader", true}};
}
}  // namespace

bool TokenBucket::take(double now) {
    tokens = std::min(burst, tokens + (now - last) * rate);
    last = now;
    if (tokens < 1.0) return false;
    tokens -= 1.0;
    return true;
}

ServerCore::ServerCore(ServerConfig cfg, Economy eco, std::unique_ptr<Store> store, Outbox& out)
    : cfg_(std::move(cfg)), eco_(std::move(eco)), store_(std::move(store)), out_(out) {
    for (auto& h : store_->houses())
        houses_[h.id] = HouseState{h.owner, h.owner_name, std::move(h.vault)};
    factions_ = store_->factions();
    for (auto& p : store_->recent_posts(FEED_MAX))
        feed_.push_back(Json{{"n", p.author}, {"t", p.text}});
    stock_ = store_->stock();
    // Shops with a starting stock that the database does not know yet start full.
    const Json& shops = json_at(eco_.data(), "shops");
    if (shops.is_object())
        for (auto s = shops.begin(); s != shops.end(); ++s) {
            const Json& st = json_at(s.value(), "stock");
            if (!st.is_object()) continue;
            for (auto i = st.begin(); i != st.end(); ++i)
                if (auto n = eco_.shop_stock(s.key(), i.key()))
                    stock_.try_emplace({s.key(), i.key()}, *n);
        }
    apply_leaders();
}

ServerCore::~ServerCore() = default;

void ServerCore::apply_leaders() {
    Change c;
    for (const auto& [faction, names] : cfg_.leaders) {
        if (!factions_.count(faction)) c.factions[faction] = 0;
        for (const auto& n : names) {
            auto row = store_->account_by_name(n);
            if (!row) continue;
            Json& org = row->data["org"];
            if (json_str(org, "name") == faction && json_bool(org, "leader")) continue;
            org = leader_org(faction);
            c.accounts[row->id] = std::move(*row);
        }
    }
    if (store_->commit(c))
        for (const auto& [f, bank] : c.factions)
            factions_[f] = bank;
}

int64_t ServerCore::unix_now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string ServerCore::status_json() const {
    return json_dump(Json{{"players", joined_count_},
                          {"max", cfg_.max_players},
                          {"name", cfg_.name},
                          {"version", VERSION}});
}

Player* ServerCore::player_by_peer(PeerId peer) {
    auto it = peers_.find(peer);
    return it == peers_.end() ? nullptr : it->second.get();
}
Player* ServerCore::player_by_id(uint16_t id) {
    auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : it->second;
}
Player* ServerCore::player_by_name(const std::string& name) {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}
Player* ServerCore::player_by_account(int64_t account) {
    auto it = by_account_.find(account);
    return it == by_account_.end() ? nullptr : it->second;
}

std::vector<Player*> ServerCore::players() {
    std::vector<Player*> out;
    out.reserve(by_id_.size());
    for (auto& [_, p] : by_id_)
        out.push_back(p);
    return out;
}

void ServerCore::send(Player& p, uint8_t channel, bool reliable, const Packet& pk) {
    out_.send(p.peer, channel, reliable, pk);
}

void ServerCore::notice(Player& p, uint8_t kind, const std::string& text) {
    send(p, CH_RELIABLE, true, make_notice(kind, text));
}

void ServerCore::system_line(Player& p, const std::string& text) {
    send(p, CH_CHAT, true, make_server_chat({0, CHAT_SYSTEM, "", text}));
}

void ServerCore::log_action(const Player& p, std::string_view what) {
    logf("[server]", "{} (id {}) {}", p.acct.name, p.id, what);
}

// --- connections ---

void ServerCore::on_connect(PeerId peer, double now) {
    auto p = std::make_unique<Player>();
    p->peer = peer;
    p->connected_at = now;
    peers_[peer] = std::move(p);
}

void ServerCore::on_disconnect(PeerId peer, double now) {
    now_ = now;
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    Player& p = *it->second;
    if (p.joined) {
        Change c;
        AccountRow row = p.acct;
        if (p.has_pos) row.data["last_pos"] = vec3_json(p.pos);
        c.accounts[row.id] = row;
        if (!store_->commit(c)) warnf("[server] could not save {} on leave", p.acct.name);
        std::erase_if(arrivals_, [&](const auto& a) { return a.first == p.id; });
        by_id_.erase(p.id);
        by_account_.erase(p.acct.id);
        by_name_.erase(p.acct.name);
        --joined_count_;
        Packet leave = make_leave(p.id);
        for (auto& [_, other] : by_id_)
            send(*other, CH_RELIABLE, true, leave);
        logf("[server]", "{} (id {}) left, {} online", p.acct.name, p.id, joined_count_);
    }
    peers_.erase(it);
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
            if (p.look_rate.take(now)) handle_look(p, data);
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
    send(p, CH_RELIABLE, true, make_reject(reason));
    out_.disconnect(p.peer);
    logf("[server]", "connection {} rejected: {}", p.peer, reason);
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
    if (joined_count_ >= size_t(cfg_.max_players))
        return reject(p, fmt::format("Servidor cheio ({}/{}). Tente mais tarde.", joined_count_,
                                     cfg_.max_players));
    std::string hash = token_hash(h->token);
    if (hash.empty()) {
        warnf("[server] SHA-256 unavailable");
        return reject(p, "Erro interno do servidor. Tente mais tarde.");
    }
    auto acct = store_->account_by_token(hash);
    if (acct) {
        if (acct->name != h->name)
            return reject(
                p, fmt::format("Este aparelho ja esta registrado com o nome {}.", acct->name));
        if (player_by_account(acct->id))
            return reject(p, "Esta conta ja esta conectada ao servidor.");
    } else {
        if (store_->account_by_name(h->name))
            return reject(
                p, fmt::format("O nome {} ja pertence a outro jogador. Escolha outro.", h->name));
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
        acct = store_->create_account(h->name, hash, data);
        if (!acct) {
            warnf("[server] cannot create account: {}", store_->last_error());
            return reject(p, "Erro interno do servidor. Tente mais tarde.");
        }
        logf("[server]", "new account {}", h->name);
        // Operator-named leaders may be new players.
        for (const auto& [faction, names] : cfg_.leaders)
            for (const auto& n : names)
                if (n == h->name) {
                    acct->data["org"] = leader_org(faction);
                    Change c;
                    c.accounts[acct->id] = *acct;
                    store_->commit(c);
                }
    }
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
    p.id = alloc_id();
    if (p.id == 0) return reject(p, "Servidor cheio. Tente mais tarde.");
    p.acct = std::move(acct);
    p.joined = true;
    p.joined_at = now_;
    p.state_rate.last = p.chat_rate.last = p.action_rate.last = p.look_rate.last = now_;
    p.hunger_sent = int(std::ceil(account_hunger(p.acct.data)));
    p.thirst_sent = int(std::ceil(account_thirst(p.acct.data)));
    p.last_starve = now_;
    p.radio = int(json_int(p.acct.data, "radio", 0));
    for (auto& m : store_->messages_of(p.acct.name, INBOX_MAX))
        p.inbox.push_back(
            Json{{"f", m.from}, {"c", m.from == p.acct.name ? m.to : m.from}, {"t", m.text}});
    by_id_[p.id] = &p;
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
    // Everyone to the newcomer (its own entry included), the newcomer to everyone else.
    std::vector<std::pair<uint16_t, std::string>> list;
    for (auto& [id, other] : by_id_)
        list.emplace_back(id, other->acct.name);
    send(p, CH_RELIABLE, true, make_join(list));
    arrivals_.emplace_back(p.id, p.acct.name);
    // Known looks, the newcomer's own stored look last and before its first account record.
    for (auto& [id, other] : by_id_)
        if (other != &p && other->acct.look.is_object())
            send(p, CH_RELIABLE, true, make_server_look(id, other->acct.look));
    if (p.acct.look.is_object()) {
        Packet own = make_server_look(p.id, p.acct.look);
        for (auto& [id, other] : by_id_)
            send(*other, CH_RELIABLE, true, own);
    }
    Json fx = Json::object();
    if (json_real(p.acct.data, "jail", 0) > 0) {
        Vec3d j = jail_pos();
        fx["teleport"] = vec3_json(j);
        teleport(p, j);
    }
    send_account(p, fx);
    logf("[server]", "{} joined as id {}, {} online", p.acct.name, p.id, joined_count_);
}

// --- state ---

void ServerCore::teleport(Player& p, const Vec3d& to) {
    p.pos = to;
    p.has_pos = true;
    p.teleport_to = to;
    p.teleport_until = now_ + 3.0;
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
    double dt = std::clamp(now_ - p.last_state, 0.05, 2.0);
    p.last_state = now_;
    bool accept = false;
    if (!p.has_pos) {
        accept = true;  // the first fix: the client spawned wherever the world put it
    } else if (now_ < p.teleport_until) {
        // Until the client has taken a server teleport, its in-flight old positions are stale.
        if (distance(claimed, p.teleport_to) < 25.0) {
            accept = true;
            p.teleport_until = -1;
        }
    } else {
        double allowed = eco_.rule("max_speed", 70.0) * dt + 5.0;
        double d = distance(claimed, p.pos);
        if (d <= allowed) {
            accept = true;
        } else if (now_ - p.joined_at < 180.0) {
            // The spawn choice moves a fresh player to one of the offered places.
            std::vector<Vec3d> offered;
            for (const auto& sp : SPAWNS)
                offered.push_back(sp.pos);
            if (auto lp = read_vec3(json_at(p.acct.data, "last_pos"))) offered.push_back(*lp);
            for (auto& [id, h] : houses_)
                if (h.owner == p.acct.id)
                    if (const HouseDef* hd = eco_.house(id)) offered.push_back(hd->pos);
            for (const auto& o : offered)
                if (distance(claimed, o) < 6.0) accept = true;
        }
        if (!accept) {
            // Too fast: the trusted position follows at the bounded speed only.
            double k = allowed / d;
            for (int i = 0; i < 3; ++i)
                p.pos[i] += (claimed[i] - p.pos[i]) * k;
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

void ServerCore::handle_look(Player& p, Bytes data) {
    auto look = read_look(data);
    if (!look || !json_at(*look, "gender").is_string()) return;
    look->erase("owned");
    if (!store_->save_look(p.acct.id, *look)) {
        warnf("[server] could not store the look of {}", p.acct.name);
        return;
    }
    p.acct.look = std::move(*look);
    // Relayed to the others only: echoing it would make the sender's client adopt a copy
    // without its local purchase list.
    Packet pk = make_server_look(p.id, p.acct.look);
    for (auto& [id, other] : by_id_)
        if (other != &p) send(*other, CH_RELIABLE, true, pk);
}

void ServerCore::handle_action(Player& p, Bytes data) {
    auto req = read_action(data);
    if (!req) return;
    std::string why;
    auto shape = validate_action(*req, &why);
    if (!shape) {
        notice(p, NOTICE_ERROR, "Pedido inválido.");
        return;
    }
    run_action(*this, p, **shape, *req);
}

// --- account record ---

void ServerCore::send_account(Player& p, const Json& fx) {
    Json rec = account_record(p);
    if (fx.is_object() && !fx.empty()) rec["fx"] = fx;
    send(p, CH_RELIABLE, true, make_account(rec));
}

Json ServerCore::account_record(Player& p) {
    const Json& d = p.acct.data;
    Json r = Json::object();
    r["name"] = p.acct.name;
    r["wallet"] = account_wallet(d);
    r["bank"] = account_bank(d);
    Json items = json_at(d, "items").is_object() ? d["items"] : Json::object();
    r["weight"] = std::round(bag_weight(items, eco_) * 100) / 100;
    r["max_weight"] = eco_.rule("max_weight", DEFAULT_MAX_WEIGHT);
    r["items"] = std::move(items);
    r["hunger"] = std::round(account_hunger(d) * 10) / 10;
    r["thirst"] = std::round(account_thirst(d) * 10) / 10;
    r["jail"] = std::max(0.0, std::ceil(json_real(d, "jail", 0)));
    if (auto lp = read_vec3(json_at(d, "last_pos"))) r["last_pos"] = vec3_json(*lp);
    r["vehicles"] = json_at(d, "vehicles").is_array() ? d["vehicles"] : Json::array();
    Json owned = Json::object(), house = Json::object();
    for (auto& [id, h] : houses_) {
        owned[id] = h.owner_name;
        if (h.owner == p.acct.id && house.empty()) {
            const HouseDef* def = eco_.house(id);
            house = Json{{"id", id},
                         {"pos", vec3_json(def ? def->pos : Vec3d{})},
                         {"vault", h.vault},
                         {"vault_weight", std::round(bag_weight(h.vault, eco_) * 100) / 100},
                         {"vault_max", eco_.house_vault(def ? def->level : 1)}};
        }
    }
    r["houses_owned"] = std::move(owned);
    r["house"] = std::move(house);
    Json chest = json_at(d, "chest").is_object() ? d["chest"] : Json::object();
    r["chest_weight"] = std::round(bag_weight(chest, eco_) * 100) / 100;
    r["chest"] = std::move(chest);
    Json groups = Json::object(), org = Json::object();
    const Json& o = json_at(d, "org");
    std::string org_name = json_str(o, "name");
    if (!org_name.empty()) {
        groups[org_name] = json_str(o, "rank", "Membro");
        Json online = Json::array();
        for (auto& [id, other] : by_id_)
            if (json_str(json_at(other->acct.data, "org"), "name") == org_name)
                online.push_back(Json::array(
                    {other->acct.name, json_str(json_at(other->acct.data, "org"), "rank")}));
        auto f = factions_.find(org_name);
        org = Json{{"name", org_name},
                   {"rank", json_str(o, "rank", "Membro")},
                   {"bank", f == factions_.end() ? 0 : f->second},
                   {"leader", json_bool(o, "leader")},
                   {"online", std::move(online)}};
    }
    r["groups"] = std::move(groups);
    r["org"] = std::move(org);
    r["inbox"] = p.inbox;
    Json feed = Json::array();
    for (const auto& post : feed_)
        feed.push_back(post);
    r["feed"] = std::move(feed);
    return r;
}

// --- applying outcomes ---

void ServerCore::applied(Outcome& o) {
    const Change& c = o.change();
    std::set<int64_t> update(o.changed_accounts().begin(), o.changed_accounts().end());
    for (auto& [id, fx] : o.effects())
        if (fx.is_object() && !fx.empty()) update.insert(id);
    for (const auto& [id, row] : c.accounts)
        if (Player* p = player_by_account(id)) p->acct.data = row.data;
    bool owners_changed = false;
    for (const auto& [id, h] : c.houses) {
        auto live = houses_.find(id);
        if (!h) {
            if (live != houses_.end()) owners_changed = true;
            houses_.erase(id);
            continue;
        }
        if (live == houses_.end() || live->second.owner != h->owner) owners_changed = true;
        if (live != houses_.end() && live->second.owner != h->owner)
            update.insert(live->second.owner);
        houses_[id] = HouseState{h->owner, h->owner_name, h->vault};
        update.insert(h->owner);
    }
    for (const auto& [name, bank] : c.factions) {
        factions_[name] = bank;
        for (auto& [pid, p] : by_id_)
            if (json_str(json_at(p->acct.data, "org"), "name") == name) update.insert(p->acct.id);
    }
    if (!c.posts.empty()) update.insert(o.actor.acct.id);  // the author sees the new feed
    for (const auto& post : c.posts) {
        feed_.push_back(Json{{"n", post.author}, {"t", post.text}});
        while (feed_.size() > size_t(FEED_MAX))
            feed_.pop_front();
    }
    for (const auto& m : c.messages) {
        for (const std::string* who : {&m.from, &m.to}) {
            Player* p = player_by_name(*who);
            if (!p || (who == &m.to && m.to == m.from)) continue;
            p->inbox.push_back(
                Json{{"f", m.from}, {"c", *who == m.from ? m.to : m.from}, {"t", m.text}});
            while (p->inbox.size() > size_t(INBOX_MAX))
                p->inbox.erase(p->inbox.begin());
            update.insert(p->acct.id);
        }
    }
    for (const auto& [key, count] : c.stock)
        stock_[key] = count;
    for (const auto& n : o.notices())
        if (Player* p = player_by_account(n.account)) notice(*p, n.kind, n.text);
    if (owners_changed)
        for (auto& [pid, p] : by_id_)
            update.insert(p->acct.id);
    for (int64_t id : update) {
        Player* p = player_by_account(id);
        if (!p) continue;
        auto fx = o.effects().find(id);
        send_account(*p, fx == o.effects().end() ? Json::object() : fx->second);
    }
}

// --- places ---

std::optional<Vec3d> ServerCore::nearest_spot(const Player& p, std::string_view kind,
                                              double range) const {
    std::optional<Vec3d> best;
    double best_d = range;
    for (const auto& s : eco_.spots(kind)) {
        double d = distance(p.pos, s);
        if (d <= best_d) {
            best_d = d;
            best = s;
        }
    }
    return best;
}

bool ServerCore::near_spot(const Player& p, std::initializer_list<std::string_view> kinds,
                           double range) const {
    if (!p.has_pos) return false;
    for (auto k : kinds)
        if (nearest_spot(p, k, range).has_value()) return true;
    return false;
}

bool ServerCore::in_group(const Player& p, std::string_view flag) const {
    std::string org = json_str(json_at(p.acct.data, "org"), "name");
    return !org.empty() && eco_.group_flag(org, flag);
}

Player* ServerCore::nearest_player(Player& p, double range) {
    Player* best = nullptr;
    double best_d = range;
    for (auto& [id, other] : by_id_) {
        if (other == &p || !other->has_pos) continue;
        double d = distance(p.pos, other->pos);
        if (d < best_d) {
            best_d = d;
            best = other;
        }
    }
    return best;
}

Vec3d ServerCore::hospital_for(const Player& p) const {
    auto list = eco_.spots("hospital");
    if (list.empty()) return SPAWNS[0].pos;
    const Vec3d* best = &list[0];
    for (const auto& h : list)
        if (distance(p.pos, h) < distance(p.pos, *best)) best = &h;
    return *best;
}

Vec3d ServerCore::jail_pos() const {
    return eco_.rule_pos("jail").value_or(Vec3d{400, 30, 900});
}

Vec3d ServerCore::jail_exit() const {
    return eco_.rule_pos("jail_exit").value_or(SPAWNS[0].pos);
}

std::string ServerCore::new_plate() {
    int64_t n = store_->next_counter("plate");
    static const char* L = "ABCDEFGHJKLMNPRSTUVWXYZ";
    std::string s;
    int64_t k = n / 10000;
    for (int i = 0; i < 3; ++i) {
        s.insert(s.begin(), L[k % 23]);
        k /= 23;
    }
    return fmt::format("{}-{:04d}", s, n % 10000);
}

// --- the tick ---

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

void ServerCore::save_positions() {
    Change c;
    for (auto& [id, p] : by_id_) {
        if (p->has_pos) p->acct.data["last_pos"] = vec3_json(p->pos);
        c.accounts[p->acct.id] = p->acct;
    }
    if (!store_->commit(c)) warnf("[server] periodic save failed: {}", store_->last_error());
}

void ServerCore::tick(double now) {
    now_ = now;
    double dt = last_tick_ < 0 ? 0 : std::clamp(now - last_tick_, 0.0, 5.0);
    last_tick_ = now;
    // Connections that never say hello are dropped.
    std::vector<PeerId> stale;
    for (auto& [peer, p] : peers_)
        if (!p->joined && now - p->connected_at > HELLO_TIMEOUT) stale.push_back(peer);
    for (PeerId peer : stale) {
        out_.disconnect(peer);
        peers_[peer]->connected_at = now;  // asked once; the transport reports the drop
    }
    for (auto& [id, p] : by_id_)
        update_needs(*p, dt);
    if (now - last_save_ >= SAVE_PERIOD) {
        last_save_ = now;
        save_positions();
    }
    double restock = eco_.rule("restock_minutes", 10) * 60;
    if (restock > 0 && now - last_restock_ >= restock) {
        last_restock_ = now;
        Change c;
        for (auto& [key, count] : stock_)
            if (auto start = eco_.shop_stock(key.first, key.second); start && count < *start)
                c.stock[key] = *start;
        if (!c.stock.empty() && store_->commit(c))
            for (auto& [key, count] : c.stock)
                stock_[key] = count;
    }
    announce_arrivals();
    send_snapshots();
}

void ServerCore::announce_arrivals() {
    if (arrivals_.empty()) return;
    // Announcing a tick's arrivals together keeps a crowd logging in from costing one packet
    // per pair of players. A newcomer already got everyone before it in its own first list, so
    // it hears only of those who came after it.
    Packet all = make_join(arrivals_);
    std::unordered_map<uint16_t, size_t> position;
    for (size_t i = 0; i < arrivals_.size(); ++i)
        position[arrivals_[i].first] = i;
    for (auto& [id, p] : by_id_) {
        auto it = position.find(id);
        if (it == position.end()) {
            send(*p, CH_RELIABLE, true, all);
        } else if (it->second + 1 < arrivals_.size()) {
            std::span<const std::pair<uint16_t, std::string>> later(
                arrivals_.data() + it->second + 1, arrivals_.size() - it->second - 1);
            send(*p, CH_RELIABLE, true, make_join(later));
        }
    }
    arrivals_.clear();
}

void ServerCore::send_snapshots() {
    std::vector<SnapSource> sources;
    sources.reserve(by_id_.size());
    std::vector<Player*> receivers;
    receivers.reserve(by_id_.size());
    for (auto& [id, p] : by_id_) {
        receivers.push_back(p);
        if (p->has_pos) sources.push_back({id, p->state, float(p->pos[0]), float(p->pos[2])});
    }
    SnapshotBuilder builder(sources, VIEW_RANGE);
    std::vector<SnapEntry> entries;
    for (Player* p : receivers) {
        entries.clear();
        if (p->has_pos)
            builder.nearest(p->id, float(p->pos[0]), float(p->pos[2]), MAX_SNAPSHOT, entries);
        send(*p, CH_STATE, false,
             make_snap(uint16_t(std::min<size_t>(joined_count_, 65535)), entries));
    }
}

void ServerCore::save_all() {
    save_positions();
}

}  // namespace vel
