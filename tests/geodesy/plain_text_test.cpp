// What a Chinese keyboard types into a coordinate: full-width forms and the
// minus sign read as their ASCII forms, in linear fields as in angles and in
// whole lines of a geodetic file.
#include "geodesy/plain_text.h"

#include "geodesy/geodetic_lines.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using geodesy::AngleFormat;
using geodesy::ParseReference;
using geodesy::PlainField;
using geodesy::ReadCoordinateField;

TEST(PlainText, MapsFullWidthFormsAndKeepsEverythingElse) {
    struct Row {
        const char *text;
        const char *plain;
    };
    const Row rows[] = {
        {"３０．５", "30.5"},
        {"０１２３４５６７８９", "0123456789"},
        {"－１２", "-12"},
        {"＋１２", "+12"},
        {"−12", "-12"},
        {"1，5", "1,5"},
        {"１２　", "12 "},
        {"１ｅ３", "1e3"},
        {"Ｐ１：～", "P1:~"},
        {"３０度", "30度"},
        {"30°30′", "30°30′"},
        {"30.5", "30.5"},
        {"", ""},
        // Stray bytes, a cut sequence, an overlong '0' and a surrogate stay.
        {"1\xB0", "1\xB0"},
        {"1\xEF\xBC", "1\xEF\xBC"},
        {"\xC0\xB0", "\xC0\xB0"},
        {"\xED\xA0\x80", "\xED\xA0\x80"},
        {"\xEF\xBC\x90\xFF", "0\xFF"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(PlainField(row.text), row.plain);
    }
}

// Every coordinate of a point takes the full-width forms: B and L as angles,
// x, y, H and X Y Z as numbers. The error still names the text as typed.
TEST(PlainText, CoordinateFieldsReadFullWidthForms) {
    const auto blh = ParseReference("cgcs2000:blh");
    const auto plane = ParseReference("cgcs2000:gk3:38");
    const auto xyz = ParseReference("cgcs2000:xyz");
    struct Row {
        const char *text;
        const geodesy::Reference &reference;
        int index;
        AngleFormat angles;
        double value;
    };
    const Row rows[] = {
        {"３０．５", blh, 0, AngleFormat::Degrees, 30.5},
        {"１１４度１８分", blh, 1, AngleFormat::Degrees, 114.3},
        {"３０．３", blh, 0, AngleFormat::DmsDot, 30.5},
        {"１２．５", blh, 2, AngleFormat::Degrees, 12.5},
        {"−１２．５", blh, 2, AngleFormat::Degrees, -12.5},
        {"－０．００１", blh, 2, AngleFormat::Degrees, -0.001},
        {"３３７５５８０．０００２", plane, 0, AngleFormat::Degrees, 3375580.0002},
        {"３８５２８７９９．７４２５", plane, 1, AngleFormat::Degrees, 38528799.7425},
        {"－２２６３４６６．１５９９", xyz, 0, AngleFormat::Degrees, -2263466.1599},
        {"１ｅ３", xyz, 2, AngleFormat::Degrees, 1000},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ReadCoordinateField(row.text, row.reference, row.index, row.angles), row.value);
    }
    // A long number takes the general reading, to the same double.
    EXPECT_EQ(ReadCoordinateField("１．２３４５６７８９０１２３４５６７８９０１２３４", plane, 0,
                                  AngleFormat::Degrees),
              ReadCoordinateField("1.23456789012345678901234", plane, 0, AngleFormat::Degrees));
    struct Refusal {
        const char *text;
        int index;
        const char *message;
    };
    const Refusal refusals[] = {
        {"１２．５ｍ", 0, "'１２．５ｍ' is no number"}, {"１，５", 1, "'１，５' is no number"},
        {"１２－３", 2, "'１２－３' is no number"},     {"３０度", 0, "'３０度' is no number"},
        {"１ｅ１２", 0, "'１ｅ１２' is out of range"},  {"1\xB0", 0, "'1\xB0' is no number"},
    };
    for (const Refusal &row : refusals) {
        SCOPED_TRACE(row.text);
        try {
            ReadCoordinateField(row.text, plane, row.index, AngleFormat::Degrees);
            ADD_FAILURE();
        } catch (const core::Error &e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
}

// A file typed in full-width forms converts as the same file in ASCII: the
// height in full-width forms is a height, not a later column.
TEST(PlainText, GeodeticLinesReadFullWidthForms) {
    const geodesy::Chain chain(ParseReference("cgcs2000:blh"), ParseReference("cgcs2000:gk3:38"));
    EXPECT_EQ(geodesy::ConvertGeodeticText("P1 ３０．５ １１４．３ １２．５\n"
                                           "P2 30度30分 114度18分 −１\n",
                                           chain, {}, 1),
              "P1 3375580.0002 38528799.7425 12.5000\n"
              "P2 3375580.0002 38528799.7425 -1.0000\n");
}

} // namespace
