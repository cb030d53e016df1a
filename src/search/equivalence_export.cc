/*
 * Rewrites a circuit, one growing prefix at a time, into the founder of each prefix's class in a
 * raw map, and fails when a prefix cannot be justified by a stored circuit of its class.
 * `Exporter::run` keeps the rewritten prefix and its permutation; `match_prefix` checks each
 * prefix by peeling matching free instructions off the front and back and calling `run` again on
 * what is left. The value returned comes from `canonical_member`, the smallest rendering of the
 * whole circuit's class. `check_identity_subset` runs this export for every normalized circuit of
 * one map against another, chunk by chunk on the worker pool.
 */
#include "search/equivalence_export.h"

#include <bit>
#include <string>

#include "search/eccs.h"
#include "search/evaluator.h"
#include "search/raw_eccs.h"
#include "util/failure.h"
#include "util/worker_pool.h"

namespace eqvora {

namespace {

// Each `parallel_for` call covers at most this many classes.
constexpr std::size_t CHUNK_CLASSES = 4096;

// Most significant set bit first, e.g. 5 gives "101". Zero is handled separately because the loop
// would produce an empty string.
std::string binary(std::uint64_t mask) {
    if (mask == 0) return "0";
    std::string s;
    for (int bit = 63 - std::countl_zero(mask); bit >= 0; --bit) s += (mask >> bit & 1) ? '1' : '0';
    return s;
}

/// Positions (bits) of `instrs` still present in `mask` that are free at the front (or, scanning from the
/// end, at the back) of what remains.
template <bool FromBack>
std::uint64_t free_positions(std::span<const Instr> instrs, std::uint64_t mask) {
    std::uint32_t used = 0;  // qubits of search circuits are below 8
    std::uint64_t free = 0;
    const std::size_t n = instrs.size();
    for (std::size_t step = 0; step < n; ++step) {
        const std::size_t pos = FromBack ? n - 1 - step : step;
        // Instructions already peeled are skipped and no longer block the qubits they act on.
        if (!(mask >> pos & 1)) continue;
        const std::uint32_t qubits = instrs[pos].arg_mask();
        // An instruction is free when no earlier remaining one in scan order shares a qubit with
        // it. Scanning h on qubit 0, cx on qubits 0 and 1, then h on qubit 2 from the front, the
        // first and third are free and the cx is not.
        if ((qubits & used) == 0) free |= std::uint64_t{1} << pos;
        used |= qubits;
    }
    return free;
}

/// Removes matching free instructions from both circuits until none match; returns the remaining masks.
template <bool FromBack>
std::pair<std::uint64_t, std::uint64_t> peel(std::span<const Instr> a, std::span<const Instr> b) {
    // All instructions start present. The 64 check avoids a shift by the full width, which is
    // undefined.
    std::uint64_t mask_a = a.size() >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << a.size()) - 1;
    std::uint64_t mask_b = b.size() >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << b.size()) - 1;
    // Removing one pair can free instructions behind it, so the free sets are recomputed after
    // every removal until a round removes nothing.
    for (bool progress = true; progress;) {
        progress = false;
        const std::uint64_t free_a = free_positions<FromBack>(a, mask_a);
        const std::uint64_t free_b = free_positions<FromBack>(b, mask_b);
        for (std::size_t i = 0; i < a.size() && !progress; ++i) {
            if (!(free_a >> i & 1)) continue;
            for (std::size_t j = 0; j < b.size(); ++j) {
                // Only identical instructions (same gate, same qubits) are peeled together.
                if ((free_b >> j & 1) && a[i] == b[j]) {
                    mask_a &= ~(std::uint64_t{1} << i);
                    mask_b &= ~(std::uint64_t{1} << j);
                    progress = true;
                    break;
                }
            }
        }
    }
    return {mask_a, mask_b};
}

InstrVec mapped_all(std::span<const Instr> instrs, Permutation p) {
    InstrVec out;
    for (Instr i : instrs) out.push_back(i.mapped(p));
    return out;
}

InstrVec selected(std::span<const Instr> instrs, std::uint64_t mask) {
    InstrVec out;
    for (std::size_t k = 0; k < instrs.size(); ++k) {
        if (mask >> k & 1) out.push_back(instrs[k]);
    }
    return out;
}

// Holds references only, so it must not outlive the map or the evaluator.
class Exporter {
   public:
    Exporter(const RawECCs& map, const Evaluator& evaluator) : map_(map), evaluator_(evaluator) {}

    Circ run(std::span<const Instr> x, Permutation p) {
        // The peeling masks are 64 bits wide, one bit per instruction.
        EQ_CHECK(x.size() < 64, "Circuit too long for equivalence export");
        InstrVec k;
        Permutation a = p;
        for (Instr xj : x) {
            // `k` is stored in the frame where `a` is the identity, so each new instruction is
            // mapped through `a`'s inverse.
            k.push_back(xj.mapped(a.inverse()));
            const FirstPair first = evaluator_.first_pair(k);
            const CircuitECC* ecc = map_.find(first.best.hash_value());
            // A prefix with no class in the map is kept as it is and grows by the next
            // instruction.
            if (ecc == nullptr) continue;
            match_prefix(k, first, *ecc);
            // Replace the prefix by the class's founder in the prefix's frame, keeping (K, A) the same
            // circuit.
            const StoredCircuit& founder = at(ecc->circuits, 0);
            const Permutation relabel = first.front.compose(founder.front.inverse());
            k = mapped_all(map_.instrs_of(founder), relabel);
            // Folds the relabelling into `a`, so that (k, a) still denotes the same circuit as the
            // original prefix with `p`.
            a = a.compose(first.back.inverse())
                    .compose(founder.back)
                    .compose(founder.front)
                    .compose(first.front.inverse());
        }
        // The result comes from the whole circuit. The loop above only drives the checks in
        // `match_prefix`, which throw on failure.
        return canonical_member(x, p);
    }

   private:
    /// Finds a stored circuit of the class that equals the prefix, or shares peelable instructions with it
    /// and whose remainder exports to the same circuit.
    void match_prefix(std::span<const Instr> k, const FirstPair& first, const CircuitECC& ecc) {
        // The prefix in its canonical front frame. Its permutation is back composed with front.
        const Circ kc(mapped_all(k, first.front.inverse()), first.back.compose(first.front));
        for (const StoredCircuit& stored : ecc.circuits) {
            const Circ d = materialize(map_, stored);
            // An exact match with a stored circuit justifies the prefix at once.
            if (d == kc) return;
            const auto [k_front, d_front] = peel<false>(kc.instrs(), d.instrs());
            // The back peel compares outputs, so both circuits are first mapped through their own
            // permutations.
            const InstrVec k_out = mapped_all(kc.instrs(), kc.perm());
            const InstrVec d_out = mapped_all(d.instrs(), d.perm());
            const auto [k_back, d_back] = peel<true>(k_out, d_out);
            // Bits still set were peeled from neither end.
            const std::uint64_t k_rest = k_front & k_back, d_rest = d_front & d_back;
            const std::size_t k_peeled = kc.len() - static_cast<std::size_t>(std::popcount(k_rest));
            const std::size_t d_peeled = d.len() - static_cast<std::size_t>(std::popcount(d_rest));
            // Both sides must lose the same number of instructions. Otherwise the four masks are
            // reported.
            if (k_peeled != d_peeled) {
                EQ_FAIL("mask1f: " + binary(k_front) + ", mask1b: " + binary(k_back) +
                        ", mask2f: " + binary(d_front) + ", mask2b: " + binary(d_back));
            }
            // Nothing in common with this stored circuit; the next one is tried.
            if (k_peeled == 0) continue;
            // Everything peeled from both sides: the two circuits match.
            if (k_rest == 0 && d_rest == 0) return;
            const InstrVec k_rem = selected(kc.instrs(), k_rest), d_rem = selected(d.instrs(), d_rest);
            // The remainders must export to the same canonical circuit.
            const Circ d_result = run(d_rem, d.perm());
            const Circ k_result = run(k_rem, kc.perm());
            if (d_result != k_result) {
                EQ_FAIL("Non-deterministic equivalence detected during checked equivalence: \n " +
                        d_result.display() + " vs " + k_result.display() + " \n " + display_instrs(d_rem) +
                        " " + d.perm().display() + " vs " + display_instrs(k_rem) + " " +
                        kc.perm().display() + " \n " + d.display() + " vs " + kc.display());
            }
            // The first stored circuit that shares peeled instructions decides; later ones are not
            // tried.
            return;
        }
        // No stored circuit justified the prefix, so the whole class is listed in the failure.
        std::string circuits = "[";
        for (std::size_t n = 0; n < ecc.circuits.size(); ++n) {
            if (n) circuits += ", ";
            circuits += materialize(map_, ecc.circuits[n]).display();
        }
        EQ_FAIL("No equivalence found during export_equivalence: " + display_instrs(kc.instrs()) + " = " +
                circuits + "] " + kc.perm().display());
    }

    /// The smallest rendering, in lexicographic circuit order, of the class's stored circuits through the
    /// pairs of the whole circuit's evaluation.
    Circ canonical_member(std::span<const Instr> x, Permutation p) {
        const Evaluation evaluation = evaluator_.evaluate(x);
        const CircuitECC* ecc = map_.find(evaluation.best.hash_value());
        EQ_CHECK(ecc != nullptr, "no entry found for key");
        std::optional<Circ> best;
        // One rendering per (pair, stored circuit) combination. The permutation carries `p` into
        // the stored circuit's frame and back through the pair's front.
        for (const PermPair& pair : evaluation.pairs) {
            const Permutation phi_inverse = pair.front.inverse();
            for (const StoredCircuit& stored : ecc->circuits) {
                const Permutation relabel = pair.front.compose(stored.front.inverse());
                Circ rendering = Circ::unchecked(mapped_all(map_.instrs_of(stored), relabel),
                                                 p.compose(pair.back.inverse())
                                                     .compose(stored.back)
                                                     .compose(stored.front)
                                                     .compose(phi_inverse));
                // Keeps the rendering that `lexicographic_order` ranks lowest; on a tie, the first
                // one found stays.
                if (!best || lexicographic_order(rendering, *best) < 0) best = std::move(rendering);
            }
        }
        return *best;
    }

    const RawECCs& map_;
    const Evaluator& evaluator_;
};

}  // namespace

Circ export_equivalence(const RawECCs& map, const Evaluator& evaluator, std::span<const Instr> instrs,
                        Permutation perm) {
    // A fresh exporter on each call, so calls share no state.
    return Exporter(map, evaluator).run(instrs, perm);
}

void check_identity_subset(const RawECCs& self, const RawECCs& other, const Evaluator& evaluator) {
    const auto& classes = self.classes();
    for (std::size_t begin = 0; begin < classes.size(); begin += CHUNK_CLASSES) {
        // The last chunk holds whatever remains, e.g. 5000 classes give chunks of 4096 and 904.
        const std::size_t count = std::min(CHUNK_CLASSES, classes.size() - begin);
        parallel_for(count, [&](std::size_t offset) {
            const ECC ecc = normalize_class(self, classes[begin + offset].second.circuits);
            for (const Circ& c : ecc.circuits) {
                // The key must exist in `other` before exporting, so a missing class fails with
                // this message rather than inside the export.
                EQ_CHECK(other.find(evaluator.key(c.instrs())) != nullptr,
                         "assertion failed: ecc1.contains_key(&bv.hash_value())");
                // The exported circuit is discarded; only the checks it makes matter here.
                export_equivalence(other, evaluator, c.instrs(), c.perm());
            }
        });
    }
}

}  // namespace eqvora
