/*
 * Draws a text progress bar on stderr, and only when stderr is a terminal. start resets the count
 * and clock, advance counts one step and redraws at most every 100 ms, and finish draws the final
 * state and ends the line. A new start, or the destructor, first finishes a bar that is still
 * drawing.
 */
#include "python/progress_bar.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace eqvora::py_binding {

namespace {

constexpr int BAR_WIDTH = 40;
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);

}  // namespace

TerminalProgressBar::~TerminalProgressBar() {
    if (drawing_) finish();
}

void TerminalProgressBar::start(std::uint64_t total) {
    if (drawing_) finish();
    drawing_ = isatty(STDERR_FILENO) == 1;
    total_ = total;
    done_ = 0;
    started_ = Clock::now();
    if (drawing_) draw();
}

void TerminalProgressBar::advance() {
    ++done_;
    if (drawing_ && Clock::now() - last_drawn_ >= REDRAW_INTERVAL) draw();
}

void TerminalProgressBar::finish() {
    if (!drawing_) return;
    draw();
    std::fputc('\n', stderr);
    std::fflush(stderr);
    drawing_ = false;
}

void TerminalProgressBar::draw() {
    last_drawn_ = Clock::now();
    const double seconds = std::chrono::duration<double>(last_drawn_ - started_).count();
    const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0.0;
    // When total_ is 0, done_ >= total_ holds, so the bar is full and there is no division.
    // Example: total 200 and done 50 give 40*50/200 = 10 '#'.
    const int filled =
        done_ >= total_ ? BAR_WIDTH : static_cast<int>(static_cast<double>(BAR_WIDTH) * done_ / total_);
    const std::string bar = std::string(filled, '#') + std::string(BAR_WIDTH - filled, '-');
    std::fprintf(stderr, "\r[%s] %llu/%llu (%.1f/s)", bar.c_str(), static_cast<unsigned long long>(done_),
                 static_cast<unsigned long long>(total_), rate);
    std::fflush(stderr);
}

}  // namespace eqvora::py_binding
