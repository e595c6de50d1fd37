// Work shared over the cores: threads started once and handed one job
// after another (the matchups of a batch, the values of a sweep, the
// sampled fights), the calling thread sharing each job with them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnvale_balance {

// The processors the process may run on (its affinity, as taskset or a
// job's CPU set leaves it), at least 1: every command's default threads.
unsigned cores_available();

class worker_pool {
  public:
    // threads in all, the calling thread among them. A thread the system
    // cannot make (no room for one more stack) is no failure: the ones
    // there are share the work, and a note on standard error says so,
    // naming what they share ("matchups"), the first time it happens.
    worker_pool(unsigned threads, const char* shared);
    ~worker_pool();
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    // The threads that share each job, the calling thread among them.
    unsigned size() const { return static_cast<unsigned>(threads_.size()) + 1; }

    // work(k) for k = 0 ... count - 1, taken in that order by whichever
    // thread is free; returns when every one taken is done. After a failure
    // no further k is taken, and the failure of the lowest k is thrown
    // (every lower k was taken, and so done).
    void run(std::size_t count, const std::function<void(std::size_t)>& work);

  private:
    void serve();
    void share();

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::size_t job_ = 0;     // counts the jobs handed out
    unsigned reporting_ = 0;  // the threads that have yet to finish the job
    bool stopping_ = false;
    const std::function<void(std::size_t)>* work_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::size_t failed_at_ = 0;  // under mutex_
    std::exception_ptr failure_;
    std::vector<std::jthread> threads_;
};

}  // namespace tarnvale_balance
