/*
 * Tries each slot in both orders of its two systems. No slot joins a system to itself, so equal
 * arguments fall through to no route.
 */
#include "conversion_route.h"

namespace core {

std::optional<Route> ConversionRoute(CoordinateSystem source, CoordinateSystem target) {
    for (Slot slot : kAllSlots) {
        const auto [first, second] = SlotSystems(slot);
        if (source == first && target == second) {
            return Route{slot, TransformDirection::Forward};
        }
        if (source == second && target == first) {
            return Route{slot, TransformDirection::Inverse};
        }
    }
    return std::nullopt;
}

} // namespace core
