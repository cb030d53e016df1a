#pragma once
/// SipHash-1-3 with both keys zero: the one stable hash behind every digest and fingerprint.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace eqvora {

/// Streaming SipHash-1-3 (one compression round per block, three finalization rounds), key 0.
/// Integers are fed little-endian; lengths of collections are fed as 4-byte unsigned integers.
class SipHasher13 {
   public:
    void write(const void* data, std::size_t len);
    void write_u8(std::uint8_t v) { write(&v, 1); }
    void write_u16(std::uint16_t v);
    void write_u32(std::uint32_t v);
    void write_u64(std::uint64_t v);
    void write_i64(std::int64_t v) { write_u64(static_cast<std::uint64_t>(v)); }
    void write_text(std::string_view s) { write(s.data(), s.size()); }
    std::uint64_t finish() const;

   private:
    void compress(std::uint64_t m);

    std::uint64_t v0_ = 0x736f6d6570736575ULL;
    std::uint64_t v1_ = 0x646f72616e646f6dULL;
    std::uint64_t v2_ = 0x6c7967656e657261ULL;
    std::uint64_t v3_ = 0x7465646279746573ULL;
    std::uint64_t tail_ = 0;
    std::size_t ntail_ = 0;
    std::size_t length_ = 0;
};

}  // namespace eqvora
