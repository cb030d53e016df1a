#pragma once
/// The high-level instruction for users: a gate with named register arguments (q[0], c[2]).
/// Nothing in the searches or the prover uses it.

#include <cstdint>
#include <string>
#include <vector>

#include "circ/gate/gates.h"

namespace eqvora {

struct Argument {
    std::string regid;
    std::uint32_t index = 0;

    std::string display() const;
    std::string debug() const;
    std::uint64_t hash_value() const;
    friend bool operator==(const Argument&, const Argument&) = default;
};

struct Instruction {
    Gate16 gate;
    std::vector<Argument> qargs;
    std::vector<Argument> cargs;

    /// The first `arity` arguments become qargs, the rest cargs; fewer than the arity fails.
    static Instruction bind(Gate16 gate, std::vector<Argument> args);
    std::string display() const;
    std::string debug() const;
    std::uint64_t hash_value() const;
    friend bool operator==(const Instruction&, const Instruction&) = default;
};

}  // namespace eqvora
