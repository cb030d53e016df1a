/*
 * Checks the registry's text forms against fixed built-in identifiers. It checks that an
 * identifier past the end fails, and that the table refuses a gate once it is full.
 */
#include "circ/gate/gates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "util/failure.h"

namespace eqvora {
namespace {

// Builds a diagonal phase gate with the given angle on its last entry.
Matrix phase_matrix(double angle) {
    return Matrix{2, 2, {1, 0, 0, std::polar(1.0, angle)}};
}

TEST(GateRegistry, TextForms) {
    EXPECT_EQ(gate_debug(Gate16{17}), "Gate(17 -> rz(pi/3))");
    EXPECT_EQ(gate_debug(Gate16{1}), "Gate(1 -> h)");
    EXPECT_EQ(gate_display(Gate16{16}), "tdg1/2");
    EXPECT_EQ(gate_from_name("rz(pi/3)"), Gate16{17});
    EXPECT_FALSE(gate_from_name("rz").has_value());
}

TEST(GateRegistry, UnknownIdentifierIsABoundsFailure) {
    EXPECT_THROW(gate_display(Gate16{60000}), InternalFailure);
    EXPECT_THROW(gate_adjoint(Gate16{60000}), InternalFailure);
}

// Each filler angle differs by 1e-5, so the fill depends on every filler having a distinct
// fingerprint. Exit code 0 means the extra gate was refused and the count stayed at MAX_GATES.
// Code 2 means it was accepted.
TEST(GateRegistry, FullRegistryRefusesNewGates) {
    // Runs in a child process: filling the registry would change it for every later test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (std::size_t k = gate_count(); k < MAX_GATES; ++k) {
                register_gate("filler", {}, phase_matrix(1e-3 + static_cast<double>(k) * 1e-5));
            }
            try {
                register_gate("one too many", {}, phase_matrix(2.5));
            } catch (const InternalFailure& e) {
                std::cerr << e.message();
                std::exit(gate_count() == MAX_GATES ? 0 : 1);
            }
            std::exit(2);
        },
        ::testing::ExitedWithCode(0), "Gate registry is full: at most 65536 gates can be registered");
}

}  // namespace
}  // namespace eqvora
