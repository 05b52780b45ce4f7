/*
 * Splits a job between waiting helper threads and the caller. run() publishes the job under mu_
 * and raises round_, which wakes each loop(); all then claim indices from next_. The last helper
 * to finish releases run(). Large jobs share these fields, so their calls must not overlap.
 */
#include "server/workers.h"

#include <algorithm>

namespace vel::server {

Workers::Workers(int threads) {
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this, i] { loop(size_t(i) + 1); });
}

Workers::~Workers() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
        t.join();
}

void Workers::work(size_t worker) {
    // Small runs of pieces, so that a thread the machine leaves waiting holds up little.
    constexpr size_t RUN = 16;
    for (;;) {
        // With count_ 100, claims start at 0, 16 and so on to 96, which covers 96 to 99.
        size_t first = next_.fetch_add(RUN);
        if (first >= count_) return;
        for (size_t i = first; i < std::min(count_, first + RUN); ++i)
            (*piece_)(i, worker);
    }
}

void Workers::loop(size_t worker) {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mu_);
            // Comparing rounds ignores spurious wakeups and catches a round published before this
            // wait began.
            wake_.wait(lock, [&] { return stop_ || round_ != seen; });
            if (stop_) return;
            seen = round_;
        }
        work(worker);
        std::lock_guard lock(mu_);
        if (--busy_ == 0) done_.notify_one();
    }
}

void Workers::run(size_t count, const std::function<void(size_t, size_t)>& piece) {
    if (count == 0) return;
    if (threads_.empty() || count < 64) {
        for (size_t i = 0; i < count; ++i)
            piece(i, 0);
        return;
    }
    {
        std::lock_guard lock(mu_);
        piece_ = &piece;
        count_ = count;
        next_ = 0;
        // Every helper checks in, even one that found no pieces left.
        busy_ = threads_.size();
        ++round_;
    }
    wake_.notify_all();
    work(0);
    std::unique_lock lock(mu_);
    done_.wait(lock, [&] { return busy_ == 0; });
    piece_ = nullptr;
}

}  // namespace vel::server
