// Python class Proof: an exported derivation, or one built by hand from raw entries.

#include "prover/proof.h"
#include "python/binding_tools.h"
#include "python/class_bindings.h"
#include "python/prover_object.h"

namespace eqvora::py_binding {

namespace {

using RawDependency = std::optional<std::pair<USize, USize>>;
using RawEntry = std::pair<IdentityCirc, std::optional<std::pair<std::size_t, std::size_t>>>;

// Builds the native Proof from the Python-side list of (identity, dependency) pairs. An entry
// whose dependency is None stays an assumption, and a (lhs, rhs) pair becomes its derivation
// indices. The indices are stored as given, and entries keep the list's order, so index K on the
// Python side is entry K here.
Proof proof_from_raw(const std::vector<std::pair<IdentityCirc, RawDependency>>& data) {
    Proof proof;
    proof.entries.reserve(data.size());
    for (const auto& [identity, dependency] : data) {
        ProofEntry entry{identity, std::nullopt};
        if (dependency) entry.dependency.emplace(dependency->first, dependency->second);
        proof.entries.push_back(std::move(entry));
    }
    return proof;
}

// Does the reverse of proof_from_raw: each entry comes back as (identity, None) or (identity,
// (lhs, rhs)). Both the `raw` property and `__iter__` use it.
std::vector<RawEntry> raw_entries(const Proof& proof) {
    std::vector<RawEntry> raw;
    raw.reserve(proof.entries.size());
    for (const ProofEntry& entry : proof.entries) raw.emplace_back(entry.identity, entry.dependency);
    return raw;
}

}  // namespace

void bind_proof(py::module_& m) {
    py::class_<Proof> cls(
        m, "Proof",
        "Proof(data)\n--\n\nExported proof DAG.\n\nEach entry stores:\n- an identity circuit,\n"
        "- either `None` (assumption) or `(lhs_idx, rhs_idx)` showing how it is derived.");
    cls.def(py::init(&proof_from_raw), py::arg("data"),
            "__init__(self, /, data)\n--\n\nCreates a proof from raw `(identity, dependency)` entries.");
    cls.def_property_readonly("raw", &raw_entries, "Returns raw proof entries.");
    def_method(
        cls, "verify",
        [](const Proof& proof, ProverObject& prover) {
            // Holds a shared borrow of the prover for the whole replay, as the prover's other
            // reading methods do; only add_identity and add_identity_search take an exclusive one.
            BorrowState::Shared borrow(prover.borrows);
            verify_proof(proof, prover.prover);
            // verify_proof reports the first failing entry by throwing, so reaching this line
            // means every entry passed.
            return true;
        },
        "verify($self, prover)\n--\n\nReplays the proof against `prover`: each derived entry must come from "
        "its two entries by one rewriting round with the prover's rules, and each assumed entry must be an "
        "assumption of `prover`, certified exactly. Returns `True`, or raises `ValueError` starting "
        "\"entry K:\" for the first entry that fails.",
        py::arg("prover"));
    cls.def("__len__", [](const Proof& proof) { return proof.entries.size(); });
    // Builds the whole raw list first and iterates over that Python list, so the iteration walks a
    // snapshot of the entries.
    cls.def("__iter__", [](const Proof& proof) { return py::iter(py::cast(raw_entries(proof))); });
    cls.def("__str__", &Proof::display);
    // The repr is only the entry count as a decimal string, for example "12" for a proof of twelve
    // entries.
    cls.def("__repr__", [](const Proof& proof) { return std::to_string(proof.entries.size()); });
    export_class(m, "Proof");
}

}  // namespace eqvora::py_binding
