#include "search/certification.h"

#include <algorithm>
#include <optional>
#include <span>

#include "exact/exact_circuits.h"
#include "identity/identity_circ.h"
#include "search/eccs.h"
#include "util/failure.h"
#include "util/str_cat.h"
#include "util/worker_pool.h"

namespace eqvora {

namespace {

/// Classes certified per task: enough to outweigh claiming a task and setting up two unitaries.
constexpr std::size_t CERTIFY_BLOCK = 256;

enum class Outcome : std::uint8_t { certified, refuted, not_certifiable };

struct Verdict {
    Outcome outcome = Outcome::certified;
    std::string reason;
};

/// The two unitaries one worker compares, reused from class to class.
struct Workspace {
    ExactUnitary first, other;
};

/// A worker's workspaces by ring: each class is certified in the least ring that holds its gates, so that a
/// class of Clifford+T gates in a collection that also has rz(pi/5) still works with four coefficients.
class Workspaces {
   public:
    explicit Workspaces(std::uint32_t nqubits) : nqubits_(nqubits) {}

    Workspace& of(const ECC& ecc) {
        std::uint32_t order = 8;
        for (const Circ& c : ecc.circuits) order = exact_order(c.instrs(), order);
        for (auto& [known, space] : spaces_) {
            if (known == order) return space;
        }
        const CyclotomicRing ring(order);
        Workspace space{ExactUnitary(ring, nqubits_), ExactUnitary(ring, nqubits_)};
        return spaces_.emplace_back(order, std::move(space)).second;
    }

   private:
    std::uint32_t nqubits_;
    std::vector<std::pair<std::uint32_t, Workspace>> spaces_;
};

Certification collect(std::vector<Verdict> verdicts) {
    Certification out;
    for (std::size_t k = 0; k < verdicts.size(); ++k) {
        switch (verdicts[k].outcome) {
            case Outcome::certified:
                out.certified.push_back(k);
                break;
            case Outcome::refuted:
                out.refuted.emplace_back(k, std::move(verdicts[k].reason));
                break;
            case Outcome::not_certifiable:
                out.not_certifiable.emplace_back(k, std::move(verdicts[k].reason));
                break;
        }
    }
    return out;
}

/// "circuit K [instructions]", as the class's circuit runs: with its swaps relative to the first.
std::string circuit_text(std::size_t k, std::span<const Instr> list) {
    return str_cat("circuit ", std::to_string(k), " [", display_instrs(list), "]");
}

/// A class of two or more circuits.
Verdict certify_class(const ECC& ecc, Workspace& space) {
    // The swaps of the permutations have exact forms: the circuits' own gates are all there is to look at.
    for (std::size_t k = 0; k < ecc.circuits.size(); ++k) {
        if (const std::optional<Gate16> gate = first_inexact_gate(ecc.circuits[k].instrs())) {
            return {Outcome::not_certifiable,
                    str_cat(circuit_text(k, ecc.circuit_with_swaps(k)), ": ", inexact_gate_reason(*gate))};
        }
    }
    try {
        // InstrVec keeps a circuit's instructions inline: no allocation per circuit.
        const InstrVec first = ecc.circuit_with_swaps(0);
        compute_exact_unitary(first, space.first);
        for (std::size_t k = 1; k < ecc.circuits.size(); ++k) {
            const InstrVec other = ecc.circuit_with_swaps(k);
            compute_exact_unitary(other, space.other);
            if (!same_up_to_phase(space.first, space.other)) {
                return {Outcome::refuted, str_cat(circuit_text(0, first), " and ", circuit_text(k, other),
                                                  " differ beyond a global phase")};
            }
        }
    } catch (const ValueError& e) {
        return {Outcome::not_certifiable, e.what()};
    }
    return {};
}

}  // namespace

std::string inexact_gate_reason(Gate16 gate) { return "gate " + gate_display(gate) + " has no exact form"; }

Certification certify_classes(const ECCs& eccs) {
    std::vector<Verdict> verdicts(eccs.eccs.size());
    const std::size_t blocks = (eccs.eccs.size() + CERTIFY_BLOCK - 1) / CERTIFY_BLOCK;
    parallel_for(blocks, [&](std::size_t block) {
        Workspaces spaces(eccs.nqubits);
        const std::size_t end = std::min(eccs.eccs.size(), (block + 1) * CERTIFY_BLOCK);
        for (std::size_t k = block * CERTIFY_BLOCK; k < end; ++k) {
            const ECC& ecc = eccs.eccs[k];
            if (ecc.circuits.size() >= 2) verdicts[k] = certify_class(ecc, spaces.of(ecc));
        }
    });
    return collect(std::move(verdicts));
}

bool certify_identity(const IdentityCirc& identity) {
    const InstrVec list = identity.inner().instrs_with_swaps();
    if (const std::optional<Gate16> gate = first_inexact_gate(list)) {
        throw ValueError(inexact_gate_reason(*gate));
    }
    // Read from a file or from Python, an identity may act on a qubit beyond its permutation: none does.
    for (Instr i : list) {
        if (i.largest_qubit() >= identity.nqubits()) return false;
    }
    return compare_exactly(list, {}, identity.nqubits()).verdict == ExactComparison::Verdict::equal;
}

Certification certify_identities(std::span<const IdentityCirc> identities) {
    std::vector<Verdict> verdicts(identities.size());
    parallel_for(identities.size(), [&](std::size_t k) {
        try {
            if (!certify_identity(identities[k])) {
                verdicts[k] = {Outcome::refuted,
                               identities[k].display() + " is not the identity up to global phase"};
            }
        } catch (const ValueError& e) {
            verdicts[k] = {Outcome::not_certifiable, e.what()};
        }
    });
    return collect(std::move(verdicts));
}

}  // namespace eqvora
