#include "ui/credits_colour.h"

#include <cstdint>

namespace ui {

RgbColour PickCreditsColour(const std::function<int()> &draw) {
    // The three draws are made in this order, and their order in the colour
    // number is what makes the first one blue.
    const auto r1 = static_cast<std::uint32_t>(draw() + 3);
    const auto r2 = static_cast<std::uint32_t>(draw() + 3);
    const auto r3 = static_cast<std::uint32_t>(draw() + 3);
    const std::uint32_t number = 0x02000000u | (r1 << 16) | (r2 << 8) | r3;
    return {static_cast<int>(number & 0xFFu), static_cast<int>((number >> 8) & 0xFFu),
            static_cast<int>((number >> 16) & 0xFFu)};
}

} // namespace ui
