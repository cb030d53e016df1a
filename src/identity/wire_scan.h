#pragma once
/// The scan behind an instruction's wire neighbours: walking the ring from the instruction, each of its
/// wires takes the first instruction met that uses the same qubit label. Shared by qargs_forward and
/// qargs_backward, which walk rotated copies, and by RingNeighbours, which walks the ring in place.

#include <cstdint>
#include <optional>
#include <string>

#include "circ/instr.h"
#include "identity/identity_circ.h"

namespace eqvora {

/// Records, for each wire of one instruction g, the first scanned instruction that uses the same qubit
/// (compared with g's own qubit labels).
class WireScan {
   public:
    explicit WireScan(Instr g) : g_(g), wires_(g.nqubits()) {}

    bool complete() const {
        for (std::size_t k = 0; k < wires_; ++k) {
            if (!found_[k]) return false;
        }
        return true;
    }
    void visit(Instr instr, std::uint32_t position) {
        for (std::uint8_t q : {instr.q0, instr.q1}) {
            if (q == NO_QUBIT) break;
            if (const auto k = g_.position_of_qubit(q); k && !found_[*k]) found_[*k] = position;
        }
    }
    WireNeighbours result() const {
        WireNeighbours out;
        for (std::size_t k = 0; k < wires_; ++k) out.push_back(*found_[k]);
        return out;
    }
    /// The entries, found or not, for the failure report.
    std::string entries_text() const {
        std::string s = "[";
        for (std::size_t k = 0; k < wires_; ++k) {
            if (k != 0) s += ", ";
            s += found_[k] ? std::to_string(*found_[k]) : "None";
        }
        return s + "]";
    }

   private:
    Instr g_;
    std::size_t wires_;
    std::optional<std::uint32_t> found_[2];
};


}  // namespace eqvora
