#pragma once
// Main-thread streaming work, measured step by step, and the per-frame budget that spreads the
// long steps over frames.
//
// StepClock: the microsecond clock the streamer and its far scenery read (the monotonic clock;
// tests install a fake one). FrameBudget: "has this frame's share of a step been used up?",
// read on that clock. StepTimes: the longest single step so far and which it was, plus totals
// per step name, so a benchmark can name the step behind a hitch; beside the clock's time,
// the thread's own CPU time, which tells work from time the thread spent descheduled on a
// busy machine. Main thread only.
#include <time.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vel::streaming {

using StepClock = std::function<uint64_t()>;

// Microseconds of CPU time the calling thread has used.
inline uint64_t thread_cpu_usec() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

struct FrameBudget {
    const StepClock* clock = nullptr;
    uint64_t start_us = 0;
    double limit_ms = 0.0;

    FrameBudget() = default;
    FrameBudget(const StepClock& c, double limit) : clock(&c), start_us(c()), limit_ms(limit) {}
    double used_ms() const { return clock ? double((*clock)() - start_us) / 1000.0 : 0.0; }
    bool spent() const { return used_ms() >= limit_ms; }
};

class StepTimes {
  public:
    struct Step {
        uint64_t longest_us = 0;
        uint64_t longest_cpu_us = 0;
        uint64_t total_us = 0;
        int count = 0;
    };

    void add(const std::string& name, uint64_t usec, uint64_t cpu_usec = 0) {
        Step& s = steps_[name];
        s.total_us += usec;
        ++s.count;
        if (usec > s.longest_us) s.longest_us = usec;
        if (cpu_usec > s.longest_cpu_us) s.longest_cpu_us = cpu_usec;
        if (usec > longest_us_) {
            longest_us_ = usec;
            longest_name_ = name;
        }
        if (cpu_usec > longest_cpu_us_) {
            longest_cpu_us_ = cpu_usec;
            longest_cpu_name_ = name;
        }
        frame_us_ += usec;
        frame_cpu_us_ += cpu_usec;
        frame_log_.push_back({name, usec, cpu_usec});
    }
    // The longest single step since the last reset and its name (empty before any step), by
    // the clock and by the thread's CPU time.
    uint64_t longest_us() const { return longest_us_; }
    const std::string& longest_name() const { return longest_name_; }
    uint64_t longest_cpu_us() const { return longest_cpu_us_; }
    const std::string& longest_cpu_name() const { return longest_cpu_name_; }
    const std::map<std::string, Step>& steps() const { return steps_; }
    // One step of the current frame, in the order the steps ended.
    struct Entry {
        std::string name;
        uint64_t usec = 0, cpu_usec = 0;
    };
    // Step time and CPU time since the last take_frame(), and the steps themselves.
    uint64_t frame_us() const { return frame_us_; }
    uint64_t frame_cpu_us() const { return frame_cpu_us_; }
    const std::vector<Entry>& frame_log() const { return frame_log_; }
    uint64_t take_frame() {
        frame_log_.clear();
        frame_cpu_us_ = 0;
        return std::exchange(frame_us_, 0);
    }
    void reset() { *this = StepTimes{}; }

  private:
    std::map<std::string, Step> steps_;
    uint64_t longest_us_ = 0, longest_cpu_us_ = 0;
    std::string longest_name_, longest_cpu_name_;
    uint64_t frame_us_ = 0, frame_cpu_us_ = 0;
    std::vector<Entry> frame_log_;
};

// Times one step from construction to destruction.
class StepScope {
  public:
    StepScope(StepTimes& times, const StepClock& clock, const char* name)
        : times_(times), clock_(clock), name_(name), start_(clock()), cpu_(thread_cpu_usec()) {}
    ~StepScope() { times_.add(name_, clock_() - start_, thread_cpu_usec() - cpu_); }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;
    // The step turned out to be another (a name that lives as long as the scope).
    void rename(const char* name) { name_ = name; }

  private:
    StepTimes& times_;
    const StepClock& clock_;
    const char* name_;
    uint64_t start_, cpu_;
};

}  // namespace vel::streaming
