#include "util/siphash.h"

namespace eqvora {

void SipHasher13::write(const void* data, std::size_t len) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Bytes one at a time until the tail is empty, then whole words, then the rest into the tail.
    for (; len > 0 && ntail_ != 0; --len) write_le(*bytes++, 1);
    for (; len >= 8; len -= 8, bytes += 8) {
        std::uint64_t word = 0;
        for (int i = 7; i >= 0; --i) word = word << 8 | bytes[i];
        write_le(word, 8);
    }
    for (; len > 0; --len) write_le(*bytes++, 1);
}

std::uint64_t SipHasher13::finish() const {
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    const std::uint64_t b = (static_cast<std::uint64_t>(length_ & 0xff) << 56) | tail_;
    v3 ^= b;
    sip_round(v0, v1, v2, v3);
    v0 ^= b;
    v2 ^= 0xff;
    sip_round(v0, v1, v2, v3);
    sip_round(v0, v1, v2, v3);
    sip_round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace eqvora
