/*
 * Runs real worker threads to check that a group runs each index once within its cap, that a
 * waiting thread does work itself, and that low-priority jobs leave a worker free. Jobs report
 * through atomics and gauges on the test's stack. The pool is usually declared before them and so
 * destroyed after them, which is why a test must wait for its jobs before it returns. Blocking
 * jobs spin on a release flag that has to be set before anyone waits for them.
 */
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/jobs/worker_pool.h"

using vel::JobPriority;
using vel::WorkerPool;
using namespace std::chrono_literals;

namespace {
// Tracks how many callers are inside at once.
struct Gauge {
    std::atomic<int> now{0}, peak{0};
    void enter() {
        // A failed exchange reloads p, so the loop ends once another thread has recorded a peak of
        // at least n. If two threads arrive as 3 and 4, the peak ends at 4 in either order.
        int n = ++now;
        int p = peak.load();
        while (n > p && !peak.compare_exchange_weak(p, n)) {
        }
    }
    void leave() { --now; }
};
}  // namespace

TEST(WorkerPool, DefaultSizeIsProcessorsLessOneAtLeastTwo) {
    EXPECT_GE(WorkerPool::default_thread_count(), 2);
    WorkerPool pool;
    EXPECT_EQ(pool.thread_count(), WorkerPool::default_thread_count());
}

TEST(WorkerPool, GroupRunsEveryItemOnceWithinItsWorkerCap) {
    WorkerPool pool(6);
    for (int cap : {1, 2, 3, 0}) {
        const uint32_t n = 60;
        std::vector<std::atomic<int>> hits(n);
        Gauge g;
        auto id = pool.add_group(
            [&](uint32_t i) {
                g.enter();
                std::this_thread::sleep_for(1ms);
                hits[i]++;
                g.leave();
            },
            n, cap, JobPriority::High, "cap test");
        pool.wait_group(id);  // the waiting thread helps, but never beyond the cap
        EXPECT_TRUE(pool.is_group_done(id));
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(hits[i].load(), 1) << i;
        // A cap of 0 sets no limit for the group, so the bound is the pool's thread count, which
        // the helping waiter must not push higher.
        if (cap > 0)
            EXPECT_LE(g.peak.load(), cap);
        else
            EXPECT_LE(g.peak.load(), pool.thread_count());
        EXPECT_GE(g.peak.load(), 1);
    }
}

TEST(WorkerPool, WaitingCannotDeadlockOnABusyPool) {
    WorkerPool pool(2);
    std::atomic<bool> release{false};
    // Occupy every worker with long tasks.
    std::vector<WorkerPool::Id> blockers;
    for (int i = 0; i < 2; ++i)
        blockers.push_back(pool.add_task([&] {
            while (!release)
                std::this_thread::sleep_for(1ms);
        }));
    // Gives both workers time to pick up a blocker before the group is queued.
    std::this_thread::sleep_for(20ms);
    std::atomic<int> sum{0};
    auto g = pool.add_group([&](uint32_t i) { sum += int(i); }, 100, 1);
    pool.wait_group(g);  // runs it here while the workers are stuck
    // 0 + 1 + ... + 99 = 4950, reached while release is still false.
    EXPECT_EQ(sum.load(), 4950);

    // A job that waits for a nested group from inside a worker.
    std::atomic<int> inner{0};
    auto outer = pool.add_task([&] {
        auto nested = pool.add_group([&](uint32_t) { inner++; }, 10, 2);
        pool.wait_group(nested);
    });
    // Has to come before the waits on the blockers, which cannot end until it is true.
    release = true;
    pool.wait_task(outer);
    EXPECT_EQ(inner.load(), 10);
    for (auto b : blockers)
        pool.wait_task(b);
}

TEST(WorkerPool, LowPriorityNeverTakesEveryThread) {
    WorkerPool pool(3);
    std::atomic<bool> release{false};
    Gauge low;
    std::vector<WorkerPool::Id> lows;
    for (int i = 0; i < 6; ++i)
        lows.push_back(pool.add_task(
            [&] {
                low.enter();
                while (!release)
                    std::this_thread::sleep_for(1ms);
                low.leave();
            },
            JobPriority::Low));
    std::this_thread::sleep_for(30ms);
    // A high-priority task still finds a worker without help from the waiting thread.
    std::atomic<bool> ran{false};
    auto high = pool.add_task([&] { ran = true; });
    // Polls instead of calling wait_task, which could run the job on this thread and hide a
    // starved pool.
    for (int i = 0; i < 2000 && !ran; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(ran.load());
    EXPECT_LE(low.peak.load(), 2);
    release = true;
    pool.wait_task(high);
    for (auto id : lows)
        pool.wait_task(id);
    EXPECT_EQ(low.now.load(), 0);
}

TEST(WorkerPool, IdsReportDoneAndEmptyGroupsFinishAtOnce) {
    WorkerPool pool(2);
    auto empty = pool.add_group([](uint32_t) {}, 0);
    EXPECT_TRUE(pool.is_group_done(empty));
    pool.wait_group(empty);
    EXPECT_TRUE(pool.is_task_done(123456));  // never issued
    std::atomic<int> n{0};
    auto t = pool.add_task([&] { n++; });
    pool.wait_task(t);
    EXPECT_TRUE(pool.is_task_done(t));
    EXPECT_EQ(n.load(), 1);
    // Destruction finishes queued work.
    std::atomic<int> later{0};
    {
        // The inner scope destroys the pool before the counter is read, and no job is waited for
        // explicitly.
        WorkerPool p(2);
        for (int i = 0; i < 20; ++i)
            p.add_task([&] { later++; }, JobPriority::Low);
    }
    EXPECT_EQ(later.load(), 20);
}
