// The game's exact arithmetic: run-time errors, checked 16- and 32-bit integers, the two
// roundings, the stored single-precision factors, statement guards and number text.
//
// Every rule of the game computes in these terms. A 16-bit or 32-bit result that leaves its
// range is an overflow (error 6), and so is a real beyond the 64-bit range (an infinity, or
// not a number at all); a division by zero is error 11. Under the maintenance run's
// rule either one abandons only the statement it happens in: a statement is written as a
// lambda given to `guarded`, which computes first and assigns last, so an abandoned statement
// leaves its target as it was.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kv {

using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

// Run-time error numbers as the programs report them.
namespace err {
inline constexpr int kOverflow = 6;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIo = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kGameInUse = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace err

// A run-time error with its number; `what()` says what failed, for the sysop's log.
class RunError : public std::runtime_error {
  public:
    RunError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

[[noreturn]] void throw_overflow();
[[noreturn]] void throw_division_by_zero();

// Range checks: the value itself, or error 6.
i16 check16(i64 value);
i32 check32(i64 value);
// A real result: the value itself when finite, else error 6.
double check_real(double value);

// Checked integer operations of the two widths.
inline i16 add16(i64 a, i64 b) {
    return check16(a + b);
}
inline i16 sub16(i64 a, i64 b) {
    return check16(a - b);
}
inline i16 mul16(i64 a, i64 b) {
    return check16(a * b);
}
inline i32 add32(i64 a, i64 b) {
    return check32(a + b);
}
inline i32 sub32(i64 a, i64 b) {
    return check32(a - b);
}
inline i32 mul32(i64 a, i64 b) {
    return check32(a * b);
}

// Real division; error 11 when the divisor is zero.
double divide(double numerator, double denominator);

// INT(x): the largest whole number not above x, still a real.
double floor_real(double x);

// NEAREST(x), halves to the even neighbour, stored into an integer field: error 6 when the
// result does not fit (or x is not a number).
i16 nearest16(double x);
i32 nearest32(double x);

// INT(x) stored into an integer field.
i16 floor16(double x);
i32 floor32(double x);

// The same into a 64-bit working value, for a reckoning whose terms may leave 32 bits (the
// score): error 6 only beyond 64 bits (or when x is not a number).
i64 nearest64(double x);
i64 floor64(double x);

// The rules' decimal factors as the game stores them: the nearest single-precision value of
// the decimal, used in double-precision arithmetic.
constexpr double stored_factor(float f) {
    return static_cast<double>(f);
}
inline constexpr double kFactor0_002 = stored_factor(0.002f);
inline constexpr double kFactor0_1 = stored_factor(0.1f);
inline constexpr double kFactor0_2 = stored_factor(0.2f);
inline constexpr double kFactor0_35 = stored_factor(0.35f);
inline constexpr double kFactor0_8 = stored_factor(0.8f);
inline constexpr double kFactor0_85 = stored_factor(0.85f);
inline constexpr double kFactor0_87 = stored_factor(0.87f);

// Runs one statement of a rule. An overflow or a division by zero abandons it and returns
// false; any other error goes on to the caller.
template <typename Statement>
bool guarded(Statement&& statement) {
    try {
        statement();
        return true;
    } catch (const RunError& e) {
        if (e.code() == err::kOverflow || e.code() == err::kDivisionByZero) return false;
        throw;
    }
}

// Number text: " 5", "-5".
std::string num_text(i64 value);
// The bare form: "5", "-5".
std::string bare_text(i64 value);
// A number written as a text item of its own: " 5 ", "-5 ".
std::string item_text(i64 value);

}  // namespace kv
