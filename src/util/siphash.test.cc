#include "util/siphash.h"

#include <gtest/gtest.h>

#include "util/quantize.h"

#include <cmath>
#include <limits>

namespace eqvora {
namespace {

TEST(SipHash13, StateVectorVector) {
    // The fingerprint of the one-amplitude state 1+0j: length, quantized re, length, quantized im.
    SipHasher13 h;
    h.write_u32(1);
    h.write_i64(16777216);
    h.write_u32(1);
    h.write_i64(0);
    EXPECT_EQ(h.finish(), 9978886259863672841ULL);
}

TEST(SipHash13, ChunkingDoesNotMatter) {
    const char text[] = "the quick brown fox jumps over the lazy dog";
    SipHasher13 whole, pieces;
    whole.write(text, sizeof text);
    for (char c : text) pieces.write(&c, 1);
    EXPECT_EQ(whole.finish(), pieces.finish());
    EXPECT_NE(SipHasher13().finish(), whole.finish());
}

TEST(Quantize, MatchesRoundWithSaturation) {
    const double edge_cases[] = {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, 0.49999999999999994, -0.49999999999999994,
                                 4503599627370495.5, -4503599627370495.5, 4503599627370497.0, 1e300, -1e300,
                                 9223372036854775807.0, -9223372036854775808.0, 123456.789, -98765.4321,
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()};
    for (double y : edge_cases) {
        const double x = y / QUANTIZATION_SCALE;
        const double r = std::round(x * QUANTIZATION_SCALE);
        std::int64_t expected;
        if (std::isnan(r)) {
            expected = 0;
        } else if (r >= 9223372036854775808.0) {
            expected = std::numeric_limits<std::int64_t>::max();
        } else if (r < -9223372036854775808.0) {
            expected = std::numeric_limits<std::int64_t>::min();
        } else {
            expected = static_cast<std::int64_t>(r);
        }
        EXPECT_EQ(quantize(x), expected) << "x = " << x;
    }
    EXPECT_EQ(quantize(1.0 / 33554432.0), 1);  // 2^-25 is half a quantum: away from zero
    EXPECT_EQ(quantize(-1.0 / 33554432.0), -1);
    EXPECT_EQ(quantize(1.0), 16777216);
}

}  // namespace
}  // namespace eqvora
