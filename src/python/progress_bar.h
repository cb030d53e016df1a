#pragma once
/// The progress display of long loops run from Python: a bar on standard error showing finished/total and
/// the rate, drawn only when standard error is a terminal and redrawn at most ten times a second.

#include <chrono>
#include <cstdint>

#include "util/progress.h"

namespace eqvora::py_binding {

class TerminalProgressBar final : public Progress {
   public:
    TerminalProgressBar() = default;
    /// Ends a bar left unfinished by a failed loop, so that later output starts on a line of its own.
    ~TerminalProgressBar() override;
    TerminalProgressBar(const TerminalProgressBar&) = delete;
    TerminalProgressBar& operator=(const TerminalProgressBar&) = delete;

    void start(std::uint64_t total) override;
    void advance() override;
    void finish() override;

   private:
    using Clock = std::chrono::steady_clock;
    void draw();

    bool drawing_ = false;
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
    Clock::time_point started_;
    Clock::time_point last_drawn_;
};

}  // namespace eqvora::py_binding
