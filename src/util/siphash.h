#pragma once
/// SipHash-1-3 with both keys zero: the one stable hash behind every digest and fingerprint.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace eqvora {

/// Streaming SipHash-1-3 (one compression round per block, three finalization rounds), key 0.
/// Integers are fed little-endian; lengths of collections are fed as 4-byte unsigned integers.
class SipHasher13 {
   public:
    void write(const void* data, std::size_t len);
    void write_u8(std::uint8_t v) { write_le(v, 1); }
    void write_u16(std::uint16_t v) { write_le(v, 2); }
    void write_u32(std::uint32_t v) { write_le(v, 4); }
    void write_u64(std::uint64_t v) { write_le(v, 8); }
    void write_i64(std::int64_t v) { write_u64(static_cast<std::uint64_t>(v)); }
    void write_text(std::string_view s) { write(s.data(), s.size()); }
    std::uint64_t finish() const;

   private:
    /// Feeds the low `nbytes` bytes of `v` (1 to 8; the bytes above are zero) as a whole word: fingerprints
    /// hash dozens of integers, and a byte at a time costs several times more.
    void write_le(std::uint64_t v, std::size_t nbytes) {
        length_ += nbytes;
        tail_ |= v << (8 * ntail_);
        const std::size_t filled = ntail_ + nbytes;
        if (filled < 8) {
            ntail_ = filled;
            return;
        }
        compress(tail_);
        ntail_ = filled - 8;
        tail_ = ntail_ == 0 ? 0 : v >> (8 * (nbytes - ntail_));
    }
    void compress(std::uint64_t m) {
        v3_ ^= m;
        sip_round(v0_, v1_, v2_, v3_);
        v0_ ^= m;
    }
    static void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    std::uint64_t v0_ = 0x736f6d6570736575ULL;
    std::uint64_t v1_ = 0x646f72616e646f6dULL;
    std::uint64_t v2_ = 0x6c7967656e657261ULL;
    std::uint64_t v3_ = 0x7465646279746573ULL;
    std::uint64_t tail_ = 0;
    std::size_t ntail_ = 0;
    std::size_t length_ = 0;
};

}  // namespace eqvora
