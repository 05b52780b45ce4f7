#pragma once
// The server's figures for operators, written by the server's thread and read by the metrics
// endpoint's thread (atomics; the refusal table under its own lock). `render` gives them in the
// Prometheus text format.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace vel::server {

class Histogram {
  public:
    static constexpr std::array<double, 10> BOUNDS = {0.0005, 0.001, 0.0025, 0.005, 0.01,
                                                      0.025,  0.05,  0.1,    0.25,  1.0};
    void observe(double seconds);
    // Appends "name_bucket{le=...}", "name_sum" and "name_count" lines.
    void render(std::string& out, const char* name, const char* help) const;

  private:
    std::array<std::atomic<uint64_t>, BOUNDS.size() + 1> counts_{};
    std::atomic<uint64_t> sum_ns_{0};
};

struct ServerMetrics {
    std::atomic<int64_t> players_online{0};
    std::atomic<uint64_t> joins{0};
    std::atomic<uint64_t> bytes_in{0}, bytes_out{0};
    std::atomic<uint64_t> budget_refusals{0};  // requests dropped by a rate or write budget
    std::atomic<uint64_t> commit_errors{0}, commit_conflicts{0};
    std::atomic<double> last_snapshot{-1};  // monotonic seconds of the last snapshot round
    Histogram tick_seconds, commit_seconds;

    // Counts a refused hello under a short reason name found from the text it was told.
    void refused(const std::string& text);
    void snapshot_sent(double now) { last_snapshot.store(now); }
    std::map<std::string, uint64_t> refusals() const;
    // now: the monotonic clock, for the snapshot age.
    std::string render(double now) const;

  private:
    mutable std::mutex mu_;
    std::map<std::string, uint64_t> refusals_;
};

// The reason name of a refusal text ("full", "banned", "version"...; "other" when unknown).
std::string refusal_reason(const std::string& text);

}  // namespace vel::server
