// Fuzzes the collection file reader and everything a script may do with what it loaded: no byte string may
// crash, hang or allocate without bound, and a loaded collection must survive every use and a round trip.

#include <cstdint>
#include <optional>

#include "fuzz_input_file.h"
#include "prover/identity_prover.h"
#include "search/ecc_file.h"
#include "search/eccs.h"
#include "search/quartz.h"
#include "util/progress.h"

namespace {

using eqvora::fuzz::require;
using eqvora::fuzz::use;

// Building a prover adds every identity with a count limit of fifty million: only small collections.
bool small_enough_to_prove(const eqvora::ECCs& eccs) {
    std::size_t circuits = 0;
    for (const eqvora::ECC& ecc : eccs.eccs) {
        for (const eqvora::Circ& circ : ecc.circuits) {
            if (circ.len() > 4) return false;
            ++circuits;
        }
    }
    return eccs.eccs.size() <= 4 && circuits <= 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<eqvora::ECCs> loaded;
    use([&] { loaded = eqvora::eccs_from_postcard(eqvora::fuzz::input_file(data, size)); });
    if (!loaded) return 0;
    const eqvora::ECCs& eccs = *loaded;

    use([&] { (void)eccs.display(); });
    for (const eqvora::ECC& ecc : eccs.eccs) {
        use([&] { (void)ecc.display(); });
        use([&] { (void)ecc.circuits_with_swaps(); });
    }
    use([&] { (void)eccs.filter_single(); });
    use([&] { (void)eccs.check(); });
    use([&] { (void)eccs.to_identity_circuits(); });
    use([&] { eqvora::dump_quartz(eccs, eqvora::fuzz::scratch_path("quartz.json")); });

    // What loaded is written back as it is.
    const std::string copy = eqvora::fuzz::scratch_path("copy.bin");
    eqvora::dump_postcard(eccs, copy);
    require(eqvora::eccs_from_postcard(copy) == eccs);

    if (small_enough_to_prove(eccs)) {
        eqvora::NoProgress progress;
        use([&] { (void)eqvora::IdentityProver::build_from_eccs(eccs.filter_single(), progress); });
    }
    return 0;
}
