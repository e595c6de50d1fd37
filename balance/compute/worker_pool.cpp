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
    std::size_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || job_ != seen; });
            if (stopping_) return;
            seen = job_;
        }
        share();
        std::lock_guard<std::mutex> lock(mutex_);
        if (--reporting_ == 0) done_.notify_all();
    }
}

void worker_pool::share() {
    for (std::size_t k; !failed_ && (k = next_++) < count_;) {
        try {
            (*work_)(k);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_ || k < failed_at_) {
                failure_ = std::current_exception();
                failed_at_ = k;
            }
            failed_ = true;
        }
    }
}

void worker_pool::run(std::size_t count, const std::function<void(std::size_t)>& work) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work_ = &work;
        count_ = count;
        next_ = 0;
        failed_ = false;
        failure_ = nullptr;
        reporting_ = static_cast<unsigned>(threads_.size());
        ++job_;
    }
    wake_.notify_all();
    share();
    std::exception_ptr failure;
    {
        // Every thread has left the job before the next one is handed out.
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return reporting_ == 0; });
        failure = std::move(failure_);
        failure_ = nullptr;
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tarnvale_balance
