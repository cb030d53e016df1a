#pragma once
/// The process-wide worker pool for data-parallel steps. Tasks write their results into their own
/// slots; the caller combines them in task order. A failure in any task stops the remaining ones and is
/// rethrown on the calling thread (the failure of the lowest-numbered failing task).

#include <cstddef>
#include <exception>
#include <functional>

namespace eqvora {

/// Number of worker threads: EQVORA_NUM_THREADS when set to a positive integer, else every core.
std::size_t worker_count();

/// Runs task(i) for every i in [0, n) on the pool and waits for all of them. The calling thread takes part
/// and checks for interrupts while it works.
void parallel_for(std::size_t n, const std::function<void(std::size_t)>& task);

/// The same, while the calling thread first runs `lead()` (work that cannot be shared, such as combining
/// the previous step's results) and then joins the tasks. A failure of `lead` stops the tasks not yet
/// started and is rethrown in preference to theirs.
void parallel_for_beside(std::size_t n, const std::function<void(std::size_t)>& task,
                         const std::function<void()>& lead);

}  // namespace eqvora
