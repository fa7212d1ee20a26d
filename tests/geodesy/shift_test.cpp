// Datum shift texts and the application of a set, against the formula and
// against cct's helmert in both conventions, small-angle and exact.
#include "proj_tools.h"

#include "geodesy/shift.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <sstream>
#include <utility>

namespace {

using geodesy::ParseShift;
using geodesy::PreparedShift;
using geodesy::RotationConvention;
using geodesy::Shift;
using geodesy::ShiftText;

// Checks two ways of writing a set: ShiftText with fixed decimals, and ExactShiftText with as many
// digits as the value needs.
TEST(Shift, AcceptedTexts) {
    struct Row {
        const char *text;
        const char *canonical;
        const char *exact;
    };
    // The fixed form has six decimals for translations and nine for rotations and scale, so 1e-7
    // becomes 0.000000 there and survives only in the exact form. Seven-parameter texts come back
    // with their convention spelled out and with exact last, whatever the order typed.
    const Row rows[] = {
        {"7p:-15.4,126.3,95.2,0.3,-0.1,0.25,-1.2",
         "7p:-15.400000,126.300000,95.200000,0.300000000,-0.100000000,0.250000000,-1.200000000,cf",
         "7p:-15.4,126.3,95.2,0.3,-0.1,0.25,-1.2,cf"},
        {"7P:1,2,3,4,5,6,7,pv,exact",
         "7p:1.000000,2.000000,3.000000,4.000000000,5.000000000,6.000000000,7.000000000,pv,exact",
         "7p:1,2,3,4,5,6,7,pv,exact"},
        {"7p:0,0,0,0,0,0,0,exact,cf",
         "7p:0.000000,0.000000,0.000000,0.000000000,0.000000000,0.000000000,0.000000000,cf,exact",
         "7p:0,0,0,0,0,0,0,cf,exact"},
        {"3p:1,2,3", "3p:1.000000,2.000000,3.000000", "3p:1,2,3"},
        {"3p:-1e2,2.5E1,-0", "3p:-100.000000,25.000000,0.000000", "3p:-100,25,-0"},
        {"3p:0.1234567890123456789,1e-7,-2", "3p:0.123457,0.000000,-2.000000",
         "3p:0.1234567890123456789,1e-07,-2"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        const Shift shift = ParseShift(row.text);
        EXPECT_EQ(ShiftText(shift), row.canonical);
        // The fixed form loses digits once and then stays the same: reading and writing it again
        // changes nothing.
        EXPECT_EQ(ShiftText(ParseShift(ShiftText(shift))), row.canonical);
        // The exact text reads back to the same bits.
        EXPECT_EQ(geodesy::ExactShiftText(shift), row.exact);
        const Shift back = ParseShift(geodesy::ExactShiftText(shift));
        for (const auto &[got, want] : {std::pair{back.dx, shift.dx}, std::pair{back.dy, shift.dy},
                                        std::pair{back.dz, shift.dz}, std::pair{back.rx, shift.rx},
                                        std::pair{back.ppm, shift.ppm}}) {
            // An x87 long double has ten bytes of value and the rest is padding with no defined
            // content, hence the length. Comparing bytes also tells -0 from 0, which == would not.
            EXPECT_EQ(std::memcmp(&got, &want, 10), 0);
        }
    }
}

TEST(Shift, RefusedTexts) {
    // Covers wrong counts, empty cells, values that are not finite numbers, repeated or
    // conflicting flags, flags on a three-parameter set, a translation of 1e8 m, and saved names
    // given without a lookup to resolve them.
    const char *const rows[] = {"",
                                "7p",
                                "7p:",
                                "7p:1,2,3",
                                "3p:1,2",
                                "7p:1,2,3,4,5,6,x",
                                "7p:1,2,3,4,5,6,nan",
                                "7p:1,2,3,4,5,6,inf",
                                "3p:1,2,3,cf",
                                "7p:1,2,3,4,5,6,7,cf,pv",
                                "7p:1,2,3,4,5,6,7,exact,exact",
                                "7p:1,2,3,4,5,6,7,",
                                "7p:1,,3,4,5,6,7",
                                "4p:1,2,3,4",
                                "3p:1e8,0,0",
                                "@",
                                "@NAME"};
    for (const char *text : rows) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseShift(text), core::Error);
    }
}

TEST(Shift, SavedSetsAreFoundByName) {
    // An empty optional means that the name is unknown; ParseShift has to turn that into an error
    // which quotes the name.
    const geodesy::ShiftLookup lookup = [](std::string_view name) -> std::optional<Shift> {
        if (name == "城区") {
            return ParseShift("3p:1,2,3");
        }
        return std::nullopt;
    };
    EXPECT_EQ(ParseShift("@城区", lookup).dz, 3);
    try {
        ParseShift("@郊区", lookup);
        FAIL();
    } catch (const core::Error &e) {
        EXPECT_NE(std::string(e.what()).find("郊区"), std::string::npos);
    }
}

// X₂ = T + (1 + m·10⁻⁶)·R·X₁ with R = [[1, εz, −εy], [−εz, 1, εx], [εy, −εx, 1]]
// (coordinate frame), written out once more.
TEST(Shift, SmallAngleCoordinateFrameIsTheTextbookFormula) {
    // The figures are typed again below as long double constants, not taken from the parsed set,
    // so parsing and unit conversion are tested along with the matrix.
    const Shift s = ParseShift("7p:-15.415,126.372,95.183,1.2,-0.8,2.5,-3.2");
    const long double ex = 1.2L * geodesy::kRadiansPerArcSecond;
    const long double ey = -0.8L * geodesy::kRadiansPerArcSecond;
    const long double ez = 2.5L * geodesy::kRadiansPerArcSecond;
    const long double k = 1 - 3.2e-6L;
    // The fractions are exact in binary, so the input adds no rounding of its own. A wrong sign
    // would be plain to see: ez·p[1] alone is about 53.6 m.
    const geodesy::Xyz p{-2148000.125L, 4426000.5L, 4044000.25L};
    const geodesy::Xyz q = PreparedShift(s).Apply(p);
    EXPECT_NEAR(static_cast<double>(q[0]),
                static_cast<double>(-15.415L + k * (p[0] + ez * p[1] - ey * p[2])), 1e-9);
    EXPECT_NEAR(static_cast<double>(q[1]),
                static_cast<double>(126.372L + k * (-ez * p[0] + p[1] + ex * p[2])), 1e-9);
    EXPECT_NEAR(static_cast<double>(q[2]),
                static_cast<double>(95.183L + k * (ey * p[0] - ex * p[1] + p[2])), 1e-9);
}

// A seven-parameter set as a parameter file may hold it, beyond what a
// shift text takes.
Shift SavedSeven(core::Real rx, core::Real ry, core::Real rz, core::Real ppm,
                 RotationConvention convention) {
    // Fills the fields directly, as ParseShift refuses such rotations without exact. The
    // translations and the remaining flags stay at the defaults of Shift.
    Shift shift;
    shift.rx = rx;
    shift.ry = ry;
    shift.rz = rz;
    shift.ppm = ppm;
    shift.convention = convention;
    return shift;
}

// The inverse solves the set's own matrix: large small-angle rotations, whose
// matrix is no rotation, come back as exactly as the others.
TEST(Shift, InverseUndoesTheSet) {
    // The large small-angle sets decide whether the matrix is truly inverted. Its transpose would
    // be wrong by terms of ε²: 7200″ is 0.035 rad, its square 0.0012, which is several kilometres
    // at the Earth's radius.
    const std::pair<const char *, Shift> sets[] = {
        {"small angles", ParseShift("7p:-15.415,126.372,95.183,1.2,-0.8,2.5,-3.2")},
        {"exact", ParseShift("7p:25,-141,-78.5,12.5,-35,40,5,pv,exact")},
        {"large small angles cf",
         SavedSeven(3600, -7200, 1800, 100, RotationConvention::CoordinateFrame)},
        {"large small angles pv",
         SavedSeven(3600, -7200, 1800, 100, RotationConvention::PositionVector)},
        {"three", ParseShift("3p:1,2,3")},
    };
    for (const auto &[name, set] : sets) {
        SCOPED_TRACE(name);
        const PreparedShift shift(set);
        const geodesy::Xyz p{-2148000.125L, 4426000.5L, 4044000.25L};
        const geodesy::Xyz back = shift.ApplyInverse(shift.Apply(p));
        const geodesy::Xyz q = shift.Apply(p);
        // The image is rounded to double before it goes back, which costs about 1e-9 m at these
        // sizes and stays within the tolerance.
        const std::array<double, 3> backDoubles = shift.ApplyInverseToDoubles(
            static_cast<double>(q[0]), static_cast<double>(q[1]), static_cast<double>(q[2]));
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(static_cast<double>(back[k]), static_cast<double>(p[k]), 1e-8);
            EXPECT_NEAR(backDoubles[k], static_cast<double>(p[k]), 1e-8);
        }
    }
}

// cct's helmert step applying @p s, or its inverse.
std::string HelmertPipeline(const Shift &s, bool inverse) {
    std::ostringstream pipeline;
    // Seventeen significant digits carry a double through text unchanged, so cct works with the
    // same parameters up to their narrowing to double.
    pipeline.precision(17);
    pipeline << "+proj=helmert" << (inverse ? " +inv" : "") << " +x=" << static_cast<double>(s.dx)
             << " +y=" << static_cast<double>(s.dy) << " +z=" << static_cast<double>(s.dz);
    // A three-parameter set leaves out the rotations and with them the convention, which PROJ asks
    // for only when rotations are given.
    if (s.sevenParameters) {
        pipeline << " +rx=" << static_cast<double>(s.rx) << " +ry=" << static_cast<double>(s.ry)
                 << " +rz=" << static_cast<double>(s.rz) << " +s=" << static_cast<double>(s.ppm)
                 << " +convention="
                 << (s.convention == RotationConvention::CoordinateFrame ? "coordinate_frame"
                                                                         : "position_vector")
                 << (s.exact ? " +exact" : "");
    }
    return pipeline.str();
}

// PROJ's helmert +inv transposes the rotation: the exact inverse of the
// exact matrices (the small-angle matrix is no rotation, so there the two
// differ by design).
TEST(Shift, InverseMatchesCctHelmertInvForExactRotations) {
    // The points fill a cube of ±6.4e6 m instead of lying near the ellipsoid, since the
    // transformation is linear and must hold anywhere in it.
    std::mt19937_64 random(1033);
    std::uniform_real_distribution<double> coordinate(-6.4e6, 6.4e6);
    std::vector<geodesy_test::Triple> points;
    for (int i = 0; i < 1000; ++i) {
        points.push_back({coordinate(random), coordinate(random), coordinate(random)});
    }
    // Only exact rotations and a plain translation appear here, because for these the transposed
    // matrix is the inverse.
    for (const char *text : {"7p:25,-141,-78.5,12.5,-35,40,5,exact",
                             "7p:0,0,0,3600,-7200,1800,100,pv,exact", "3p:15.8,-154.4,-82.3"}) {
        SCOPED_TRACE(text);
        const Shift s = ParseShift(text);
        const auto expected = geodesy_test::RunCct(HelmertPipeline(s, true), points);
        // The results are matched to the points by index, so a missing output line has to stop the
        // test before the loop reads them.
        ASSERT_EQ(expected.size(), points.size());
        const PreparedShift prepared(s);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const geodesy::Xyz q =
                prepared.ApplyInverse({points[i][0], points[i][1], points[i][2]});
            for (std::size_t k = 0; k < 3; ++k) {
                ASSERT_NEAR(static_cast<double>(q[k]), expected[i][k], 1e-4) << "point " << i;
            }
        }
    }
}

TEST(Shift, ApplyMatchesCctHelmert) {
    std::mt19937_64 random(1032);
    std::uniform_real_distribution<double> coordinate(-6.4e6, 6.4e6);
    std::vector<geodesy_test::Triple> points;
    for (int i = 0; i < 5000; ++i) {
        points.push_back({coordinate(random), coordinate(random), coordinate(random)});
    }
    // Forward, both sides apply the same matrix, so small-angle sets can be compared here too,
    // unlike in the inverse test.
    const char *const sets[] = {
        "7p:-15.415,126.372,95.183,1.2,-0.8,2.5,-3.2",
        "7p:-15.415,126.372,95.183,1.2,-0.8,2.5,-3.2,pv",
        "7p:25,-141,-78.5,12.5,-35,40,5,exact",
        "7p:25,-141,-78.5,12.5,-35,40,5,pv,exact",
        "7p:0,0,0,3600,-7200,1800,100,exact", // large angles: the exact matrix matters
        "7p:0,0,0,3600,-7200,1800,100,pv,exact",
        "3p:15.8,-154.4,-82.3",
    };
    for (const char *text : sets) {
        SCOPED_TRACE(text);
        const Shift s = ParseShift(text);
        const auto expected = geodesy_test::RunCct(HelmertPipeline(s, false), points);
        ASSERT_EQ(expected.size(), points.size());
        const PreparedShift prepared(s);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const geodesy::Xyz q = prepared.Apply({points[i][0], points[i][1], points[i][2]});
            // The form for doubles is the same arithmetic, rounded at the end.
            const std::array<double, 3> d =
                prepared.ApplyToDoubles(points[i][0], points[i][1], points[i][2]);
            for (std::size_t k = 0; k < 3; ++k) {
                ASSERT_NEAR(static_cast<double>(q[k]), expected[i][k], 1e-4) << "point " << i;
                // Exact equality is meant: both forms have to compute in the wide type and round
                // once, at the end.
                ASSERT_EQ(d[k], static_cast<double>(q[k])) << "point " << i;
            }
        }
    }
}

// The small-angle matrix means small rotations only, and no datum scales by
// percents: such texts are refused naming the parameter and its value as
// typed, while the exact matrix takes any rotation.
TEST(Shift, ParametersBeyondTheModelAreRefused) {
    // The value is kept as text because the error has to quote it as typed, 1e6 and not 1000000.
    struct Row {
        const char *text;
        const char *name;
        const char *value;
    };
    // Just beyond the limits: 1000.001″ for a small-angle rotation and 10000.5 ppm for the scale.
    // In the last row exact lifts the limit on the rotation, but the scale is still refused.
    const Row rows[] = {
        {"7p:1,2,3,1e6,0,0,0", "RX", "1e6"},        {"7p:0,0,0,0,1000.001,0,0", "RY", "1000.001"},
        {"7p:0,0,0,0,0,-2000,0,pv", "RZ", "-2000"}, {"7p:0,0,0,0,0,0,10000.5", "PPM", "10000.5"},
        {"7p:0,0,0,0,0,0,-1e6", "PPM", "-1e6"},     {"7p:0,0,0,3600,0,0,-1e6,exact", "PPM", "-1e6"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        try {
            ParseShift(row.text);
            // Unlike FAIL, this does not leave the test, so the remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const core::Error &e) {
            EXPECT_EQ(e.Kind(), core::ErrorKind::ShiftBeyondModel);
            EXPECT_EQ(e.Value(0), row.name);
            EXPECT_EQ(e.Value(1), row.value);
            EXPECT_NE(std::string(e.what()).find(std::string(row.name) + " '" + row.value + "'"),
                      std::string::npos)
                << e.what();
        }
    }
    // The limits themselves are accepted, 1000″ and 10000 ppm with either sign, and with exact a
    // rotation of -1e6″ passes as well.
    for (const char *text :
         {"7p:0,0,0,1000,-1000,1000,10000", "7p:0,0,0,0,0,0,-10000",
          "7p:0,0,0,3600,-7200,1800,100,exact", "7p:0,0,0,-1e6,0,0,0,pv,exact"}) {
        SCOPED_TRACE(text);
        EXPECT_NO_THROW(ParseShift(text));
    }
}

// A set whose scale is −10⁶ ppm maps every point onto one, which a set saved
// in a parameter file may still hold: refused for either direction, without
// a word of inverting.
TEST(Shift, SingularSetIsRefusedForBothDirections) {
    try {
        // The factor is 1 + (-1e6)·1e-6 = 0, so the matrix vanishes. The refusal has to come from
        // the constructor, before a direction is chosen.
        PreparedShift{SavedSeven(0, 0, 0, -1e6, RotationConvention::CoordinateFrame)};
        ADD_FAILURE() << "accepted";
    } catch (const core::Error &e) {
        EXPECT_EQ(e.Kind(), core::ErrorKind::ShiftSingular);
        // The message must suit a caller who only wanted to apply the set forward, so it speaks of
        // both directions.
        EXPECT_EQ(std::string(e.what()).find("invert"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("neither direction"), std::string::npos) << e.what();
    }
}

} // namespace
