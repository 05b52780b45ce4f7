// The record a player is sent (S_ACCOUNT) and applying a committed outcome to the live state.
#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/log.h"
#include "game/records/account.h"
#include "server/core.h"
#include "server/outcome.h"

namespace vel::server {

using namespace proto;

namespace {
constexpr int FEED_MAX = 30, INBOX_MAX = 30;
constexpr size_t ORG_ONLINE_MAX = 100;  // members listed as online in a record
// A record must fit one str (65535 bytes) with room to spare for the effects.
constexpr size_t RECORD_MAX = 56000;
}  // namespace

void ServerCore::send_account(Player& p, const Json& fx) {
    follow_health(p, fx);
    Json rec = bounded_record(account_record(p));
    if (fx.is_object() && !fx.empty()) rec["fx"] = fx;
    send(p, CH_RELIABLE, true, make_account(rec));
}

void ServerCore::follow_health(Player& p, const Json& fx) {
    // As the client applies them: health and damage change it while conscious, within 0..100,
    // and a revive brings it back to full.
    if (!fx.is_object()) return;
    const double add = json_real(fx, "health", 0), hurt = json_real(fx, "damage", 0);
    if (p.health > 0 && std::isfinite(add)) p.health = std::clamp(p.health + add, 0.0, 100.0);
    if (p.health > 0 && std::isfinite(hurt)) p.health = std::clamp(p.health - hurt, 0.0, 100.0);
    if (fx.contains("revive")) p.health = 100;
}

Json ServerCore::bounded_record(Json rec) const {
    // What grows without the player's doing goes first (the feed, the inbox, the faction's
    // online list), then the largest remaining lists, halved until the text fits. Only the
    // view shrinks: the stored account keeps everything.
    size_t size = json_dump(rec).size();
    if (size <= RECORD_MAX) return rec;
    warnf("[server] the record of {} is {} bytes; trimming it", json_str(rec, "name"), size);
    auto halve = [](Json& v) {
        if (v.is_array()) {
            v.erase(v.begin(), v.begin() + std::ptrdiff_t((v.size() + 1) / 2));
        } else if (v.is_object()) {
            size_t drop = (v.size() + 1) / 2;
            while (drop-- > 0 && !v.empty())
                v.erase(std::prev(v.end()));
        }
    };
    Json* order[] = {&rec["feed"],  &rec["inbox"],         &rec["org"]["online"],
                     &rec["chest"], &rec["houses_owned"],  &rec["vehicles"],
                     &rec["items"], &rec["house"]["vault"]};
    for (Json* v : order)
        while (size > RECORD_MAX && !v->empty() && (v->is_array() || v->is_object())) {
            halve(*v);
            size = json_dump(rec).size();
        }
    return rec;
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
        for (auto& [id, other] : by_id_) {
            if (online.size() >= ORG_ONLINE_MAX) break;
            const Json& their = json_at(other->acct.data, "org");
            if (json_str(their, "name") == org_name)
                online.push_back(Json::array({other->acct.name, json_str(their, "rank")}));
        }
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
    r["feed"] = feed_view_;
    return r;
}

void ServerCore::refresh_feed_view() {
    // Every record carries the feed, and every player is sent records all the time: only the
    // newest posts that fit a few kilobytes go in (the newest one always).
    constexpr size_t FEED_BYTES = 4096;
    std::vector<const Json*> newest;
    size_t bytes = 0;
    for (auto it = feed_.rbegin(); it != feed_.rend(); ++it) {
        size_t n = json_dump(*it).size() + 1;
        if (!newest.empty() && bytes + n > FEED_BYTES) break;
        bytes += n;
        newest.push_back(&*it);
    }
    feed_view_ = Json::array();
    for (auto it = newest.rbegin(); it != newest.rend(); ++it)
        feed_view_.push_back(**it);
}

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
    // A faction vault's balance reaches the other members with their next record: sending every
    // member a record listing every member would cost the square of the faction's size.
    for (const auto& [name, bank] : c.factions)
        factions_[name] = bank;
    if (!c.posts.empty()) update.insert(o.actor.acct.id);  // the author sees the new feed
    for (const auto& post : c.posts) {
        feed_.push_back(Json{{"n", post.author}, {"t", post.text}});
        while (feed_.size() > size_t(FEED_MAX))
            feed_.pop_front();
    }
    if (!c.posts.empty()) refresh_feed_view();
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

}  // namespace vel::server
