/*
 * Checks that rule identities are cached and shared by table copies, that a failing replacement is
 * retried, and that re-setting a key keeps the longest key.
 */
#include "prover/rule_table.h"

#include <gtest/gtest.h>

#include "identity/circ_testing.h"

namespace eqvora {
namespace {

using namespace testing_helpers;

const WellKnownGates& G = well_known_gates();

TEST(RuleTable, RuleIdentitiesAreWorkedOutOnceAndSharedByCopies) {
    RuleTable rules;
    const Circ key({one(G.h, 0), one(G.h, 0)});
    rules.set(key, {Circ({one(G.x, 0), one(G.x, 0)}), Circ({one(G.z, 0), one(G.z, 0)})});
    const RuleTable copy = rules;
    const RuleTable::Rule& rule = *rules.find(key);
    const IdentityCirc& first = rule.identity(0, key);
    // H is its own inverse, so the key H H inverts to H H and the identity is X X followed by H H.
    EXPECT_EQ(first, rotate_representative(Circ({one(G.x, 0), one(G.x, 0), one(G.h, 0), one(G.h, 0)})));
    // The copy's rule shares the cached array, so it returns the very same object.
    EXPECT_EQ(&copy.find(key)->identity(0, key), &first);
    EXPECT_EQ(copy, rules);
    EXPECT_EQ(rules.find(Circ({one(G.h, 1)})), nullptr);
}

TEST(RuleTable, AReplacementThatIsNotEquivalentFailsEachTime) {
    RuleTable rules;
    const Circ key({one(G.h, 0)});
    rules.set(key, {Circ({one(G.x, 0)})});
    const RuleTable::Rule& rule = *rules.find(key);
    // std::call_once sets its flag only when the callable returns, so the throwing computation
    // runs and fails again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_TRUE(failure_of<InternalFailure>([&] {
                        rule.identity(0, key);
                    }).starts_with("IdentityCirc: circuit is not identity "));
    }
}

TEST(RuleTable, ReplacingARuleKeepsTheLongestKey) {
    RuleTable rules;
    const Circ long_key({one(G.h, 0), one(G.x, 0), one(G.h, 0)});
    rules.set(long_key, {});
    rules.set(Circ({one(G.h, 0)}), {});
    rules.set(long_key, {Circ({one(G.z, 0)})});
    EXPECT_EQ(rules.size(), 2u);
    // set only ever raises longest_key, so adding the 1-long key and re-setting the 3-long one
    // leave it at 3.
    EXPECT_EQ(rules.longest_key(), 3u);
    EXPECT_EQ(rules.find(long_key)->replacements(), std::vector<Circ>{Circ({one(G.z, 0)})});
}

}  // namespace
}  // namespace eqvora
