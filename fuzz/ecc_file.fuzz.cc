// Fuzzes the collection file reader: no byte string may crash, hang or allocate without bound.

#include <cstdint>

#include "fuzz_input_file.h"
#include "search/ecc_file.h"
#include "search/eccs.h"
#include "util/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const eqvora::ECCs eccs = eqvora::eccs_from_postcard(eqvora::fuzz::input_file(data, size));
        (void)eccs.display();
    } catch (const eqvora::ValueError&) {
    } catch (const eqvora::IOError&) {
    } catch (const eqvora::InternalFailure&) {
    }
    return 0;
}
