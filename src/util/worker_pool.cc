#include "util/worker_pool.h"

#include <omp.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "util/interrupt.h"

namespace eqvora {

namespace {

/// How long a member spins for a change before it sleeps. Between a search's steps a member waits some
/// tens of microseconds, less than sleeping and being woken costs (more so on a virtual machine); a wait
/// longer than this is idle time, and sleeping then leaves the core to others.
constexpr std::chrono::microseconds SPIN_LIMIT{100};

/// Returns once `value` differs from `old` (acquiring what was stored with it).
template <class T>
void wait_for_change(const std::atomic<T>& value, T old) {
    const auto deadline = std::chrono::steady_clock::now() + SPIN_LIMIT;
    for (unsigned k = 1;; ++k) {
        if (value.load(std::memory_order_acquire) != old) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if (k % 64 == 0 && std::chrono::steady_clock::now() > deadline) break;
    }
    value.wait(old, std::memory_order_acquire);
}

}  // namespace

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
    WorkerTeam::run([&](WorkerTeam& team) { team.step(n, task, [] {}); });
}

void WorkerTeam::run(const std::function<void(WorkerTeam&)>& drive) {
    WorkerTeam team;
    if (worker_count() == 1) return drive(team);
    std::exception_ptr error;
#pragma omp parallel num_threads(static_cast<int>(worker_count()))
    {
        // The calling thread is the team's master: only it drives, and only it may ask the interpreter
        // about signals.
        if (omp_get_thread_num() == 0) {
            team.helpers_ = static_cast<std::size_t>(omp_get_num_threads() - 1);
            try {
                drive(team);
            } catch (...) {
                error = std::current_exception();
            }
            team.ending_.store(true, std::memory_order_release);
            team.generation_.fetch_add(1, std::memory_order_release);
            team.generation_.notify_all();
        } else {
            team.serve();
        }
    }
    if (error) std::rethrow_exception(error);
}

void WorkerTeam::serve() {
    std::uint32_t seen = 0;
    for (;;) {
        wait_for_change(generation_, seen);
        seen = generation_.load(std::memory_order_acquire);
        if (ending_.load(std::memory_order_acquire)) return;
        run_tasks(false);
    }
}

void WorkerTeam::step(std::size_t n, const std::function<void(std::size_t)>& task,
                      const std::function<void()>& lead) {
    if (helpers_ == 0 || n == 0) {
        lead();
        for (std::size_t i = 0; i < n; ++i) {
            check_interrupt();
            task(i);
        }
        return;
    }
    task_ = &task;
    base_ = limit_.load(std::memory_order_relaxed);
    stop_.store(false, std::memory_order_relaxed);
    first_error_ = nullptr;
    first_index_ = n;
    limit_.store(base_ + n, std::memory_order_release);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();

    std::exception_ptr lead_error;
    try {
        lead();
    } catch (...) {
        lead_error = std::current_exception();
        stop_.store(true, std::memory_order_relaxed);
    }
    run_tasks(true);
    // Tasks still running elsewhere finish before the step's slots are read or reused.
    for (std::size_t done; (done = done_.load(std::memory_order_acquire)) != base_ + n;) {
        wait_for_change(done_, done);
    }
    if (lead_error) std::rethrow_exception(lead_error);
    if (first_error_) std::rethrow_exception(first_error_);
}

void WorkerTeam::run_tasks(bool calling_thread) {
    const std::size_t limit = limit_.load(std::memory_order_acquire);
    std::size_t i = next_.load(std::memory_order_relaxed);
    while (i < limit) {
        if (!next_.compare_exchange_weak(i, i + 1, std::memory_order_acq_rel)) continue;
        // Tasks are claimed in increasing order, so every task below a failing one has started. Once a
        // failure stops the step, the remaining tasks are claimed and counted without running.
        if (!stop_.load(std::memory_order_relaxed)) {
            try {
                if (calling_thread) check_interrupt();
                (*task_)(i - base_);
            } catch (...) {
                record(i - base_, std::current_exception());
            }
        }
        if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == limit) done_.notify_all();
        i = next_.load(std::memory_order_relaxed);
    }
}

void WorkerTeam::record(std::size_t i, std::exception_ptr error) {
    std::lock_guard lock(error_mutex_);
    if (i < first_index_) {
        first_index_ = i;
        first_error_ = error;
    }
    stop_.store(true, std::memory_order_relaxed);
}

}  // namespace eqvora
