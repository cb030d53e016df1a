/*
 * Merges collection parts into one file by a k-way merge: each part has an open reader and one
 * buffered class, and the least buffered class is written, then replaced by that part's next. The
 * total class count is written first, so it is summed from each part's stored count before
 * merging. Each part's qubit count comes after its classes, so it is read and compared only once
 * every class is written.
 */
#include "search/collection_merge.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "search/ecc_file.h"
#include "util/compact.h"
#include "util/interrupt.h"

namespace eqvora {

namespace {

/// A part being read: its classes not yet taken and the first of them.
struct PartCursor {
    std::unique_ptr<CompactReader> reader;
    std::uint32_t left = 0;
    std::optional<ECC> head;

    // An empty head afterwards marks the part as exhausted.
    void advance() {
        head.reset();
        if (left > 0) {
            head = read_ecc(*reader);
            --left;
        }
    }
};

}  // namespace

void merge_collection_files(std::span<const std::string> parts, const std::string& path) {
    if (parts.empty()) throw ValueError("A merge needs at least one collection file");
    std::vector<PartCursor> cursors(parts.size());
    std::uint64_t total = 0;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        cursors[p].reader = std::make_unique<CompactReader>(parts[p]);
        decoding([&] {
            cursors[p].left = cursors[p].reader->length();
            cursors[p].advance();
        });
        // advance already took one class from `left`, so the head is added back: a part of 3
        // classes gives 2 + 1.
        total += cursors[p].left + (cursors[p].head ? 1 : 0);
    }
    std::optional<std::uint32_t> nqubits;
    write_compact_file(path, [&](CompactWriter& writer) {
        writer.length(total);
        while (true) {
            PartCursor* first = nullptr;
            for (PartCursor& cursor : cursors) {
                // Strict less means that among equal classes, the earliest part's is taken first.
                if (cursor.head && (first == nullptr || collection_less(*cursor.head, *first->head))) first = &cursor;
            }
            if (first == nullptr) break;
            check_interrupt();
            write_ecc(writer, *first->head);
            decoding([&] { first->advance(); });
        }
        for (PartCursor& cursor : cursors) {
            const std::uint32_t n = decoding([&] { return cursor.reader->u64_as_u32(); });
            if (nqubits && *nqubits != n) throw ValueError("Collection parts of different qubit counts");
            nqubits = n;
        }
        // parts is non-empty, so the loop above always set nqubits.
        writer.u32(*nqubits);
    });
}

}  // namespace eqvora
