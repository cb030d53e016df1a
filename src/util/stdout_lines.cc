/*
 * Writes the text unchanged to standard output, then flushes at once.
 */
#include "util/stdout_lines.h"

#include <cstdio>

namespace eqvora {

void write_stdout_line(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace eqvora
