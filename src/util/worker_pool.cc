#include "util/worker_pool.h"

#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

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

/// The team this thread drives, while it is between two of the team's steps: a parallel_for or a team
/// started then joins it instead of starting one of its own.
thread_local WorkerTeam* driven_team = nullptr;

/// Whether this thread is one of the pool's helpers: a team it starts from inside a task runs on it alone,
/// and it never asks about interrupts, which only the thread that started the operation may do.
thread_local bool helper_thread = false;

/// The process's helper threads, started on first use and kept for the life of the process: each team
/// borrows all of them, and between teams they sleep. A forked child has none of its parent's threads, so
/// the child forgets the parent's helpers (without destroying them: their threads are gone) and starts its
/// own on first use.
class Helpers {
   public:
    /// The helpers for one team, or null when they serve another team already (a team started from a task,
    /// or from a second thread), which then runs on its calling thread alone.
    static Helpers* claim() {
        if (claimed_.exchange(true, std::memory_order_acquire)) return nullptr;
        if (current_ == nullptr) {
            static const int registered = pthread_atfork(nullptr, nullptr, forget_in_child);
            (void)registered;
            current_ = new Helpers(worker_count() - 1);  // never deleted: see forget_in_child
        }
        return current_;
    }
    void release() { claimed_.store(false, std::memory_order_release); }

    std::size_t size() const { return count_; }

    /// Runs serve() on every helper; returns once all of them have left it.
    template <class Serve>
    void serve_with_all(Serve& serve, const std::function<void()>& drive) {
        serve_ = &serve;
        left_.store(0, std::memory_order_relaxed);
        posted_.fetch_add(1, std::memory_order_release);
        posted_.notify_all();
        drive();
        for (std::size_t left; (left = left_.load(std::memory_order_acquire)) != count_;) {
            wait_for_change(left_, left);
        }
    }

   private:
    explicit Helpers(std::size_t wanted) {
        for (std::size_t k = 0; k < wanted; ++k) {
            try {
                threads_.emplace_back([this] { loop(); });
            } catch (const std::system_error&) {
                break;  // the system refuses more threads: work with those there are
            }
        }
        count_ = threads_.size();
    }

    void loop() {
        helper_thread = true;
        std::uint32_t seen = 0;
        for (;;) {
            wait_for_change(posted_, seen);
            seen = posted_.load(std::memory_order_acquire);
            (*serve_)();
            if (left_.fetch_add(1, std::memory_order_acq_rel) + 1 == count_) left_.notify_all();
        }
    }

    static void forget_in_child() {
        current_ = nullptr;
        driven_team = nullptr;  // a fork from inside a team's drive: the child has no team
        claimed_.store(false, std::memory_order_relaxed);
    }

    std::vector<std::thread> threads_;
    std::size_t count_ = 0;  // read by the helpers, which start before threads_ is complete
    std::atomic<std::uint32_t> posted_{0};  // bumped when a team is posted
    std::atomic<std::size_t> left_{0};      // helpers done with the posted team
    std::function<void()>* serve_ = nullptr;

    static inline std::atomic<bool> claimed_{false};
    static inline Helpers* current_ = nullptr;
};

/// Clears `driven_team` for a scope: what runs inside a step may not start another step of the team.
class StepScope {
   public:
    StepScope() : team_(driven_team) { driven_team = nullptr; }
    ~StepScope() { driven_team = team_; }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

   private:
    WorkerTeam* team_;
};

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
    if (driven_team != nullptr) return drive(*driven_team);
    WorkerTeam team;
    Helpers* helpers = worker_count() > 1 ? Helpers::claim() : nullptr;
    if (helpers == nullptr) return drive(team);
    team.helpers_ = helpers->size();
    std::exception_ptr error;
    std::function<void()> serve = [&team] { team.serve(); };
    // Only the calling thread drives: only it may ask the interpreter about signals.
    helpers->serve_with_all(serve, [&] {
        driven_team = &team;
        try {
            drive(team);
        } catch (...) {
            error = std::current_exception();
        }
        driven_team = nullptr;
        team.ending_.store(true, std::memory_order_release);
        team.generation_.fetch_add(1, std::memory_order_release);
        team.generation_.notify_all();
    });
    helpers->release();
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
    const StepScope scope;
    if (helpers_ == 0 || n == 0) {
        lead();
        for (std::size_t i = 0; i < n; ++i) {
            if (!helper_thread) check_interrupt();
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
