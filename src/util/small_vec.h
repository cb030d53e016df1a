#pragma once
/// A vector of trivially copyable values that keeps up to N of them inline and moves to the heap only
/// beyond that, so that short circuits and flag lists are copied and built without allocating.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

namespace eqvora {

template <class T, std::size_t N>
class SmallVec {
    static_assert(std::is_trivially_copyable_v<T>, "SmallVec copies its elements with memcpy");

   public:
    static constexpr std::size_t INLINE_CAPACITY = N;

    SmallVec() = default;
    explicit SmallVec(std::span<const T> items) { append(items); }
    SmallVec(std::initializer_list<T> items) { append(std::span<const T>(items.begin(), items.size())); }
    SmallVec(const SmallVec& other) {
        if (other.size_ <= N) {
            copy_inline(other);
        } else {
            append(other.span());
        }
    }
    SmallVec(SmallVec&& other) noexcept { take(other); }
    SmallVec& operator=(const SmallVec& other) {
        if (this != &other) {
            size_ = 0;
            append(other.span());
        }
        return *this;
    }
    SmallVec& operator=(SmallVec&& other) noexcept {
        if (this != &other) take(other);
        return *this;
    }

    T* data() { return heap_ ? heap_.get() : std::launder(reinterpret_cast<T*>(inline_)); }
    const T* data() const { return heap_ ? heap_.get() : std::launder(reinterpret_cast<const T*>(inline_)); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    /// Unchecked access: callers index below size() (input-dependent indices go through eqvora::at).
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }

    std::span<T> span() { return {data(), size_}; }
    std::span<const T> span() const { return {data(), size_}; }
    operator std::span<const T>() const { return span(); }

    void reserve(std::size_t capacity) {
        if (capacity > capacity_) grow(capacity);
    }
    void push_back(T value) {
        if (size_ == capacity_) grow(2 * capacity_);
        data()[size_++] = value;
    }
    void append(std::span<const T> items) {
        reserve(size_ + items.size());
        if (!items.empty()) std::memcpy(data() + size_, items.data(), items.size() * sizeof(T));
        size_ += items.size();
    }
    /// Shrinks, or grows with value-initialized elements.
    void resize(std::size_t size) {
        reserve(size);
        for (std::size_t i = size_; i < size; ++i) data()[i] = T{};
        size_ = size;
    }
    void pop_back() { --size_; }
    /// Removes the element at position i (below size()), shifting the rest down.
    void erase(std::size_t i) {
        std::memmove(data() + i, data() + i + 1, (size_ - i - 1) * sizeof(T));
        --size_;
    }
    void clear() { size_ = 0; }

    friend bool operator==(const SmallVec& a, const SmallVec& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    /// Lexicographic order of the elements.
    friend auto operator<=>(const SmallVec& a, const SmallVec& b) {
        return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
    }

   private:
    void grow(std::size_t capacity) {
        auto bigger = std::make_unique_for_overwrite<T[]>(capacity);
        if (size_ != 0) std::memcpy(bigger.get(), data(), size_ * sizeof(T));
        heap_ = std::move(bigger);
        capacity_ = capacity;
    }
    void take(SmallVec& other) {
        if (other.heap_) {
            heap_ = std::move(other.heap_);
            capacity_ = other.capacity_;
            size_ = other.size_;
        } else {
            heap_.reset();
            capacity_ = N;
            copy_inline(other);
        }
        other.size_ = 0;
        other.capacity_ = N;
    }
    /// Copies the whole inline buffer, whatever the size: a copy of fixed length compiles to a few vector
    /// moves, where one of the elements' length costs a call or a string instruction's start-up.
    void copy_inline(const SmallVec& other) {
        std::memcpy(inline_, other.data(), N * sizeof(T));
        size_ = other.size_;
    }

    std::unique_ptr<T[]> heap_;
    std::size_t size_ = 0;
    std::size_t capacity_ = N;
    alignas(T) std::byte inline_[N * sizeof(T)];
};

}  // namespace eqvora
