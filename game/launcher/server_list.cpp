/*
 * Keeps the launcher's server list and measures each server over UDP. set_servers() fills servers_
 * and status_ in the same order, and start_cycle() then opens one socket per configured server and
 * parks it in pending_. poll() must be called repeatedly afterwards to turn replies or timeouts
 * into status. The text and bar methods only read that status, by the same index.
 */
#include "game/launcher/server_list.h"

#include <algorithm>

#include <fmt/format.h>

#include "game/net/protocol.h"

namespace vel {

ServerEntry ServerEntry::from(const Json& j) {
    ServerEntry e;
    e.name = json_str(j, "name", "SERVIDOR");
    e.host = json_str(j, "host");
    e.platform = json_str(j, "platform", "PC / Mobile");
    const int64_t port = json_int(j, "port", proto::PORT);
    // Checked as 64 bits before narrowing. 65535 falls back to the default too, because the query
    // goes to a port above this one and must still fit 16 bits.
    e.port = port > 0 && port < 65535 ? int(port) : proto::PORT;
    e.max = int(std::clamp<int64_t>(json_int(j, "max", 500), 0, 1 << 30));
    return e;
}

bool ServerEntry::configured() const {
    return !host.empty() && host.find("SEU_IP") == std::string::npos;
}

void ServerList::set_servers(const Json& servers) {
    servers_.clear();
    pending_.clear();
    if (servers.is_array())
        for (const Json& s : servers)
            servers_.push_back(ServerEntry::from(s));
    // status_ has to stay as long as servers_: pending queries and the display methods use one
    // index for both.
    status_.assign(servers_.size(), {});
    for (size_t i = 0; i < servers_.size(); ++i)
        status_[i].max = servers_[i].max;
}

// The status of a server that gets its query out is left alone here, so the last known numbers
// stay on show until poll() has a result.
void ServerList::start_cycle(int64_t now_ms) {
    pending_.clear();
    for (size_t i = 0; i < servers_.size(); ++i) {
        const ServerEntry& s = servers_[i];
        auto offline = [&] {
            status_[i].players = -2;
            status_[i].ok = false;
        };
        if (!s.configured()) {
            offline();
            continue;
        }
        std::optional<uint32_t> ip = lookup_ipv4(s.host);
        Pending p{UdpSocket(), i, now_ms};
        if (!ip || !p.socket.open() ||
            !p.socket.send_to({*ip, uint16_t(s.port + proto::QUERY_OFFSET)}, proto::QUERY_MAGIC)) {
            offline();
            continue;
        }
        pending_.push_back(std::move(p));
    }
}

bool ServerList::poll(int64_t now_ms) {
    bool changed = false;
    // k advances only past a query that is still waiting. A finished one is erased, which moves
    // the next into slot k.
    for (size_t k = 0; k < pending_.size();) {
        Pending& p = pending_[k];
        ServerStatus& st = status_[p.index];
        if (std::optional<Datagram> d = p.socket.receive()) {
            std::string_view text(reinterpret_cast<const char*>(d->data.data()), d->data.size());
            if (auto reply = parse_json_object(text)) {
                st.players = int(json_int(*reply, "players", 0));
                if (json_at(*reply, "max").is_number_integer())
                    st.max = int(json_int(*reply, "max", st.max));
                st.ping = int(now_ms - p.sent_ms);
                st.ok = true;
                changed = true;
            }
        } else if (now_ms - p.sent_ms > TIMEOUT_MS) {
            st.ok = false;
            st.players = -2;
            changed = true;
        } else {
            ++k;
            continue;
        }
        pending_.erase(pending_.begin() + std::ptrdiff_t(k));
    }
    return changed;
}

int ServerList::total_players() const {
    int total = 0;
    for (const ServerStatus& s : status_)
        if (s.ok) total += std::max(0, s.players);
    return total;
}

std::string ServerList::count_line(size_t i) const {
    if (i >= status_.size()) return "--/500";
    const ServerStatus& s = status_[i];
    if (s.ok) return fmt::format("{}/{}  \u2022  {} ms", s.players, s.max, s.ping);
    if (s.players == -2) return "offline";
    return fmt::format("--/{}", servers_[i].max);
}

// Unlike count_line(), this and card_fill() do not check i, which must be below the number of
// servers.
std::string ServerList::card_count(size_t i) const {
    const ServerStatus& s = status_[i];
    if (s.ok) return fmt::format("{}/{}", s.players, std::max(1, s.max));
    if (s.players == -2) return "offline";
    return fmt::format("--/{}", std::max(1, s.max));
}

float ServerList::card_fill(size_t i) const {
    const ServerStatus& s = status_[i];
    if (!s.ok) return 0;
    // 120 players of 500 fill 0.24 of the bar. A maximum of 0 is taken as 1 to avoid dividing by
    // zero.
    return std::clamp(float(s.players) / float(std::max(1, s.max)), 0.0f, 1.0f);
}

}  // namespace vel
