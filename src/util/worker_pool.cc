#include "util/worker_pool.h"

#include <omp.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "util/interrupt.h"

namespace eqvora {

std::size_t worker_count() {
    static const std::size_t COUNT = [] {
        if (const char* text = std::getenv("EQVORA_NUM_THREADS")) {
            char* end = nullptr;
            const long value = std::strtol(text, &end, 10);
            if (end != text && *end == '\0' && value > 0 && value <= 1024) return static_cast<std::size_t>(value);
        }
        const unsigned cores = std::thread::hardware_concurrency();
        return static_cast<std::size_t>(cores == 0 ? 1 : cores);
    }();
    return COUNT;
}

void parallel_for(std::size_t n, const std::function<void(std::size_t)>& task) {
    if (n == 0) return;
    if (worker_count() == 1 || n == 1) {
        for (std::size_t i = 0; i < n; ++i) {
            check_interrupt();
            task(i);
        }
        return;
    }
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::exception_ptr first_error;
    std::size_t first_index = n;
    auto record = [&](std::size_t i, std::exception_ptr error) {
        std::lock_guard lock(mutex);
        if (i < first_index) {
            first_index = i;
            first_error = error;
        }
        stop.store(true, std::memory_order_relaxed);
    };
#pragma omp parallel for schedule(dynamic, 1) num_threads(static_cast<int>(worker_count()))
    for (std::size_t i = 0; i < n; ++i) {
        if (stop.load(std::memory_order_relaxed)) continue;
        try {
            // Only the calling thread (the team's master) may ask the interpreter about signals.
            if (omp_get_thread_num() == 0) check_interrupt();
            task(i);
        } catch (...) {
            record(i, std::current_exception());
        }
    }
    if (first_error) std::rethrow_exception(first_error);
}

}  // namespace eqvora
