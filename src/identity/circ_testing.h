#pragma once
/// Helpers shared by the unit tests of circuits and identities: instruction shorthands, readable test
/// output for circuits, and the message of an expected internal failure.

#include <ostream>
#include <string>
#include <vector>

#include "identity/circ.h"
#include "identity/identity_circ.h"
#include "util/failure.h"
#include "util/failure_of.test.h"

namespace eqvora {

inline void PrintTo(const Circ& c, std::ostream* os) { *os << c.debug(); }
inline void PrintTo(const IdentityCirc& c, std::ostream* os) { *os << c.debug(); }

namespace testing_helpers {

inline Instr one(Gate16 g, std::uint8_t q) { return Instr{g, q, NO_QUBIT}; }
inline Instr two(Gate16 g, std::uint8_t a, std::uint8_t b) { return Instr{g, a, b}; }
inline Permutation perm(std::vector<std::uint32_t> values) { return Permutation::from_values(values); }


}  // namespace testing_helpers
}  // namespace eqvora
