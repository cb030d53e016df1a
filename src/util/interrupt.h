#pragma once
/// Lets long operations of the core notice a pending interrupt (Ctrl-C) without knowing about Python:
/// the binding layer installs a checker, and the core calls `check_interrupt()` from the calling thread.

namespace eqvora {

/// Thrown by check_interrupt() when the installed checker reports a pending interrupt. The checker
/// has already recorded the error to raise (for Python: KeyboardInterrupt).
class Interrupted {};

/// Returns true when the operation must stop. Called only on the thread that started the operation.
using InterruptChecker = bool (*)();
void set_interrupt_checker(InterruptChecker checker);

/// Throws Interrupted when the checker reports a pending interrupt; cheap enough to call per work item.
void check_interrupt();

}  // namespace eqvora
