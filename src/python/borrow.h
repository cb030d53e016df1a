#pragma once
/// Borrowing of a Python object's native value for the length of one call: any number of readers, or
/// one writer. Python code that runs during a call (a signal handler, say) and reaches the same object
/// with a conflicting borrow is refused with RuntimeError instead of seeing a value in mid-change.

#include <stdexcept>

namespace eqvora::py_binding {

class BorrowState {
   public:
    class Shared {
       public:
        explicit Shared(BorrowState& state) : state_(state) {
            if (state_.writer_) throw std::runtime_error("Already mutably borrowed");
            ++state_.readers_;
        }
        ~Shared() { --state_.readers_; }
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;

       private:
        BorrowState& state_;
    };

    class Exclusive {
       public:
        explicit Exclusive(BorrowState& state) : state_(state) {
            if (state_.writer_ || state_.readers_ != 0) throw std::runtime_error("Already borrowed");
            state_.writer_ = true;
        }
        ~Exclusive() { state_.writer_ = false; }
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;

       private:
        BorrowState& state_;
    };

   private:
    int readers_ = 0;
    bool writer_ = false;
};

}  // namespace eqvora::py_binding
