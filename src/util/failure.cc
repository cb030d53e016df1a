/*
 * Builds the standard failure texts and turns any message with its source location into a thrown
 * InternalFailure.
 */
#include "util/failure.h"

namespace eqvora {

void fail_at(std::string message, const char* file, int line) {
    throw InternalFailure(std::move(message), file, line);
}

std::string bounds_message(std::size_t len, std::size_t index) {
    // With len 3 and index 5 this gives "index out of bounds: the len is 3 but the index is 5".
    return "index out of bounds: the len is " + std::to_string(len) + " but the index is " +
           std::to_string(index);
}

std::string range_message(std::size_t end, std::size_t len) {
    return "range end index " + std::to_string(end) + " out of range for slice of length " +
           std::to_string(len);
}

void fail_bounds_at(std::size_t len, std::size_t index, const char* file, int line) {
    fail_at(bounds_message(len, index), file, line);
}

}  // namespace eqvora
