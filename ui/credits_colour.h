#pragma once

#include <functional>

namespace ui {

/// A colour by its three components, each 0 to 255.
struct RgbColour {
    int red = 0;
    int green = 0;
    int blue = 0;

    friend bool operator==(const RgbColour &, const RgbColour &) = default;
};

/// The text colour of the credit line. Three draws r1, r2, r3, each
/// @p draw() + 3 and so between 3 and 252, are packed as the colour number
/// 0x02'r1'r2'r3 whose low byte is red: the colour is red r3, green r2,
/// blue r1.
/// @param[in] draw returns a uniform integer from 0 to 249; called three times
RgbColour PickCreditsColour(const std::function<int()> &draw);

} // namespace ui
