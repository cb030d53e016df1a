/*
 * Checks the streaming SipHash-1-3 against a fixed digest and against its own byte-at-a-time path
 * at every tail offset, then checks the inlined quantize against a plain std::round reference on
 * edge cases, random bit patterns and halfway values.
 */
#include "util/siphash.h"

#include <gtest/gtest.h>

#include "util/quantize.h"

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace eqvora {
namespace {

TEST(SipHash13, StateVectorVector) {
    // The fingerprint of the one-amplitude state 1+0j: length, quantized re, length, quantized im.
    SipHasher13 h;
    h.write_u32(1);
    h.write_i64(16777216);
    h.write_u32(1);
    h.write_i64(0);
    // A fixed digest: any change to feed widths, byte order, initial state or round counts alters
    // this constant.
    EXPECT_EQ(h.finish(), 9978886259863672841ULL);
}

TEST(SipHash13, ChunkingDoesNotMatter) {
    const char text[] = "the quick brown fox jumps over the lazy dog";
    SipHasher13 whole, pieces;
    // sizeof includes the terminating NUL, and the range-for below also visits it, so both hashers
    // see the same 44 bytes.
    whole.write(text, sizeof text);
    for (char c : text) pieces.write(&c, 1);
    EXPECT_EQ(whole.finish(), pieces.finish());
    // The empty hash differs, so finish depends on what was fed.
    EXPECT_NE(SipHasher13().finish(), whole.finish());
}

TEST(SipHash13, IntegersEqualTheirLittleEndianBytesAtEveryTailOffset) {
    const unsigned char prefix[7] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd};
    // Offsets 0 to 7 leave that many bytes in the tail before the integers, so write_le's split
    // across a word boundary is exercised at every position.
    for (std::size_t offset = 0; offset <= sizeof prefix; ++offset) {
        SipHasher13 words, bytes;
        words.write(prefix, offset);
        bytes.write(prefix, offset);
        words.write_u8(0xfe);
        words.write_u16(0x1234);
        words.write_u32(0x89abcdef);
        words.write_u64(0xfedcba9876543210ULL);
        // -2 reinterpreted as uint64 is 0xfffffffffffffffe, so it is fed as fe followed by seven
        // ff bytes.
        words.write_i64(-2);
        const unsigned char little_endian[] = {0xfe, 0x34, 0x12, 0xef, 0xcd, 0xab, 0x89, 0x10, 0x32,
                                               0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe, 0xfe, 0xff, 0xff,
                                               0xff, 0xff, 0xff, 0xff, 0xff};
        for (unsigned char b : little_endian) bytes.write(&b, 1);
        EXPECT_EQ(words.finish(), bytes.finish()) << "offset " << offset;
    }
}

/// The slow, obviously right quantization: std::round, then a saturating cast with NaN -> 0.
std::int64_t reference_quantize(double x) {
    const double r = std::round(x * QUANTIZATION_SCALE);
    if (std::isnan(r)) return 0;
    // 2^63 is the first double above int64 max; 9223372036854775807.0 already rounds to it, so
    // that case saturates.
    if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

TEST(Quantize, MatchesRoundWithSaturation) {
    const double edge_cases[] = {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, 0.49999999999999994, -0.49999999999999994,
                                 4503599627370495.5, -4503599627370495.5, 4503599627370497.0, 1e300, -1e300,
                                 9223372036854775807.0, -9223372036854775808.0, 123456.789, -98765.4321,
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()};
    for (double y : edge_cases) {
        // The cases are scaled values; dividing by 2^24 gives the inputs whose product with the
        // scale is that value.
        const double x = y / QUANTIZATION_SCALE;
        EXPECT_EQ(quantize(x), reference_quantize(x)) << "x = " << x;
    }
    EXPECT_EQ(quantize(1.0 / 33554432.0), 1);  // 2^-25 is half a quantum: away from zero
    EXPECT_EQ(quantize(-1.0 / 33554432.0), -1);
    EXPECT_EQ(quantize(1.0), 16777216);
}

TEST(Quantize, MatchesRoundOnRandomAndHalfwayValues) {
    // A fixed seed makes any failure reproducible.
    std::mt19937_64 rng(20240611);
    for (int k = 0; k < 200000; ++k) {
        // Every exponent, sign and mantissa.
        const double any = std::bit_cast<double>(rng());
        ASSERT_EQ(quantize(any), reference_quantize(any)) << "x = " << any;
        // Halves of integers of every size, and their neighbours on both sides.
        const double half = (static_cast<double>(rng() >> (rng() % 64)) + 0.5) / QUANTIZATION_SCALE;
        // The neighbours toward zero and away from it probe just below and above the half, and
        // -half checks that negative halves also round away from zero.
        for (double x : {half, std::nextafter(half, 0.0), std::nextafter(half, 1e300), -half}) {
            ASSERT_EQ(quantize(x), reference_quantize(x)) << "x = " << x;
        }
    }
}

}  // namespace
}  // namespace eqvora
