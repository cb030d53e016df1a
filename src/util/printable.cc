#include "util/printable.h"

#include <cstdint>

#include "util/compact.h"

namespace eqvora {

namespace {

/// The length of the UTF-8 sequence that starts at `text[i]`, or 0 when no valid one does.
std::size_t sequence_length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t len = lead < 0x80   ? 1
                            : lead < 0xC2 ? 0
                            : lead < 0xE0 ? 2
                            : lead < 0xF0 ? 3
                            : lead < 0xF5 ? 4
                                          : 0;
    return len != 0 && is_valid_utf8(text.substr(i, len)) ? len : 0;
}

void append_escape(std::string& out, std::uint32_t code) {
    switch (code) {
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        default: break;
    }
    static constexpr char HEX[] = "0123456789abcdef";
    out += "\\x";
    out += HEX[code >> 4];
    out += HEX[code & 0xF];
}

}  // namespace

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = sequence_length(text, i);
        const auto byte = static_cast<unsigned char>(text[i]);
        if (len == 0) {
            append_escape(out, byte);
            i += 1;
            continue;
        }
        // C0 controls and DEL are single bytes; C1 controls (U+0080 to U+009F) are 0xC2 0x80 to 0xC2 0x9F.
        const bool c0_or_del = len == 1 && (byte < 0x20 || byte == 0x7F);
        const bool c1 = len == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (c0_or_del) {
            append_escape(out, byte);
        } else if (c1) {
            append_escape(out, static_cast<unsigned char>(text[i + 1]));
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out;
}

}  // namespace eqvora
