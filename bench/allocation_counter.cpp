/*
 * Defines malloc and its kin so that each call adds one to a shared counter and then goes to
 * glibc's own allocator under its __libc_ names. It counts calls, not live blocks: failed calls
 * count, a realloc counts as one, and freeing subtracts nothing.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {
// Initialised at compile time, so allocations made before any constructor runs are counted too.
std::atomic<std::size_t> count{0};
}

namespace tarnvale_bench {
std::size_t allocations() {
    // Relaxed order loses no increment; it only promises nothing about other memory.
    return count.load(std::memory_order_relaxed);
}
}  // namespace tarnvale_bench

extern "C" {

void* malloc(std::size_t size) {
    count.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size) {
    count.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}

void* realloc(void* pointer, std::size_t size) {
    count.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
    count.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    count.fetch_add(1, std::memory_order_relaxed);
    *out = __libc_memalign(alignment, size);
    // Failure is told by the returned error number, with *out left null.
    return *out == nullptr ? 12 /* ENOMEM */ : 0;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    count.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
}
