/*
 * Answers lookups about systems and slots from two constant tables. Enum values serve directly as
 * row indices, so both tables must keep the order of their enums. Only the search by caption scans
 * its table, and it is the one lookup that can come back empty.
 */
#include "coordinate_system.h"

namespace core {

namespace {

struct SystemInfo {
    CoordinateSystem system;
    std::string_view caption;
    std::string_view shortName;
};

// "自定义坐标 M" and "自定义坐标 N" hold an ordinary space (U+0020).
constexpr std::array<SystemInfo, 5> kSystems = {{
    {CoordinateSystem::System54, "1954北京坐标", "54"},
    {CoordinateSystem::System80, "1980西安坐标", "80"},
    {CoordinateSystem::SystemCJ, "广州城建坐标", "CJ"},
    {CoordinateSystem::SystemM, "自定义坐标 M", "M"},
    {CoordinateSystem::SystemN, "自定义坐标 N", "N"},
}};

struct SlotInfo {
    std::string_view name;
    CoordinateSystem first;
    CoordinateSystem second;
};

// The first system is the source of the forward direction: swapping a row's two systems would make
// ConversionRoute report Inverse where it now reports Forward.
constexpr std::array<SlotInfo, kSlotCount> kSlots = {{
    {"54-80", CoordinateSystem::System54, CoordinateSystem::System80},
    {"54-CJ", CoordinateSystem::System54, CoordinateSystem::SystemCJ},
    {"80-CJ", CoordinateSystem::System80, CoordinateSystem::SystemCJ},
    {"M-N", CoordinateSystem::SystemM, CoordinateSystem::SystemN},
}};

// The index is not checked, so the argument must be one of the five enumerators.
const SystemInfo &Info(CoordinateSystem system) {
    return kSystems[static_cast<std::size_t>(system)];
}

} // namespace

std::string_view Caption(CoordinateSystem system) {
    return Info(system).caption;
}

std::string_view ShortName(CoordinateSystem system) {
    return Info(system).shortName;
}

std::optional<CoordinateSystem> SystemFromCaption(std::string_view text) {
    for (const SystemInfo &info : kSystems) {
        if (info.caption == text) {
            return info.system;
        }
    }
    return std::nullopt;
}

std::string_view SlotName(Slot slot) {
    return kSlots[static_cast<std::size_t>(slot)].name;
}

std::pair<CoordinateSystem, CoordinateSystem> SlotSystems(Slot slot) {
    const SlotInfo &info = kSlots[static_cast<std::size_t>(slot)];
    return {info.first, info.second};
}

} // namespace core
