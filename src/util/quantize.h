#pragma once
/// Quantization of floats to integers: the only way amplitudes and matrix entries are compared and hashed.

#include <cmath>
#include <cstdint>
#include <limits>

namespace eqvora {

inline constexpr double QUANTIZATION_SCALE = 16777216.0;  // 2^24
inline constexpr double AMPLITUDE_TOLERANCE = 1.0 / 16777216.0;

/// round(x * 2^24), halves away from zero, saturated to int64 with NaN -> 0. Inlined because it runs
/// dozens of times per evaluation; gives the same integers as std::round followed by a saturating cast.
inline std::int64_t quantize(double x) {
    const double y = x * QUANTIZATION_SCALE;
    if (std::fabs(y) < 9223372036854775808.0) [[likely]] {
        // Just under one half, added away from zero: the sum reaches the next integer exactly when y is at
        // least halfway there (a sum below it stays below it after rounding, since its distance from the
        // integer exceeds half a unit in the last place), so truncation rounds halves away from zero.
        return static_cast<std::int64_t>(y + std::copysign(0.49999999999999994, y));
    }
    if (!(y == y)) return 0;
    return y > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace eqvora
