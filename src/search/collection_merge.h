#pragma once
/// Merging collection files whose classes are each sorted in collection order (the parts of a collection
/// simplified apart) into one sorted collection file, streaming: one class of each part in memory.

#include <span>
#include <string>

namespace eqvora {

/// Writes to `path` the classes of the collection files `parts` in collection order, then their common
/// qubit count: the bytes `dump_postcard` writes for the collection of all their classes. Classes that
/// compare equal are equal, so the result does not depend on the order of `parts`. ValueError when the
/// parts disagree on the qubit count or none is given; the errors of reading and writing collection files
/// otherwise.
void merge_collection_files(std::span<const std::string> parts, const std::string& path);

}  // namespace eqvora
