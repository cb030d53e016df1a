// Building a prover from equivalence classes: every circuit of a class becomes a rule that may be replaced
// by the class's other circuits, and every class yields identities (first circuit inverted, then another
// one), which are then added shortest first so that the longer ones can be derived from the shorter.

#include <algorithm>
#include <string>

#include "prover/identity_prover.h"
#include "search/eccs.h"
#include "util/failure.h"
#include "util/interrupt.h"
#include "util/progress.h"
#include "util/stdout_lines.h"
#include "util/worker_pool.h"

namespace eqvora {

namespace {

constexpr std::size_t BUILD_ADDITIONAL_SIZE = 3;
constexpr std::uint64_t BUILD_COUNT_LIMIT = 50'000'000;

/// The class's circuits with their permutations taken relative to the first one's.
std::vector<Circ> normalized_members(const ECC& ecc) {
    const Permutation first_inverse = at(ecc.circuits, 0).perm().inverse();
    std::vector<Circ> members;
    members.reserve(ecc.circuits.size());
    for (const Circ& member : ecc.circuits) {
        members.emplace_back(InstrVec(member.instrs()), first_inverse.compose(member.perm()));
    }
    return members;
}

bool same_instrs(const Circ& a, const Circ& b) { return std::ranges::equal(a.instrs(), b.instrs()); }

/// Each member's canonical form may be replaced by every member with other instructions, written in the
/// canonical form's labels.
void add_rules(RuleTable& rules, const std::vector<Circ>& members) {
    for (const Circ& member : members) {
        auto [key, sigma] = Circ(InstrVec(member.instrs())).representative_with_perm();
        const Permutation member_inverse = member.perm().inverse();
        std::vector<Circ> replacements;
        for (const Circ& other : members) {
            if (same_instrs(other, member)) continue;
            const Circ relative(InstrVec(other.instrs()), member_inverse.compose(other.perm()));
            replacements.push_back(relative.permut(sigma));
        }
        rules.set(std::move(key), std::move(replacements));
    }
}

void add_identities(std::vector<IdentityCirc>& identities, const std::vector<Circ>& members) {
    const Circ first_inverse = members[0].inverse();
    for (std::size_t k = 1; k < members.size(); ++k) {
        identities.push_back(rotate_representative(first_inverse + members[k]));
    }
}

}  // namespace

IdentityProver IdentityProver::build_from_eccs(const ECCs& eccs, Progress& progress) {
    IdentityProver prover;
    write_stdout_line("Building identity prover from " + std::to_string(eccs.eccs.size()) + " ECCs\n");
    std::vector<IdentityCirc> identities;
    progress.start(eccs.eccs.size());
    for (const ECC& ecc : eccs.eccs) {
        check_interrupt();
        const std::vector<Circ> members = normalized_members(ecc);
        add_rules(prover.rules, members);
        add_identities(identities, members);
        progress.advance();
    }
    progress.finish();
    std::ranges::sort(identities);
    identities.erase(std::unique(identities.begin(), identities.end()), identities.end());

    write_stdout_line("Proving Identities\n");
    progress.start(identities.size());
    with_team([&] {
        for (const IdentityCirc& identity : identities) {
            check_interrupt();
            prover.add_identity(identity, BUILD_ADDITIONAL_SIZE, BUILD_COUNT_LIMIT);
            progress.advance();
        }
    });
    progress.finish();
    return prover;
}

}  // namespace eqvora
