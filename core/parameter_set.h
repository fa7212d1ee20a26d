#pragma once

#include "real.h"

namespace core {

/// The four values of one plane four-parameter (2-D similarity) transformation
///
///     X = a + c·x + d·y,    Y = b + c·y − d·x
///
/// with (x, y) in the set's first system and (X, Y) in its second, x and X
/// the northing. In the form of a 2-D Helmert transformation c = k·cosθ and
/// d = k·sinθ, with k the scale and θ the rotation.
struct ParameterSet {
    Real a = 0; ///< added to X (metres)
    Real b = 0; ///< added to Y (metres)
    Real c = 0; ///< factor of the like coordinate (x in X, y in Y)
    Real d = 0; ///< factor of the other coordinate (+d·y in X, −d·x in Y)

    friend bool operator==(const ParameterSet &, const ParameterSet &) = default;
};

/// One of the four values of a set, in the order a, b, c, d.
enum class ParameterField { A = 0, B = 1, C = 2, D = 3 };

} // namespace core
