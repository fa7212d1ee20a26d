#pragma once

#include "coordinate_system.h"
#include "parameter_set.h"
#include "parameter_store.h"
#include "real.h"

#include <cmath>

namespace core {

/// Direction of a conversion through one parameter set.
enum class TransformDirection {
    Forward, ///< (x, y) in the set's first system -> (X, Y) in its second ("正转换")
    Inverse, ///< (X, Y) in the set's second system -> (x, y) in its first ("逆转换")
};

/// A plane point; first is the northing, second the easting (metres).
struct Point {
    Real first = 0;
    Real second = 0;

    friend bool operator==(const Point &, const Point &) = default;
};

/// One parameter set prepared for converting many points in one direction.
///
/// Forward, with (a, b, c, d) the set, every operation rounded to the 80-bit
/// format in exactly this order:
///
///     X = (c·x + a) + d·y
///     Y = (c·y + b) − d·x
///
/// Inverse, the exact algebraic inverse:
///
///     n = c·c + d·d
///     x = (c·(X − a) − d·(Y − b)) / n
///     y = (d·(X − a) + c·(Y − b)) / n
///
/// Only n is computed once, which gives the same bits as computing it per
/// point; the quotients are not folded into coefficients because that would
/// change the rounding of the last bit.
///
/// Faults are errors, never values: no NaN or infinity is ever returned.
class PreparedTransform {
public:
    /// @param[in] set the parameter set (copied)
    /// @param[in] direction Forward or Inverse
    /// @throws Error "Floating point overflow" when c·c + d·d overflows (Inverse)
    PreparedTransform(const ParameterSet &set, TransformDirection direction);

    /// Converts one point.
    /// @param[in] first northing of the input (metres)
    /// @param[in] second easting of the input (metres)
    /// @return the output point, northing first
    /// @throws Error "Invalid floating point operation" for the Inverse of a
    ///         set with c = d = 0 (0/0); "Floating point division by zero" when
    ///         c·c + d·d is zero but the numerator is not (c, d underflowing);
    ///         "Floating point overflow" when a result is out of range.
    Point Apply(Real first, Real second) const {
        // Inline: a batch run calls this for every point of a file.
        if (m_direction == TransformDirection::Forward) {
            const Real X = (m_set.c * first + m_set.a) + m_set.d * second;
            const Real Y = (m_set.c * second + m_set.b) - m_set.d * first;
            // The inputs are finite (they come from ToNumber or from earlier
            // results), so a result that is not comes from an overflow.
            if (!std::isfinite(X) || !std::isfinite(Y)) {
                ThrowOverflow();
            }
            return {X, Y};
        }
        return ApplyInverse(first, second);
    }

private:
    Point ApplyInverse(Real first, Real second) const;
    [[noreturn]] static void ThrowOverflow();

    ParameterSet m_set;
    TransformDirection m_direction;
    Real m_norm = 0; ///< c·c + d·d (Inverse only)
};

/// Converts one point through the set of @p slot read from @p store now.
/// @param[in] store the parameter store
/// @param[in] slot the set to use
/// @param[in] direction Forward or Inverse
/// @param[in] first northing of the input (metres)
/// @param[in] second easting of the input (metres)
/// @throws Error as PreparedTransform::Apply
Point FourParameterTransform(const ParameterStore &store, Slot slot, TransformDirection direction,
                             Real first, Real second);

} // namespace core
