#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace core {

/// The five plane coordinate systems, in the order the window lists them.
/// Coordinates are metres; the first coordinate (x, X) is the northing,
/// positive to the north, the second (y, Y) the easting, positive to the east.
enum class CoordinateSystem {
    System54, ///< "1954北京坐标"
    System80, ///< "1980西安坐标"
    SystemCJ, ///< "广州城建坐标"
    SystemM,  ///< "自定义坐标 M" (a user-defined system; only ever a source)
    SystemN,  ///< "自定义坐标 N" (a user-defined system; only ever a target)
};

inline constexpr std::array<CoordinateSystem, 5> kAllSystems = {
    CoordinateSystem::System54, CoordinateSystem::System80, CoordinateSystem::SystemCJ,
    CoordinateSystem::SystemM, CoordinateSystem::SystemN};

/// The caption with which a system is listed in the window (UTF-8).
std::string_view Caption(CoordinateSystem system);

/// The short name used inside slot names: "54", "80", "CJ", "M", "N".
std::string_view ShortName(CoordinateSystem system);

/// The system whose caption is exactly @p text, byte for byte; no system for a
/// prompt or any other text (a caption with its space left out, say).
std::optional<CoordinateSystem> SystemFromCaption(std::string_view text);

/// A slot of the parameter store: one parameter set that converts forward
/// from its first system to its second.
enum class Slot {
    S54_80 = 0, ///< "54-80": System54 -> System80
    S54_CJ = 1, ///< "54-CJ": System54 -> SystemCJ
    S80_CJ = 2, ///< "80-CJ": System80 -> SystemCJ
    MN = 3,     ///< "M-N":   SystemM  -> SystemN
};

inline constexpr int kSlotCount = 4;
inline constexpr std::array<Slot, kSlotCount> kAllSlots = {Slot::S54_80, Slot::S54_CJ, Slot::S80_CJ,
                                                           Slot::MN};

/// The slot's name, which is also its section name in the parameter file.
std::string_view SlotName(Slot slot);

/// The two systems a slot joins, first (x, y) then second (X, Y).
std::pair<CoordinateSystem, CoordinateSystem> SlotSystems(Slot slot);

/// The slot's index, 0 to 3, in the order of the parameter file.
constexpr int SlotIndex(Slot slot) {
    return static_cast<int>(slot);
}

} // namespace core
