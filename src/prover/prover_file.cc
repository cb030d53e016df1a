// Prover files: the assumptions, the known identities and the rules, in the compact binary encoding, each
// circuit stored as in the collection files.

#include <algorithm>
#include <vector>

#include "prover/identity_prover.h"
#include "search/circ_codec.h"
#include "util/compact.h"
#include "util/rng.h"
#include "util/str_cat.h"
#include "util/worker_pool.h"

namespace eqvora {

namespace {

// The fewest bytes a stored circuit (instruction count and permutation) and a stored rule (its key and
// the count of its list) take: counts read from a file never reserve more than the rest of it could hold.
constexpr std::size_t MIN_STORED_CIRC_BYTES = 2;

IdentityCirc read_identity(CompactReader& reader) { return IdentityCirc::unchecked(read_circ(reader)); }

std::vector<Circ> read_circ_list(CompactReader& reader) {
    const std::uint32_t count = reader.length();
    reader.charge(sizeof(std::vector<Circ>));
    std::vector<Circ> circs;
    circs.reserve(reader.reserve_hint(count, MIN_STORED_CIRC_BYTES, sizeof(Circ)));
    for (std::uint32_t k = 0; k < count; ++k) circs.push_back(read_circ(reader));
    return circs;
}

/// Identities checked per task when a prover is loaded.
constexpr std::size_t IDENTITY_CHECK_BLOCK = 1024;

/// A prover file may have been written by anyone: an assumption or known identity that is not one would let
/// the prover derive false statements, so each is checked as rotate_representative checks the identities it
/// makes (on the worker pool, a generator per task). Names the first failing one, assumptions first.
void require_identities(const IdentityProver& prover) {
    std::vector<const IdentityCirc*> identities;
    identities.reserve(prover.assumptions.size() + prover.known.size());
    for (const IdentityCirc& identity : prover.assumptions) identities.push_back(&identity);
    for (const IdentityCirc& identity : prover.known) identities.push_back(&identity);
    const std::size_t blocks = (identities.size() + IDENTITY_CHECK_BLOCK - 1) / IDENTITY_CHECK_BLOCK;
    std::vector<std::size_t> first_failing(blocks, identities.size());
    parallel_for(blocks, [&](std::size_t block) {
        Rng rng = Rng::from_os();
        const std::size_t end = std::min(identities.size(), (block + 1) * IDENTITY_CHECK_BLOCK);
        for (std::size_t k = block * IDENTITY_CHECK_BLOCK; k < end; ++k) {
            if (!identities[k]->is_identity(rng)) {
                first_failing[block] = k;
                return;
            }
        }
    });
    std::size_t failing = identities.size();
    for (const std::size_t k : first_failing) failing = std::min(failing, k);
    if (failing == identities.size()) return;
    const char* what = failing < prover.assumptions.size() ? "assumption " : "known identity ";
    throw ValueError(
        str_cat(COMPACT_READ_FAILURE, what, identities[failing]->display(), " is not an identity"));
}

}  // namespace

void IdentityProver::dump_postcard(const std::string& path) const {
    StoredGates gates;
    for (const IdentityCirc& identity : assumptions) gates.add(identity.inner());
    for (const IdentityCirc& identity : known) gates.add(identity.inner());
    for (const auto& [key, rule] : rules) {
        gates.add(key);
        for (const Circ& replacement : rule.replacements()) gates.add(replacement);
    }
    gates.require_texts_read_back(COMPACT_WRITE_FAILURE);
    write_compact_file(path, [&](CompactWriter& writer) {
        writer.length(assumptions.size());
        for (const IdentityCirc& identity : assumptions) write_circ(writer, identity.inner());
        writer.length(known.size());
        for (const IdentityCirc& identity : known) write_circ(writer, identity.inner());
        writer.length(rules.size());
        for (const auto& [key, rule] : rules) {
            write_circ(writer, key);
            writer.length(rule.replacements().size());
            for (const Circ& replacement : rule.replacements()) write_circ(writer, replacement);
        }
    });
}

IdentityProver IdentityProver::from_postcard(const std::string& path) {
    IdentityProver prover = read_compact_file(path, [](CompactReader& reader) {
        IdentityProver prover;
        const std::uint32_t assumption_count = reader.length();
        prover.assumptions.reserve(
            reader.reserve_hint(assumption_count, MIN_STORED_CIRC_BYTES, sizeof(IdentityCirc)));
        for (std::uint32_t k = 0; k < assumption_count; ++k) {
            prover.assumptions.push_back(read_identity(reader));
        }
        const std::uint32_t known_count = reader.length();
        prover.known.reserve(reader.reserve_hint(known_count, MIN_STORED_CIRC_BYTES, sizeof(IdentityCirc)));
        for (std::uint32_t k = 0; k < known_count; ++k) prover.known.insert(read_identity(reader));
        const std::uint32_t rule_count = reader.length();
        for (std::uint32_t k = 0; k < rule_count; ++k) {
            Circ key = read_circ(reader);
            prover.rules.set(std::move(key), read_circ_list(reader));
        }
        return prover;
    });
    require_identities(prover);
    return prover;
}

}  // namespace eqvora
