// Work shared over the cores: threads started once and handed one job
// after another (the matchups of a batch, the values of a sweep, the
// sampled fights), the calling thread sharing each job with them; and a
// long job worked out on them a batch at a time.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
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
    // (every lower k was taken, and so done). A job does not wait for a
    // thread that has not woken to it (the machine busy with other work):
    // that one joins whichever job is on when it wakes, or none.
    void run(std::size_t count, const std::function<void(std::size_t)>& work);

  private:
    // A job's number in the top 32 bits of next_, the k it hands out next
    // in the others: a thread takes a k of the job it woke to, or none.
    static constexpr int job_shift = 32;
    static constexpr std::uint64_t k_mask = (std::uint64_t{1} << job_shift) - 1;

    void serve();
    void share(std::uint64_t job, const std::function<void(std::size_t)>& work, std::size_t count);
    void run_part(std::size_t from, std::size_t count,
                  const std::function<void(std::size_t)>& work);

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::uint64_t job_ = 0;  // counts the jobs handed out
    bool stopping_ = false;
    const std::function<void(std::size_t)>* work_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::uint64_t> next_{0};
    std::atomic<std::size_t> finished_{0};  // the k of the job done
    std::size_t taken_ = 0;                 // once the job is closed, under mutex_
    bool closed_ = false;                   // under mutex_
    std::atomic<bool> failed_{false};
    std::size_t failed_at_ = 0;  // under mutex_
    std::exception_ptr failure_;
    std::vector<std::jthread> threads_;
};

// How much of a long job is held at once: at most items items a batch, and
// once the items started hold bytes (above 0) no further one is started.
struct batch_limits {
    std::size_t items = 0;
    std::size_t bytes = 0;
};

// What an item's work reports: the bytes it holds until its batch is
// taken, and whether no further item of the batch should start (a failure
// the item keeps, to be said in order).
struct batch_step {
    std::size_t bytes = 0;
    bool stop = false;
};

// Items 0 to count - 1 worked out side by side on the pool a batch at a
// time, so that only a batch's results are held: work(i, slot) works out
// item i into a fresh Slot of the batch, and take(first, slots) is handed
// the batch's items from first on, in order, on the calling thread, before
// the next batch starts. A batch ends where its limits are passed or an
// item stops it: the items started by then make it, from its first on with
// none left out, and the next batch goes on after them. When work throws,
// no further item starts, and the failure of the lowest item of the batch
// is thrown before take is handed any of it.
template <class Slot, class Work, class Take>
void run_in_batches(worker_pool& pool, std::size_t count, batch_limits limits, Work&& work,
                    Take&& take) {
    std::vector<Slot> slots;
    std::vector<std::exception_ptr> failures;
    for (std::size_t first = 0; first < count;) {
        const std::size_t size = std::min(limits.items, count - first);
        slots.assign(size, Slot{});
        failures.assign(size, nullptr);
        // An item takes its place in the batch only once it is sure to be
        // worked out: the places taken are always the first ones.
        std::atomic<std::size_t> bytes{0}, taken{0};
        std::atomic<bool> stopped{false};
        pool.run(size, [&](std::size_t) {
            if (stopped || bytes >= limits.bytes) return;
            const std::size_t k = taken++;
            try {
                const batch_step step = work(first + k, slots[k]);
                bytes += step.bytes;
                if (step.stop) stopped = true;
            } catch (...) {
                failures[k] = std::current_exception();
                stopped = true;
            }
        });
        const std::size_t end = taken;
        for (std::size_t k = 0; k < end; ++k)
            if (failures[k]) std::rethrow_exception(failures[k]);
        take(first, std::span<Slot>(slots.data(), end));
        first += end;
    }
}

}  // namespace tarnvale_balance
