#pragma once

#include <limits>

namespace core {

/// The one number type of the program: every coordinate, parameter and
/// intermediate value. On x86-64 with GCC or Clang this is the x87 80-bit
/// extended format: 64-bit significand, 15-bit exponent, rounding to nearest
/// with ties to even after every operation.
using Real = long double;

#if !defined(TESSARO_ALLOW_NON_X87_LONG_DOUBLE)
static_assert(std::numeric_limits<Real>::digits == 64 &&
                  std::numeric_limits<Real>::max_exponent == 16384 &&
                  std::numeric_limits<Real>::is_iec559,
              "Tessaro needs long double in the x87 80-bit format (64-bit significand). "
              "Here it is another format, so results would differ from the reference "
              "in their last bits and the fast number text would be wrong. Configure "
              "with -DTESSARO_ALLOW_NON_X87_LONG_DOUBLE=ON to build anyway.");
#endif

/// True where Real is the x87 80-bit format the program is defined in.
inline constexpr bool kRealIsX87 =
    std::numeric_limits<Real>::digits == 64 && std::numeric_limits<Real>::max_exponent == 16384;

} // namespace core
