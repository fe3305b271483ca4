#include "gamedata/numbers.h"

#include <cmath>
#include <limits>

namespace kv {

void throw_overflow() {
    throw RunError(err::kOverflow, "overflow");
}
void throw_division_by_zero() {
    throw RunError(err::kDivisionByZero, "division by zero");
}

namespace {
template <typename T>
T check_range(i64 value) {
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
        throw_overflow();
    }
    return static_cast<T>(value);
}

template <typename T>
T real_to_field(double whole) {
    // `whole` is already a whole number (or not a number at all). The bounds are powers of two,
    // which a double holds exactly whatever the width: -2^(n-1) <= whole < 2^(n-1).
    constexpr double kLimit = -static_cast<double>(std::numeric_limits<T>::min());
    if (!(whole >= -kLimit && whole < kLimit)) throw_overflow();
    return static_cast<T>(whole);
}

double round_half_even(double x) {
    // std::nearbyint follows the rounding mode, which the programs never change from
    // round-to-nearest-even; this keeps the rule explicit all the same.
    double down = std::floor(x);
    double diff = x - down;
    if (diff < 0.5) return down;
    if (diff > 0.5) return down + 1.0;
    return std::fmod(down, 2.0) == 0.0 ? down : down + 1.0;
}
}  // namespace

i16 check16(i64 value) {
    return check_range<i16>(value);
}
i32 check32(i64 value) {
    return check_range<i32>(value);
}
double check_real(double value) {
    if (!std::isfinite(value)) throw_overflow();
    return value;
}

double divide(double numerator, double denominator) {
    if (denominator == 0.0) throw_division_by_zero();
    double q = numerator / denominator;
    if (std::isinf(q) && !std::isinf(numerator)) throw_overflow();
    return q;
}

double floor_real(double x) {
    return std::floor(x);
}

i16 nearest16(double x) {
    return real_to_field<i16>(round_half_even(x));
}
i32 nearest32(double x) {
    return real_to_field<i32>(round_half_even(x));
}
i16 floor16(double x) {
    return real_to_field<i16>(std::floor(x));
}
i32 floor32(double x) {
    return real_to_field<i32>(std::floor(x));
}
i64 nearest64(double x) {
    return real_to_field<i64>(round_half_even(x));
}
i64 floor64(double x) {
    return real_to_field<i64>(std::floor(x));
}

std::string bare_text(i64 value) {
    return std::to_string(value);
}
std::string num_text(i64 value) {
    return value < 0 ? bare_text(value) : " " + bare_text(value);
}
std::string item_text(i64 value) {
    return num_text(value) + " ";
}

}  // namespace kv
