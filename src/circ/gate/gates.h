#pragma once
/// The process-wide gate registry: every gate is a 16-bit identifier into it, so instructions stay
/// four bytes and gate equality is an integer comparison.

#include <compare>
#include <complex>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace eqvora {

/// A gate: an index into the gate registry. Built-in gates are 0 to 22.
struct Gate16 {
    std::uint16_t id = 0;
    friend constexpr bool operator==(Gate16 a, Gate16 b) = default;
    friend constexpr std::strong_ordering operator<=>(Gate16 a, Gate16 b) = default;
};

/// Dense square complex matrix, row-major.
struct Matrix {
    std::uint32_t rows = 0;
    std::uint32_t cols = 0;
    std::vector<std::complex<double>> data;
    const std::complex<double>& operator()(std::uint32_t r, std::uint32_t c) const { return data[r * cols + c]; }
};

/// One registry entry.
struct GateDef {
    std::string name;
    std::vector<std::string> params;
    Matrix matrix;
    std::optional<Gate16> adjoint;
};

inline constexpr std::size_t MAX_GATES = 65536;
/// The built-in gates are the identifiers below this.
inline constexpr std::uint16_t BUILTIN_GATE_COUNT = 23;

/// Validates and registers a gate, returning the existing identifier when a gate with the same
/// quantized matrix is registered already.
Gate16 register_gate(std::string name, std::vector<std::string> params, Matrix matrix);
/// First gate, in identifier order, whose display form equals `text`.
std::optional<Gate16> gate_from_name(std::string_view text);
/// Like gate_from_name, but an unknown text is an internal failure "Failed to deserialize Gate16 from ..."
/// (the text with its control characters escaped).
Gate16 gate_from_serialized(std::string_view text);
std::string gate_name(Gate16 g);
std::vector<std::string> gate_params(Gate16 g);
Matrix gate_matrix(Gate16 g);
std::uint32_t gate_nqargs(Gate16 g);
Gate16 gate_adjoint(Gate16 g);
std::string gate_display(Gate16 g);
/// True when the gate's display form finds the gate itself by name: its stored text reads back as this
/// gate, not as an earlier gate that displays the same.
bool gate_text_reads_back(Gate16 g);
std::string gate_debug(Gate16 g);
std::size_t gate_count();

/// Runs `fn(const Matrix&)` with the gate's matrix under the registry's shared lock.
template <class Fn>
decltype(auto) with_gate_matrix(Gate16 g, Fn&& fn);

/// The gates other components refer to by name, looked up once.
struct WellKnownGates {
    Gate16 h, x, z, t, tdg, s, sdg, cx, swap;
};
const WellKnownGates& well_known_gates();

namespace detail {
class RegistryReadLock {
   public:
    RegistryReadLock();
    ~RegistryReadLock();
    RegistryReadLock(const RegistryReadLock&) = delete;
    RegistryReadLock& operator=(const RegistryReadLock&) = delete;
    const GateDef& entry(Gate16 g) const;
};
}  // namespace detail

template <class Fn>
decltype(auto) with_gate_matrix(Gate16 g, Fn&& fn) {
    detail::RegistryReadLock lock;
    return fn(lock.entry(g).matrix);
}

}  // namespace eqvora
