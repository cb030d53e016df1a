#pragma once
/// A sequence for hundreds of thousands of records: it grows by chunks of CHUNK that never move once full,
/// so appending copies no record and leaves at most one chunk partly unused, where a vector doubles (copying
/// everything and keeping up to half unused) and a deque allocates a block per few records. The first chunk
/// grows as a vector does, so a short sequence stays small.

#include <bit>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace eqvora {

template <class T, std::size_t CHUNK>
class ChunkedVector {
    static_assert(std::has_single_bit(CHUNK), "chunks are found by shifting");

   public:
    class const_iterator {
       public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        reference operator*() const { return (*owner_)[index_]; }
        pointer operator->() const { return &(*owner_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

       private:
        friend class ChunkedVector;
        const_iterator(const ChunkedVector* owner, std::size_t index) : owner_(owner), index_(index) {}
        const ChunkedVector* owner_ = nullptr;
        std::size_t index_ = 0;
    };

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    /// Element i, below size() (unchecked: callers index what they stored).
    T& operator[](std::size_t i) { return chunks_[i / CHUNK][i % CHUNK]; }
    const T& operator[](std::size_t i) const { return chunks_[i / CHUNK][i % CHUNK]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (chunks_.empty() || chunks_.back().size() == CHUNK) {
            chunks_.emplace_back();
            if (chunks_.size() > 1) chunks_.back().reserve(CHUNK);
        }
        ++size_;
        return chunks_.back().emplace_back(std::forward<Args>(args)...);
    }

   private:
    std::vector<std::vector<T>> chunks_;
    std::size_t size_ = 0;
};

}  // namespace eqvora
