#include "gamedata/random.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace kv {

namespace {
constexpr std::uint64_t kStartState = 0x4B6F7276616E6521ULL;  // fixed start state

std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
}  // namespace

i32 Random::draw(i32 n, i32 k) {
    return add32(static_cast<i64>(std::floor(next() * static_cast<double>(n))), k);
}

GameRandom::GameRandom() : state_(kStartState) {}

double GameRandom::next() {
    // The top 53 bits as a fraction: exact, and never 1.
    return static_cast<double>(splitmix64(state_) >> 11) * 0x1.0p-53;
}

void GameRandom::seed(std::uint32_t seed) {
    std::uint64_t s = seed;
    state_ = splitmix64(s) ^ kStartState;
}

ScriptedRandom::ScriptedRandom(std::vector<double> values) : values_(std::move(values)) {}

double ScriptedRandom::next() {
    if (next_ >= values_.size()) {
        throw std::logic_error("scripted random: no value left after " + std::to_string(next_));
    }
    return values_[next_++];
}

}  // namespace kv
