/*
 * Runs counted jobs on a fixed set of threads. A job is queued as several runner entries, and each
 * runner claims items one at a time from the job's shared counter, so the number of entries limits
 * how many threads work on it at once. A job stays in live_ until its last item has finished; its
 * absence there is what is_done and wait take as completion. Where both locks are needed, mutex_
 * is taken before live_mutex_, and new code must keep that order to avoid deadlock.
 */
#include "engine/jobs/worker_pool.h"

#include <algorithm>
#include <atomic>

#include "engine/os/device.h"

namespace vel {

// Shared by its runners and the live_ table. next can run past count, as each runner may make one
// failed claim; completed stops at count.
struct WorkerPool::Job {
    Id id = 0;
    GroupFn fn;
    uint32_t count = 0;
    JobPriority priority = JobPriority::High;
    std::string label;
    std::atomic<uint32_t> next{0};       // next item to claim
    std::atomic<uint32_t> completed{0};  // items finished
    int queued_runners = 0;              // guarded by the pool's mutex
};

int WorkerPool::default_thread_count() {
    // Leaves one processor for the rest of the program: 8 logical processors give 7 threads, while
    // 1 or 2 give 2.
    return std::max(2, os::logical_processors() - 1);
}

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool;
    return pool;
}

WorkerPool::WorkerPool(int threads) {
    if (threads <= 0) threads = default_thread_count();
    // Low-priority runners may hold all threads but one, so 3 out of 4. The floor of 1 lets
    // low-priority work run in a pool of one thread.
    max_low_ = std::max(1, threads - 1);
    threads_.reserve(size_t(threads));
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { worker_main(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_cv_.notify_all();
    for (auto& t : threads_)
        t.join();
}

// Call with mutex_ held: it changes the queues and queued_runners.
void WorkerPool::push(std::shared_ptr<Job> job, int runners) {
    auto& q = job->priority == JobPriority::High ? high_ : low_;
    job->queued_runners = runners;
    for (int i = 0; i < runners; ++i)
        q.push_back(Runner{job});
}

WorkerPool::Id WorkerPool::add_group(GroupFn fn, uint32_t count, int max_workers,
                                     JobPriority priority, std::string label) {
    auto job = std::make_shared<Job>();
    job->fn = std::move(fn);
    job->count = count;
    job->priority = priority;
    job->label = std::move(label);
    int cap = max_workers <= 0 ? thread_count() : max_workers;
    // More runners than items would be useless: a cap of 7 with 3 items gives 3. The comparison is
    // made in 64 bits because count may not fit an int.
    int runners = int(std::min<uint64_t>(uint64_t(cap), count));
    {
        std::lock_guard lock(mutex_);
        job->id = next_id_++;
        if (count == 0) return job->id;  // nothing to do: done at once
        std::lock_guard live(live_mutex_);
        // Entered in the table under the same lock as the runners, so no worker can finish the job
        // before it is listed.
        live_[job->id] = job;
        push(job, runners);
    }
    // Wake as many workers as there are runners: waking the whole pool for a small group
    // costs the caller a system call's worth of work per sleeping thread.
    if (runners >= thread_count()) {
        work_cv_.notify_all();
    } else {
        for (int i = 0; i < runners; ++i)
            work_cv_.notify_one();
    }
    return job->id;
}

WorkerPool::Id WorkerPool::add_task(TaskFn fn, JobPriority priority, std::string label) {
    // A task is a group of one item whose index is ignored.
    return add_group([f = std::move(fn)](uint32_t) { f(); }, 1, 1, priority, std::move(label));
}

bool WorkerPool::is_done(Id id) const {
    std::lock_guard lock(live_mutex_);
    return !live_.count(id);
}

uint32_t WorkerPool::group_completed(Id id) const {
    std::lock_guard lock(live_mutex_);
    auto it = live_.find(id);
    return it == live_.end() ? 0 : it->second->completed.load();
}

bool WorkerPool::take_runner(Runner& out) {
    // Each queue is first in, first out. A low-priority runner also takes one of the max_low_
    // slots, which worker_main gives back after the run.
    if (!high_.empty()) {
        out = std::move(high_.front());
        high_.pop_front();
    } else if (!low_.empty() && running_low_ < max_low_) {
        out = std::move(low_.front());
        low_.pop_front();
        ++running_low_;
    } else {
        return false;
    }
    --out.job->queued_runners;
    return true;
}

// Called with the lock held; runs unlocked and returns with the lock held again.
void WorkerPool::run(Runner& r, std::unique_lock<std::mutex>& lock) {
    // The runner's shared_ptr keeps this reference valid after the job has left live_.
    Job& job = *r.job;
    lock.unlock();
    for (;;) {
        // The atomic add gives each index to exactly one runner. With 3 items, the claims return
        // 0, 1 and 2, and a claim of 3 or more means nothing is left.
        uint32_t i = job.next.fetch_add(1);
        if (i >= job.count) break;
        job.fn(i);
        if (job.completed.fetch_add(1) + 1 == job.count) break;
    }
    lock.lock();
    // Several runners can see the full count here. The lookup in live_, made under the lock, lets
    // only the first one do the completion work.
    if (job.completed.load() == job.count && live_.count(job.id)) {
        {
            std::lock_guard live(live_mutex_);
            live_.erase(job.id);
        }
        // Its other runners have nothing left to claim.
        auto drop = [&](std::deque<Runner>& q) {
            std::erase_if(q, [&](const Runner& x) { return x.job.get() == &job; });
        };
        if (job.queued_runners > 0) {
            drop(high_);
            drop(low_);
            job.queued_runners = 0;
        }
        // Waiters for different jobs share this condition variable, so all are woken and each
        // checks its own id.
        done_cv_.notify_all();
    }
}

void WorkerPool::worker_main() {
    std::unique_lock lock(mutex_);
    for (;;) {
        Runner r;
        if (take_runner(r)) {
            const bool low = r.job->priority == JobPriority::Low;
            run(r, lock);
            if (low) {
                --running_low_;
                if (!low_.empty()) work_cv_.notify_one();
            }
            continue;
        }
        if (stopping_ && high_.empty() && low_.empty()) return;
        work_cv_.wait(lock);
    }
}

void WorkerPool::wait(Id id) {
    std::unique_lock lock(mutex_);
    auto it = live_.find(id);
    if (it == live_.end()) return;
    std::shared_ptr<Job> job = it->second;
    while (live_.count(id)) {
        // Help: take one of this job's queued runners, so the cap still holds.
        Runner mine;
        // The counter spares a search of the queue when no runner of this job is waiting there.
        if (job->queued_runners > 0) {
            auto& q = job->priority == JobPriority::High ? high_ : low_;
            auto r =
                std::find_if(q.begin(), q.end(), [&](const Runner& x) { return x.job == job; });
            if (r != q.end()) {
                mine = std::move(*r);
                q.erase(r);
                --job->queued_runners;
            }
        }
        if (mine.job) {
            run(mine, lock);
            continue;
        }
        // The rest of the job is in other threads' hands. A wake may belong to another job, hence
        // the loop over live_.
        done_cv_.wait(lock);
    }
}

}  // namespace vel
