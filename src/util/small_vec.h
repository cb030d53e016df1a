#pragma once
/// A vector of trivially copyable values that keeps its first N elements inline, so that the usual short
/// lists of the hot paths (candidate pairs, reversed circuits) never touch the heap.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>

namespace eqvora {

template <class T, std::size_t N>
class SmallVec {
    static_assert(std::is_trivially_copyable_v<T>, "SmallVec copies its elements bytewise");
    static_assert(N > 0);

   public:
    SmallVec() = default;
    SmallVec(const SmallVec& other) { append(other.data(), other.size_); }
    SmallVec(SmallVec&& other) noexcept { take(other); }
    SmallVec& operator=(const SmallVec& other) {
        if (this != &other) {
            size_ = 0;
            append(other.data(), other.size_);
        }
        return *this;
    }
    SmallVec& operator=(SmallVec&& other) noexcept {
        if (this != &other) take(other);
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return heap_ ? heap_.get() : inline_; }
    const T* data() const { return heap_ ? heap_.get() : inline_; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    /// Unchecked access for loops bounded by size(); input-dependent indices go through `eqvora::at`.
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    operator std::span<const T>() const { return {data(), size_}; }

    void clear() { size_ = 0; }
    void push_back(const T& value) {
        if (size_ == capacity_) grow(capacity_ * 2);
        data()[size_++] = value;
    }

   private:
    void append(const T* values, std::size_t count) {
        if (size_ + count > capacity_) grow(std::max(capacity_ * 2, size_ + count));
        std::copy_n(values, count, data() + size_);
        size_ += count;
    }
    void grow(std::size_t capacity) {
        auto bigger = std::make_unique_for_overwrite<T[]>(capacity);
        std::copy_n(data(), size_, bigger.get());
        heap_ = std::move(bigger);
        capacity_ = capacity;
    }
    void take(SmallVec& other) {
        if (other.heap_) {
            heap_ = std::move(other.heap_);
            capacity_ = other.capacity_;
        } else {
            heap_.reset();
            capacity_ = N;
            std::copy_n(other.inline_, other.size_, inline_);
        }
        size_ = other.size_;
        other.size_ = 0;
        other.capacity_ = N;
    }

    std::unique_ptr<T[]> heap_;
    std::size_t size_ = 0;
    std::size_t capacity_ = N;
    T inline_[N];
};

}  // namespace eqvora
