#pragma once
/// Progress lines on the process's standard output, written to the stream directly and flushed line by
/// line so that they interleave correctly with the interpreter's own (flushed) output.

#include <string_view>

namespace eqvora {

void write_stdout_line(std::string_view text);

}  // namespace eqvora
