/*
 * Keeps one process-wide checker in an atomic pointer; check_interrupt throws Interrupted only
 * when one is installed and returns true.
 */
#include "util/interrupt.h"

#include <atomic>

namespace eqvora {

namespace {
std::atomic<InterruptChecker> CHECKER{nullptr};
}

void set_interrupt_checker(InterruptChecker checker) { CHECKER.store(checker); }

void check_interrupt() {
    InterruptChecker checker = CHECKER.load(std::memory_order_relaxed);
    if (checker != nullptr && checker()) throw Interrupted{};
}

}  // namespace eqvora
