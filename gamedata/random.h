// The game's random numbers: one value uniform on [0, 1) per draw.
#pragma once

#include <cstdint>
#include <vector>

#include "gamedata/numbers.h"

namespace kv {

class Random {
  public:
    virtual ~Random() = default;
    // The next value, 0 <= r < 1.
    virtual double next() = 0;
    // Starts a new sequence determined by `seed` alone.
    virtual void seed(std::uint32_t seed) = 0;

    // A draw with n and k: INT(r * n) + k, one of k .. k + n - 1.
    i32 draw(i32 n, i32 k);
};

// The programs' generator: the same fixed start state in every run and the same sequence on
// every platform (the double is built from the engine's bits here, not by the library).
class GameRandom final : public Random {
  public:
    GameRandom();
    double next() override;
    void seed(std::uint32_t seed) override;

  private:
    std::uint64_t state_;
};

// Plays back listed values, for tests; a draw past the end of the list is a fault of the test
// (std::logic_error). Records the seeds it was given.
class ScriptedRandom final : public Random {
  public:
    explicit ScriptedRandom(std::vector<double> values = {});
    void push(double value) { values_.push_back(value); }
    double next() override;
    void seed(std::uint32_t seed) override { seeds_.push_back(seed); }

    std::size_t used() const { return next_; }
    std::size_t remaining() const { return values_.size() - next_; }
    const std::vector<std::uint32_t>& seeds() const { return seeds_; }

  private:
    std::vector<double> values_;
    std::size_t next_ = 0;
    std::vector<std::uint32_t> seeds_;
};

}  // namespace kv
