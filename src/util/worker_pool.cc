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

namespace {

void run_in_order(std::size_t n, const std::function<void(std::size_t)>& task) {
    for (std::size_t i = 0; i < n; ++i) {
        check_interrupt();
        task(i);
    }
}

}  // namespace

void parallel_for(std::size_t n, const std::function<void(std::size_t)>& task) {
    if (worker_count() == 1 || n <= 1) return run_in_order(n, task);
    parallel_for_beside(n, task, [] {});
}

void parallel_for_beside(std::size_t n, const std::function<void(std::size_t)>& task,
                         const std::function<void()>& lead) {
    if (worker_count() == 1 || n == 0) {
        lead();
        return run_in_order(n, task);
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::exception_ptr lead_error;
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
#pragma omp parallel num_threads(static_cast<int>(worker_count()))
    {
        // Only the calling thread (the team's master) runs `lead` and asks the interpreter about signals.
        const bool calling_thread = omp_get_thread_num() == 0;
        if (calling_thread) {
            try {
                lead();
            } catch (...) {
                lead_error = std::current_exception();
                stop.store(true, std::memory_order_relaxed);
            }
        }
        // Tasks are handed out in increasing order, so every task below a failing one has started.
        while (!stop.load(std::memory_order_relaxed)) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= n) break;
            try {
                if (calling_thread) check_interrupt();
                task(i);
            } catch (...) {
                record(i, std::current_exception());
            }
        }
    }
    if (lead_error) std::rethrow_exception(lead_error);
    if (first_error) std::rethrow_exception(first_error);
}

}  // namespace eqvora
