#pragma once
/// The process-wide worker pool for data-parallel steps. Tasks write their results into their own
/// slots; the caller combines them in task order. A failure in any task stops the remaining ones and is
/// rethrown on the calling thread (the failure of the lowest-numbered failing task).
///
/// The pool's threads (worker_count() - 1 of them, beside the calling thread) start on first use and serve
/// one team at a time; a team started while they serve another (from inside a task, or from a second
/// thread) runs on its calling thread alone. A child forked after the parent used the pool starts threads
/// of its own on first use.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>

namespace eqvora {

/// Number of worker threads: EQVORA_NUM_THREADS when set to a positive integer, else every core.
std::size_t worker_count();

/// Runs task(i) for every i in [0, n) on the pool and waits for all of them. The calling thread takes part
/// and checks for interrupts while it works. Called by a thread that drives a team (between its steps), it
/// is a step of that team.
void parallel_for(std::size_t n, const std::function<void(std::size_t)>& task);

/// The pool's threads kept together while the calling thread drives a sequence of steps. A search runs
/// hundreds of short steps: starting the pool for each would cost a start every time and leave the idle
/// threads spinning between steps, which on a busy machine takes the cores from the threads that work.
/// Members without work sleep until the next step.
class WorkerTeam {
   public:
    /// Runs drive(team) on the calling thread while the other workers serve its steps. A thread that drives
    /// a team already (between its steps) drives that one.
    static void run(const std::function<void(WorkerTeam&)>& drive);

    /// Runs lead() on the calling thread and task(i) for every i in [0, n) on the team, the calling thread
    /// joining the tasks when lead() returns, and waits for all of them. A failure of lead stops the tasks
    /// not yet started and is rethrown first; otherwise the failure of the lowest-numbered failing task is.
    /// The calling thread checks for interrupts before each task it runs.
    void step(std::size_t n, const std::function<void(std::size_t)>& task, const std::function<void()>& lead);

   private:
    WorkerTeam() = default;
    /// The loop of every member but the calling thread.
    void serve();
    /// Claims and runs tasks of the current step until none is left.
    void run_tasks(bool calling_thread);
    void record(std::size_t i, std::exception_ptr error);

    std::size_t helpers_ = 0;                   // members besides the calling thread
    std::atomic<std::uint32_t> generation_{0};  // bumped when a step is posted and when the team ends
    std::atomic<bool> ending_{false};
    // Tasks are numbered across steps: the current step's are base_ .. limit_ - 1, so that a member late
    // for one step cannot claim a task of the next. limit_ is stored last when a step is posted.
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t base_ = 0;
    std::atomic<std::size_t> limit_{0};
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> done_{0};
    std::atomic<bool> stop_{false};
    std::mutex error_mutex_;
    std::exception_ptr first_error_;
    std::size_t first_index_ = 0;
};

/// fn() with the pool's threads kept as one team for every parallel_for inside it: a search that runs
/// thousands of short steps pays for gathering the threads once, not at every step.
template <class Fn>
std::invoke_result_t<Fn&> with_team(Fn&& fn) {
    using Result = std::invoke_result_t<Fn&>;
    if constexpr (std::is_void_v<Result>) {
        WorkerTeam::run([&](WorkerTeam&) { fn(); });
    } else {
        std::optional<Result> result;
        WorkerTeam::run([&](WorkerTeam&) { result.emplace(fn()); });
        return std::move(*result);
    }
}

}  // namespace eqvora
