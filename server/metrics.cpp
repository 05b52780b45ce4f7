/*
 * Collects counts and timings and writes them out as text for a scrape. Histograms and plain
 * counters are atomics read one by one, so a render taken while the server runs may mix figures
 * from slightly different moments. Refusals go through a mutex, because their map grows as new
 * reasons appear.
 */
#include "server/metrics.h"

#include <fmt/format.h>

#include <string_view>

namespace vel::server {

void Histogram::observe(double seconds) {
    size_t i = 0;
    while (i < BOUNDS.size() && seconds > BOUNDS[i])
        ++i;
    counts_[i].fetch_add(1, std::memory_order_relaxed);
    // A negative time adds 0, since converting a negative double to an unsigned integer is
    // undefined.
    sum_ns_.fetch_add(uint64_t(std::max(0.0, seconds) * 1e9), std::memory_order_relaxed);
}

void Histogram::render(std::string& out, const char* name, const char* help) const {
    out += fmt::format("# HELP {} {}\n# TYPE {} histogram\n", name, help, name);
    uint64_t total = 0;
    for (size_t i = 0; i < BOUNDS.size(); ++i) {
        // Stored counts are per bucket but the format wants them cumulative: 2, 1, 4 is written as
        // 2, 3, 7.
        total += counts_[i].load(std::memory_order_relaxed);
        out += fmt::format("{}_bucket{{le=\"{}\"}} {}\n", name, BOUNDS[i], total);
    }
    total += counts_[BOUNDS.size()].load(std::memory_order_relaxed);
    out += fmt::format("{}_bucket{{le=\"+Inf\"}} {}\n", name, total);
    // The count reuses the running total, so it equals the +Inf bucket even if observe runs
    // meanwhile.
    out += fmt::format("{}_sum {:.9f}\n{}_count {}\n", name,
                       double(sum_ns_.load(std::memory_order_relaxed)) * 1e-9, name, total);
}

// Matches the start of the text and the first hit wins. These prefixes must follow the wording of
// the refusal messages: a reworded one is counted as "other".
std::string refusal_reason(const std::string& text) {
    static const std::pair<std::string_view, const char*> KNOWN[] = {
        {"Versao", "version"},
        {"Nome invalido", "name"},
        {"Identificacao", "token"},
        {"Este aparelho", "device_name"},
        {"Servidor cheio", "full"},
        {"O nome", "name_taken"},
        {"Muitas contas", "account_rate"},
        {"Esta conta esta banida", "banned"},
        {"Esta conta ja esta", "online_elsewhere"},
        {"Erro interno", "internal"}};
    for (const auto& [prefix, reason] : KNOWN)
        if (text.rfind(prefix, 0) == 0) return reason;
    return "other";
}

void ServerMetrics::refused(const std::string& text) {
    std::lock_guard lk(mu_);
    ++refusals_[refusal_reason(text)];
}

// Returns a copy, so render formats the table without holding the lock that refused needs.
std::map<std::string, uint64_t> ServerMetrics::refusals() const {
    std::lock_guard lk(mu_);
    return refusals_;
}

std::string ServerMetrics::render(double now) const {
    std::string out;
    auto one = [&](const char* name, const char* type, const char* help, auto value) {
        out +=
            fmt::format("# HELP {} {}\n# TYPE {} {}\n{} {}\n", name, help, name, type, name, value);
    };
    one("velmora_players_online", "gauge", "Players in the game now.", players_online.load());
    one("velmora_joins_total", "counter", "Hellos that joined.", joins.load());
    out +=
        "# HELP velmora_refusals_total Hellos refused, by reason.\n"
        "# TYPE velmora_refusals_total counter\n";
    for (const auto& [reason, n] : refusals())
        out += fmt::format("velmora_refusals_total{{reason=\"{}\"}} {}\n", reason, n);
    tick_seconds.render(out, "velmora_tick_seconds", "CPU time of one server tick.");
    one("velmora_received_bytes_total", "counter", "Bytes received from clients.", bytes_in.load());
    one("velmora_sent_bytes_total", "counter", "Bytes sent to clients.", bytes_out.load());
    // Loaded once, so the test and the subtraction use the same value. Before the first snapshot
    // round the age is given as -1; with last at 100 and now at 100.5 it is 0.5.
    double last = last_snapshot.load();
    one("velmora_snapshot_age_seconds", "gauge", "Seconds since the last snapshot round.",
        last < 0 ? -1.0 : now - last);
    one("velmora_budget_refusals_total", "counter",
        "Requests dropped by a per-player rate or the server's write budget.",
        budget_refusals.load());
    commit_seconds.render(out, "velmora_store_commit_seconds", "Latency of store commits.");
    one("velmora_store_commit_errors_total", "counter", "Store commits that failed.",
        commit_errors.load());
    one("velmora_store_commit_conflicts_total", "counter",
        "Store commits refused because another server changed their base.",
        commit_conflicts.load());
    return out;
}

}  // namespace vel::server
