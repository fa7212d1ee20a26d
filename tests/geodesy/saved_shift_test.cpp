// A datum shift saved with the references it was solved between: applied
// forward, inverted exactly the other way round, refused between other
// ellipsoids; found by its name whatever the ASCII letter case.
#include "geodesy/chain.h"
#include "geodesy/shift_file.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using geodesy::Chain;
using geodesy::ParseReference;
using geodesy::ParseShift;

// Rotations of 10″: the negated parameters would miss the source point by
// centimetres, the matrix solved by nothing.
constexpr char kSet[] = "7p:-15.415,126.372,95.183,10.2,-8.8,12.5,-3.2";

geodesy::Shift Saved(const char *from, const char *to) {
    const geodesy::ShiftLookup lookup =
        geodesy::ShiftLookupFromSets({{"Wuhan", ParseShift(kSet), from, to}});
    return ParseShift("@WUHAN", lookup);
}

TEST(SavedShift, TheOtherWayRoundIsTheExactInverse) {
    const geodesy::Shift shift = Saved("cgcs2000:blh", "xa80:gk3:38");
    ASSERT_TRUE(shift.saved);
    const Chain forward(ParseReference("cgcs2000:blh"), ParseReference("xa80:gk3:38"), shift);
    const Chain back(ParseReference("xa80:gk3:38"), ParseReference("cgcs2000:gk3:38"), shift);
    const Chain plane(ParseReference("cgcs2000:blh"), ParseReference("cgcs2000:gk3:38"));
    EXPECT_FALSE(forward.ShiftInverted());
    EXPECT_TRUE(back.ShiftInverted());
    for (const geodesy::Coordinates point :
         {geodesy::Coordinates{30.5, 114.2, 25.3}, geodesy::Coordinates{18.2, 110.9, 4000},
          geodesy::Coordinates{53.4, 116.5, -30}}) {
        SCOPED_TRACE(point[0]);
        const geodesy::Coordinates there = forward.Convert(point);
        const geodesy::Coordinates again = back.Convert(there);
        const geodesy::Coordinates want = plane.Convert(point);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(again[k], want[k], 1e-4) << k;
        }
    }
}

TEST(SavedShift, OtherEllipsoidsAreRefusedAndUnsavedSetsApplyForward) {
    const geodesy::Shift shift = Saved("cgcs2000:xyz", "xa80:xyz");
    try {
        const Chain refused(ParseReference("bj54:blh"), ParseReference("xa80:blh"), shift);
        FAIL();
    } catch (const core::Error &e) {
        EXPECT_EQ(e.Kind(), core::ErrorKind::StoredShiftDirection);
        EXPECT_EQ(e.Value(0), "Wuhan");
        EXPECT_EQ(e.Value(3), "bj54");
        EXPECT_STREQ(e.what(), "the datum shift 'Wuhan' converts from cgcs2000:xyz to xa80:xyz, "
                               "not between the ellipsoids bj54 and xa80");
    }
    // Saved without its references (or with one that does not read): as given.
    for (const auto &[from, to] : {std::pair{"", ""}, std::pair{"cgcs2000:xyz", "?"}}) {
        const geodesy::Shift bare = Saved(from, to);
        EXPECT_FALSE(bare.saved);
        const Chain chain(ParseReference("bj54:xyz"), ParseReference("xa80:xyz"), bare);
        EXPECT_FALSE(chain.ShiftInverted());
    }
}

TEST(SavedShift, NamesMatchWithoutRegardToAsciiCase) {
    const geodesy::ShiftLookup lookup = geodesy::ShiftLookupFromSets(
        {{"Site-A", ParseShift("3p:1,2,3"), "", ""}, {"工地", ParseShift("3p:4,5,6"), "", ""}});
    EXPECT_TRUE(lookup("site-a"));
    EXPECT_TRUE(lookup("SITE-A"));
    EXPECT_TRUE(lookup("工地"));
    EXPECT_FALSE(lookup("site-b"));
    EXPECT_TRUE(geodesy::SameShiftName("Abc", "aBC"));
    EXPECT_FALSE(geodesy::SameShiftName("Ä", "ä"));
}

} // namespace
