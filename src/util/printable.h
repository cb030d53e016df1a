#pragma once
/// Texts safe to print on a terminal. Failure messages can carry texts read from files (a gate name, say);
/// printed raw, a crafted file could move the cursor, clear the screen or retitle the window.

#include <string>
#include <string_view>

namespace eqvora {

/// `text` with every control character (C0, DEL, C1) written as a Python-style escape ("\t", "\n", "\r",
/// "\x1b"), and every byte that is not part of valid UTF-8 as "\xNN". Other text is kept as it is.
std::string escape_controls(std::string_view text);

}  // namespace eqvora
