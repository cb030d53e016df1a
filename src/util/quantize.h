#pragma once
/// Quantization of floats to integers: the only way amplitudes and matrix entries are compared and hashed.

#include <cstdint>
#include <limits>

namespace eqvora {

inline constexpr double QUANTIZATION_SCALE = 16777216.0;  // 2^24
inline constexpr double AMPLITUDE_TOLERANCE = 1.0 / 16777216.0;

/// round(x * 2^24), halves away from zero, saturated to int64 with NaN -> 0. Inlined because it runs
/// dozens of times per evaluation; gives the same integers as std::round followed by a saturating cast.
inline std::int64_t quantize(double x) {
    const double y = x * QUANTIZATION_SCALE;
    if (!(y == y)) return 0;
    if (y >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (y < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    std::int64_t t = static_cast<std::int64_t>(y);  // truncation; exact difference below 2^53
    const double frac = y - static_cast<double>(t);
    if (frac >= 0.5) {
        ++t;
    } else if (frac <= -0.5) {
        --t;
    }
    return t;
}

}  // namespace eqvora
