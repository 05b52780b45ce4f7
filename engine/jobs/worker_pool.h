#pragma once
// A pool of worker threads for decoding, building and downloading work.
//
// Group task: one function called for each work item i in [0, n), spread over at most k
// workers at a time (k <= 0 means as many as the pool has). Single task: one function called
// once. Both have a priority: high-priority work is always taken first; low-priority work never
// occupies every thread, so a high-priority job always finds a free worker soon.
//
// Waiting: wait_group / wait_task block until the work is complete. The waiting thread helps:
// it takes not-yet-started parts of the work it waits for and runs them itself (never more
// than the group's worker cap in total), so waiting from the main thread, or from inside a job,
// cannot deadlock on a busy pool.
//
// Ids are never reused; an id whose work is complete (or was never issued) reports done. The
// functions run on worker threads (or the waiting thread) and must not throw; what they touch
// is theirs to lock. Every member is thread-safe. Destruction runs all queued work, then joins.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vel {

enum class JobPriority : uint8_t { High, Low };

class WorkerPool {
  public:
    using GroupFn = std::function<void(uint32_t index)>;
    using TaskFn = std::function<void()>;
    using Id = uint64_t;

    // threads <= 0: logical processors - 1, at least 2.
    explicit WorkerPool(int threads = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The process-wide pool (made on first use with the default thread count).
    static WorkerPool& shared();
    static int default_thread_count();

    Id add_group(GroupFn fn, uint32_t count, int max_workers = 0,
                 JobPriority priority = JobPriority::High, std::string label = {});
    Id add_task(TaskFn fn, JobPriority priority = JobPriority::High, std::string label = {});

    bool is_group_done(Id group) const { return is_done(group); }
    bool is_task_done(Id task) const { return is_done(task); }
    // Items of the group finished so far (count once it is done and forgotten: returns 0 then).
    uint32_t group_completed(Id group) const;
    void wait_group(Id group) { wait(group); }
    void wait_task(Id task) { wait(task); }

    int thread_count() const { return int(threads_.size()); }

  private:
    struct Job;
    // One queue entry: a worker that takes it runs items of its job until none are left.
    struct Runner {
        std::shared_ptr<Job> job;
    };

    bool is_done(Id id) const;
    void wait(Id id);
    void worker_main();
    bool take_runner(Runner& out);  // with the lock held
    void run(Runner& r, std::unique_lock<std::mutex>& lock);
    void push(std::shared_ptr<Job> job, int runners);

    // The queue lock; the job table also has its own, so that polling whether work is done
    // (every frame, from the main thread) never waits behind workers taking runners. The
    // table changes only with both held, so either one is enough to read it.
    mutable std::mutex mutex_;
    mutable std::mutex live_mutex_;
    std::condition_variable work_cv_;  // workers wait for runners
    std::condition_variable done_cv_;  // waiters wait for completions
    std::deque<Runner> high_, low_;
    std::unordered_map<Id, std::shared_ptr<Job>> live_;
    std::vector<std::thread> threads_;
    Id next_id_ = 1;
    int running_low_ = 0;
    int max_low_ = 1;
    bool stopping_ = false;
};

}  // namespace vel
