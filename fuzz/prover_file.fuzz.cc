// Fuzzes the prover file reader: no byte string may crash, hang or allocate without bound.

#include <cstdint>

#include "fuzz_input_file.h"
#include "prover/identity_prover.h"
#include "util/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const eqvora::IdentityProver prover =
            eqvora::IdentityProver::from_postcard(eqvora::fuzz::input_file(data, size));
        (void)prover.known.size();
    } catch (const eqvora::ValueError&) {
    } catch (const eqvora::IOError&) {
    } catch (const eqvora::InternalFailure&) {
    }
    return 0;
}
