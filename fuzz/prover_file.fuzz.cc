// Fuzzes the prover file reader and everything a script may do with the prover it loaded: no byte string
// may crash, hang or allocate without bound, and a loaded prover must survive every use and a round trip.

#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz_input_file.h"
#include "prover/identity_prover.h"
#include "prover/proof.h"

namespace {

using eqvora::fuzz::require;
using eqvora::fuzz::use;

// Small limits keep each search short; the identities worked on are the first few of the file.
constexpr std::size_t ADDITIONAL_SIZE = 1;
constexpr std::uint64_t COUNT_LIMIT = 50;
constexpr std::size_t IDENTITIES_USED = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<eqvora::IdentityProver> loaded;
    use([&] { loaded = eqvora::IdentityProver::from_postcard(eqvora::fuzz::input_file(data, size)); });
    if (!loaded) return 0;
    eqvora::IdentityProver& prover = *loaded;

    // What loaded is written back as it is.
    const std::string copy = eqvora::fuzz::scratch_path("copy.bin");
    prover.dump_postcard(copy);
    const eqvora::IdentityProver again = eqvora::IdentityProver::from_postcard(copy);
    require(again.assumptions == prover.assumptions && again.known == prover.known &&
            again.rules == prover.rules);

    std::vector<eqvora::IdentityCirc> identities(prover.assumptions.begin(), prover.assumptions.end());
    for (const eqvora::IdentityCirc& identity : prover.known) identities.push_back(identity);
    if (identities.size() > IDENTITIES_USED) {
        identities.erase(identities.begin() + IDENTITIES_USED, identities.end());
    }
    for (const eqvora::IdentityCirc& identity : identities) {
        use([&] { (void)identity.display(); });
        use([&] { (void)prover.rewrite_round(identity, ADDITIONAL_SIZE); });
        use([&] { (void)prover.rewrite_round_pairs(identity, ADDITIONAL_SIZE); });
        use([&] { (void)prover.prove_with_visited(identity, ADDITIONAL_SIZE, COUNT_LIMIT); });
        use([&] {
            if (const auto proof = eqvora::export_proof(prover, identity, ADDITIONAL_SIZE, COUNT_LIMIT)) {
                (void)proof->display();
            }
        });
        use([&] { (void)prover.add_identity(identity, ADDITIONAL_SIZE, COUNT_LIMIT); });
    }
    return 0;
}
