#pragma once
// A few threads that share out independent pieces of one job with the calling thread, which
// waits until all are done. The server's tick uses them for the snapshots: each receiver's is
// built from the same positions, read only while the job runs.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vel::server {

class Workers {
  public:
    // threads: helpers besides the caller (0 = the caller does everything).
    explicit Workers(int threads);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Calls piece(i, worker) for every i in [0, count), spread over the threads; worker is the
    // index (0 .. size() - 1) of the thread running it, for per-thread scratch. Returns when
    // every piece is done. Pieces must not throw.
    void run(size_t count, const std::function<void(size_t, size_t)>& piece);
    size_t size() const { return threads_.size() + 1; }

  private:
    void loop(size_t worker);
    void work(size_t worker);

    std::vector<std::thread> threads_;
    std::mutex mu_;
    std::condition_variable wake_, done_;
    const std::function<void(size_t, size_t)>* piece_ = nullptr;
    size_t count_ = 0, busy_ = 0;
    uint64_t round_ = 0;
    std::atomic<size_t> next_{0};
    bool stop_ = false;
};

}  // namespace vel::server
