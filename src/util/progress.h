#pragma once
/// Progress of a long loop, reported item by item to whatever display the caller chose, so that the core
/// counts work without knowing about terminals.

#include <cstdint>

namespace eqvora {

class Progress {
   public:
    virtual ~Progress() = default;
    /// A new loop of `total` items begins.
    virtual void start(std::uint64_t total) = 0;
    /// One more item is finished.
    virtual void advance() = 0;
    /// The loop has ended.
    virtual void finish() = 0;
};

/// Shows nothing.
class NoProgress final : public Progress {
   public:
    void start(std::uint64_t) override {}
    void advance() override {}
    void finish() override {}
};

}  // namespace eqvora
