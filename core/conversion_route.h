#pragma once

#include "coordinate_system.h"
#include "four_parameter_transform.h"

#include <optional>

namespace core {

/// Which parameter set converts a pair of systems, and in which direction.
struct Route {
    Slot slot;
    TransformDirection direction;

    friend bool operator==(const Route &, const Route &) = default;
};

/// The route of the ordered pair (source, target): the set that joins the two
/// systems, Forward when the source is the set's first system and Inverse when
/// it is the second. Eight pairs have a route (54<->80, 54<->CJ, 80<->CJ,
/// M<->N); a system paired with itself, and every pair of M or N with 54, 80
/// or CJ, has none.
std::optional<Route> ConversionRoute(CoordinateSystem source, CoordinateSystem target);

} // namespace core
