/*
 * Checks the fixed tables of coordinate systems, slots and conversion routes against rows written
 * out by hand. Captions are looked up in both directions, and texts that only resemble a caption
 * must find nothing. Each slot joins an ordered pair of systems, and that order gives a route its
 * direction: from first to second is forward, the other way inverse. The route test goes through
 * pairs of systems, so it also covers those that must have no route.
 */
#include "core/conversion_route.h"
#include "core/coordinate_system.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(CoordinateSystem, CaptionsAndShortNames) {
    struct Row {
        CoordinateSystem system;
        std::string_view caption;
        std::string_view shortName;
    };
    const Row rows[] = {
        {CoordinateSystem::System54, "1954北京坐标", "54"},
        {CoordinateSystem::System80, "1980西安坐标", "80"},
        {CoordinateSystem::SystemCJ, "广州城建坐标", "CJ"},
        {CoordinateSystem::SystemM, "自定义坐标 M", "M"},
        {CoordinateSystem::SystemN, "自定义坐标 N", "N"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.shortName);
        EXPECT_EQ(Caption(row.system), row.caption);
        EXPECT_EQ(ShortName(row.system), row.shortName);
        // The lookup gives an optional, so a caption that is not found fails the comparison
        // instead of being read as some system.
        EXPECT_EQ(SystemFromCaption(row.caption), row.system);
    }
}

// A caption is matched as it stands, with no trimming, case folding or unifying of spaces. The
// short name "54" is no caption either, though it names a system elsewhere.
TEST(CoordinateSystem, ReverseLookupIsByteExact) {
    const std::string_view refused[] = {
        "转换前坐标系",  // the source list's prompt
        "转换后坐标系",  // the target list's prompt
        "自定义坐标M",   // the space left out
        "自定义坐标　M", // a full-width space in its place
        "自定义坐标 m",  // another letter case
        " 1954北京坐标", // a leading blank
        "1954北京坐标 ", // a trailing blank
        "",
        "54",
    };
    for (std::string_view text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SystemFromCaption(text), std::nullopt);
    }
}

TEST(CoordinateSystem, SlotsJoinTheirSystemsInOrder) {
    struct Row {
        Slot slot;
        std::string_view name;
        CoordinateSystem first;
        CoordinateSystem second;
    };
    const Row rows[] = {
        {Slot::S54_80, "54-80", CoordinateSystem::System54, CoordinateSystem::System80},
        {Slot::S54_CJ, "54-CJ", CoordinateSystem::System54, CoordinateSystem::SystemCJ},
        {Slot::S80_CJ, "80-CJ", CoordinateSystem::System80, CoordinateSystem::SystemCJ},
        {Slot::MN, "M-N", CoordinateSystem::SystemM, CoordinateSystem::SystemN},
    };
    // The position in the table is the expected index, so the order of the rows matters: 80-CJ
    // stands third and must have index 2 both in SlotIndex and in kAllSlots. Moving a slot in one
    // place alone fails here.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SlotIndex(row.slot), static_cast<int>(i));
        EXPECT_EQ(kAllSlots[i], row.slot);
        EXPECT_EQ(SlotName(row.slot), row.name);
        EXPECT_EQ(SlotSystems(row.slot).first, row.first);
        EXPECT_EQ(SlotSystems(row.slot).second, row.second);
    }
}

TEST(ConversionRoute, EightPairsHaveARouteAndNoOtherDoes) {
    using CS = CoordinateSystem;
    using TD = TransformDirection;
    struct Row {
        CS source;
        CS target;
        Slot slot;
        TD direction;
    };
    const Row routes[] = {
        {CS::System54, CS::System80, Slot::S54_80, TD::Forward},
        {CS::System80, CS::System54, Slot::S54_80, TD::Inverse},
        {CS::System54, CS::SystemCJ, Slot::S54_CJ, TD::Forward},
        {CS::SystemCJ, CS::System54, Slot::S54_CJ, TD::Inverse},
        {CS::System80, CS::SystemCJ, Slot::S80_CJ, TD::Forward},
        {CS::SystemCJ, CS::System80, Slot::S80_CJ, TD::Inverse},
        {CS::SystemM, CS::SystemN, Slot::MN, TD::Forward},
        {CS::SystemN, CS::SystemM, Slot::MN, TD::Inverse},
    };
    int withRoute = 0;
    for (CS source : kAllSystems) {
        for (CS target : kAllSystems) {
            // The views are turned into strings first because std::string_view has no operator+.
            SCOPED_TRACE(std::string(ShortName(source)) + "->" + std::string(ShortName(target)));
            const std::optional<Route> route = ConversionRoute(source, target);
            // Stays null when no row has this pair, which then means that no route may exist: a
            // system to itself, such as 54 to 54, or a mix of the two groups, such as 54 to M.
            const Row *expected = nullptr;
            for (const Row &row : routes) {
                if (row.source == source && row.target == target) {
                    expected = &row;
                }
            }
            if (expected == nullptr) {
                EXPECT_EQ(route, std::nullopt);
                continue;
            }
            ++withRoute;
            ASSERT_TRUE(route.has_value());
            EXPECT_EQ(route->slot, expected->slot);
            EXPECT_EQ(route->direction, expected->direction);
        }
    }
    // Shows that the loops really met every row of the table. If SystemN were left out of
    // kAllSystems, both M-N rows would go unvisited without any failure above, and the count would
    // be 6.
    EXPECT_EQ(withRoute, 8);
}

} // namespace
} // namespace core
