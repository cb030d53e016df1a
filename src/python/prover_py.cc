// Python class IdentityProver. Searches print progress on the process's stdout, so Python's own buffered
// output is flushed first; building shows a progress bar on a terminal.

#include <pybind11/stl/filesystem.h>

#include <filesystem>

#include "prover/identity_prover.h"
#include "prover/proof.h"
#include "python/binding_tools.h"
#include "python/class_bindings.h"
#include "python/progress_bar.h"
#include "python/prover_object.h"
#include "search/certification.h"
#include "search/eccs.h"

namespace eqvora::py_binding {

void bind_identity_prover(py::module_& m) {
    py::class_<ProverObject> cls(
        m, "IdentityProver",
        "Rule-based prover for circuit identities.\n\nThe prover is built from ECCs, "
        "extracts assumed rules, and can then:\n- check whether a target identity is "
        "derivable,\n- produce visited states for diagnostics,\n- export explicit "
        "proof traces.");
    // Python code obtains instances from the two static factories below, build_from_eccs and
    // from_postcard, each of which pairs the prover with a fresh BorrowState.
    forbid_construction(cls);
    def_static_method(
        cls, "build_from_eccs",
        [](const ECCs& eccs) {
            flush_python_stdout();
            // The bar lives on the stack for the duration of the build. If the build throws, its
            // destructor ends the unfinished bar, so the Python traceback starts on a line of its
            // own.
            TerminalProgressBar bar;
            // Starts with a default BorrowState: no call holds the new prover yet.
            return ProverObject{IdentityProver::build_from_eccs(eccs, bar), {}};
        },
        "build_from_eccs(eccs)\n--\n\nPython entrypoint: builds a prover from generated ECCs.",
        py::arg("eccs"));
    def_method(
        cls, "par_apply_rules",
        [](ProverObject& self, const IdentityCirc& identity, USize additional_size) {
            // A rewriting round only reads the rules, so a shared borrow is enough and other
            // readers may hold the prover at the same time.
            BorrowState::Shared borrow(self.borrows);
            return self.prover.rewrite_round(identity, additional_size);
        },
        "par_apply_rules($self, identity, additional_size)\n--\n\nApplies one round of parallel rule "
        "rewriting "
        "bounded by `additional_size`.",
        py::arg("identity"), py::arg("additional_size"));
    def_method(
        cls, "add_identity",
        [](ProverObject& self, const IdentityCirc& identity, USize additional_size, U64 count_limit) {
            // Adding an identity changes the prover's state, so this call takes an exclusive
            // borrow that no other call, reading or writing, can overlap.
            BorrowState::Exclusive borrow(self.borrows);
            // The prover assumes what it cannot derive: a non-identity would let it derive false statements.
            require_identity(identity);
            return self.prover.add_identity(identity, additional_size, count_limit);
        },
        "add_identity($self, identity, additional_size, count_limit)\n--\n\nInserts one identity into the "
        "prover, deriving it when possible.\n\nReturns `true` when this identity must be kept as an "
        "assumption.",
        py::arg("identity"), py::arg("additional_size"), py::arg("count_limit"));
    def_method(
        cls, "add_identity_search",
        [](ProverObject& self, const IdentityCirc& identity, USize additional_size, U64 count_limit) {
            BorrowState::Exclusive borrow(self.borrows);
            require_identity(identity);
            // Same search that add_identity runs. The visited set is moved into the returned pair
            // rather than copied, since it can be large.
            IdentityProver::AddSearch search = self.prover.search_add(identity, additional_size, count_limit);
            return std::pair(std::move(search.visited), search.assumed);
        },
        "add_identity_search($self, identity, additional_size, count_limit)\n--\n\nInternal bounded search "
        "used by [`Self::add_identity`].\n\nReturns `(visited, assumed)` where `assumed=true` means the "
        "identity\ncould not be derived within `count_limit`.",
        py::arg("identity"), py::arg("additional_size"), py::arg("count_limit"));
    def_method(
        cls, "prove_identity",
        [](ProverObject& self, const IdentityCirc& identity, USize additional_size, U64 count_limit) {
            BorrowState::Shared borrow(self.borrows);
            // Runs the same search as prove_identity_with_visited but keeps only `unproved`.
            // Python gets None when the identity was derived, and the identity back when the
            // limits ran out.
            return self.prover.prove_with_visited(identity, additional_size, count_limit).unproved;
        },
        "prove_identity($self, identity, additional_size, count_limit)\n--\n\nAttempts to prove one "
        "identity.\n\nReturns `None` if proved, or `Some(identity)` if the search exceeded limits.",
        py::arg("identity"), py::arg("additional_size"), py::arg("count_limit"));
    def_method(
        cls, "prove_identity_with_visited",
        [](ProverObject& self, const IdentityCirc& identity, USize additional_size, U64 count_limit) {
            BorrowState::Shared borrow(self.borrows);
            IdentityProver::ProveSearch search =
                self.prover.prove_with_visited(identity, additional_size, count_limit);
            // The pair becomes a Python tuple (visited, unproved).
            return std::pair(std::move(search.visited), std::move(search.unproved));
        },
        "prove_identity_with_visited($self, identity, additional_size, count_limit)\n--\n\nSame as "
        "[`Self::prove_identity`] but also returns visited identities.",
        py::arg("identity"), py::arg("additional_size"), py::arg("count_limit"));
    def_method(
        cls, "export_proof",
        [](ProverObject& self, const IdentityCirc& identity, USize additional_size, U64 count_limit) {
            BorrowState::Shared borrow(self.borrows);
            // The flush comes after the borrow is taken, just before the export search starts
            // printing on the process's stdout.
            flush_python_stdout();
            return export_proof(self.prover, identity, additional_size, count_limit);
        },
        "export_proof($self, identity, additional_size, count_limit)\n--\n\nExports a proof DAG when "
        "`identity` is derivable under the given limits.",
        py::arg("identity"), py::arg("additional_size"), py::arg("count_limit"));
    def_method(
        cls, "get_assumed",
        [](ProverObject& self) {
            BorrowState::Shared borrow(self.borrows);
            // The lambda returns by value, so Python gets its own copy of the list, and later
            // add_identity calls do not change it.
            return self.prover.assumptions;
        },
        "get_assumed($self)\n--\n\nReturns current assumptions as a cloned list (Python helper).");
    // The package wraps the plain tuple as eqvora.Certification (IdentityProver.certify).
    def_method(
        cls, "_certify",
        [](ProverObject& self) {
            BorrowState::Shared borrow(self.borrows);
            // Certifies every current assumption exactly on the worker pool. The indices in the
            // result are positions in `assumptions`, the same order get_assumed returns.
            return certification_tuple(certify_identities(self.prover.assumptions));
        },
        "_certify($self)\n--\n\nCertifies every assumption exactly: the lists (certified, refuted, "
        "not_certifiable).");
    // A prover loaded from a file is a new object, so no borrow is needed; it starts with a
    // default BorrowState like build_from_eccs.
    def_static_method(
        cls, "from_postcard",
        [](const std::filesystem::path& path) { return ProverObject{IdentityProver::from_postcard(path.string()), {}}; },
        "from_postcard(filepath)\n--\n\nLoads a prover from postcard serialization.", py::arg("filepath"));
    def_method(
        cls, "dump_postcard",
        [](ProverObject& self, const std::filesystem::path& path) {
            BorrowState::Shared borrow(self.borrows);
            // Writing the prover out only reads it, hence a shared borrow.
            self.prover.dump_postcard(path.string());
        },
        "dump_postcard($self, filepath)\n--\n\nStores a prover as postcard serialization.",
        py::arg("filepath"));
    cls.def("__repr__", [](ProverObject& self) {
        // Reads the three collection sizes under a shared borrow, like the other reading methods.
        BorrowState::Shared borrow(self.borrows);
        return debug_form("IdentityProver", {{"assumptions", self.prover.assumptions.size()},
                                             {"identities", self.prover.known.size()},
                                             {"rules", self.prover.rules.size()}});
    });
    export_class(m, "IdentityProver");
}

}  // namespace eqvora::py_binding
