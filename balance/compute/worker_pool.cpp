/*
 * Shares the calls work(0) to work(count - 1) among waiting threads and the thread that calls run.
 * run_part posts a job under mutex_ and wakes the threads, and caller and threads alike take
 * indexes in share from one atomic word, next_, which holds the job's number above the next k.
 * run_part then closes the job and waits for the taken indexes to finish before it rethrows a
 * failure. The job's fields exist once, so calls of run must not overlap, nor be made from inside
 * work.
 */
#include "compute/worker_pool.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iostream>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sched.h>
#endif

namespace tarnvale_balance {

unsigned cores_available() {
    unsigned cores = 0;
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        cores = static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
#else
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
#endif
    // No answer from the system: every processor the machine has.
    if (cores == 0) cores = std::thread::hardware_concurrency();
    return std::max(1u, cores);
}

worker_pool::worker_pool(unsigned threads, const char* shared) {
    // The caller of run works too, so one thread fewer is started: for 4 threads three, for 1
    // none.
    for (unsigned t = 1; t < threads; ++t) {
        try {
            threads_.emplace_back([this] { serve(); });
        } catch (const std::exception& e) {
            // Said once: a run that starts pools again would say it again.
            static std::atomic<bool> told{false};
            if (!told.exchange(true))
                std::cerr << "tarnvale-balance: note: " << t << " of " << threads
                          << " threads could be started (" << e.what() << "); the " << shared
                          << " are shared over " << t << "\n";
            break;
        }
    }
}

worker_pool::~worker_pool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    threads_.clear();  // each joins
}

void worker_pool::serve() {
    std::uint64_t seen = 0;
    for (;;) {
        const std::function<void(std::size_t)>* work = nullptr;
        std::size_t count = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || job_ != seen; });
            if (stopping_) return;
            seen = job_;
            // Read under the same lock as job_, so pointer and count belong to that job. The
            // pointer may outlive its function, but share calls through it only after taking a k
            // of that job.
            work = work_;
            count = count_;
        }
        // Woken to a job that has ended: nothing to take.
        if (work != nullptr) share(seen, *work, count);
    }
}

void worker_pool::share(std::uint64_t job, const std::function<void(std::size_t)>& work,
                        std::size_t count) {
    const std::uint64_t tag = (job & k_mask) << job_shift;
    for (;;) {
        // A k of this job, while it has one left: the job cannot end
        // before that k is done.
        std::uint64_t next = next_.load();
        do {
            // A failed exchange reloads next, so these tests run again before another try. Another
            // job's tag sends a late thread away empty-handed.
            if ((next & ~k_mask) != tag || (next & k_mask) >= count || failed_) return;
        } while (!next_.compare_exchange_weak(next, next + 1));
        const std::size_t k = static_cast<std::size_t>(next & k_mask);
        try {
            work(k);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Indexes are handed out in rising order, so every k below a failing one is already
            // taken and still runs to its end: if 5 throws first and then 3, the failure of 3 is
            // kept.
            if (!failure_ || k < failed_at_) {
                failure_ = std::current_exception();
                failed_at_ = k;
            }
            failed_ = true;
        }
        // Counted after a failure too, or run_part would wait for ever. Taking the lock before
        // notifying keeps the wake from falling between run_part's test and its sleep.
        const std::size_t finished = ++finished_;
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_ && finished == taken_) done_.notify_all();
    }
}

void worker_pool::run(std::size_t count, const std::function<void(std::size_t)>& work) {
    // A job's k in 32 bits: a longer one in parts.
    constexpr std::size_t most = std::size_t{1} << 31;
    for (std::size_t from = 0; from < count; from += most) {
        run_part(from, std::min(most, count - from), work);
        // Leaves before from += most could wrap round for a count near the top of std::size_t.
        if (count - from <= most) break;
    }
}

void worker_pool::run_part(std::size_t from, std::size_t count,
                           const std::function<void(std::size_t)>& work) {
    const std::function<void(std::size_t)> shifted =
        from == 0 ? work : [&](std::size_t k) { work(from + k); };
    std::uint64_t job = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job = ++job_;
        work_ = &shifted;
        count_ = count;
        failed_ = false;
        failure_ = nullptr;
        finished_ = 0;
        closed_ = false;
        taken_ = 0;
        next_ = (job & k_mask) << job_shift;
    }
    wake_.notify_all();
    share(job, shifted, count);
    std::exception_ptr failure;
    {
        // The job closed (no k left to take), it ends when every k taken
        // is done.
        const std::uint64_t left = next_.exchange(((job & k_mask) << job_shift) | k_mask);
        std::unique_lock<std::mutex> lock(mutex_);
        closed_ = true;
        // The k in the old word is how many were handed out: if a failure stops a job of 100 after
        // 7 were taken, the wait is for 7.
        taken_ = std::min<std::size_t>(count, static_cast<std::size_t>(left & k_mask));
        done_.wait(lock, [&] { return finished_ == taken_; });
        failure = std::move(failure_);
        failure_ = nullptr;
        work_ = nullptr;
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tarnvale_balance
