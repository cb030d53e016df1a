// Fuzzes the parameter-expression parser and evaluator with arbitrary texts.

#include <cstdint>
#include <string_view>

#include "circ/param/param.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)eqvora::evaluate_param(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
