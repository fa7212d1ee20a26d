// The geodetic conversion window's logic without widgets: reading pasted
// rows, converting the table (against the library's own file conversion),
// bad cells, recomputation, the clipboard text, files, and the window's
// event loop running while a large table converts.
#include "ui/geodesy_choices.h"
#include "ui/geodesy_controller.h"

#include "core/atomic_file.h"
#include "core/text_encoding.h"
#include "geodesy/geodetic_lines.h"
#include "geodesy/shift_file.h"
#include "geodesy/shift_solver.h"
#include "tests/ui/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <array>
#include <functional>
#include <string>

namespace ui {
namespace {

using geodesy::AngleFormat;
using test_support::ScriptedPrompts;

// Seven values and a convention. The error cases at the end of the file tell two places apart: the
// fifth value is the rotation εy in seconds, the seventh the scale in 10⁻⁶. No value is zero, so
// the set never meets the refusal of all-zero parameters, and every one of them takes part in the
// comparisons with the library.
constexpr char kSeven[] = "7p:-15.415,157.025,94.74,0.312,-0.1,0.25,-1.2,cf";

// Ten CGCS2000 points around Wuhan, as a spreadsheet copies them: a header
// row, tabs between the cells, CR LF line ends.
const QString kTenPoints = QStringLiteral("点名\tB\tL\tH\r\n"
                                          "P1\t30.5\t114.2\t25.3\r\n"
                                          "P2\t30°30′30.5″\t114°20′10″\t31.02\r\n"
                                          "P3\t30.61\t114.05\t40\r\n"
                                          "P4\t30.7\t113.95\t18.25\r\n"
                                          "P5\t30.55\t114.48\t22\r\n"
                                          "P6\t30.42\t114.31\t27.5\r\n"
                                          "P7\t30.38\t113.87\t35.125\r\n"
                                          "P8\t30.66\t114.62\t19.9\r\n"
                                          "P9\t30.49\t114.0\t21\r\n"
                                          "P10\t30.58\t114.25\t26.75\r\n");

// Waits, running the event loop, until the controller's conversion ends.
void WaitForConversion(GeodesyController &controller) {
    // A conversion that has already ended, or was never started because the settings were refused,
    // sends no further signal. Entering the loop then would wait for good, so the tests may call
    // this after any change without knowing whether one started a conversion.
    if (!controller.Busy()) {
        return;
    }
    // No event is handled between the Busy check and exec, so an end delivered through the event
    // loop cannot slip in between and be missed. The wait has no time limit: a conversion that
    // never reports its end hangs the test instead of failing it.
    QEventLoop loop;
    QObject::connect(&controller, &GeodesyController::conversionFinished, &loop, &QEventLoop::quit);
    loop.exec();
}

// Sets the three texts and leaves the other settings, such as the angle formats and
// zeroShiftConfirmed, at their defaults; tests that need those set them on the returned value. An
// empty shift stands for no shift. The texts are decoded as UTF-8 because some name a stored set
// in Chinese, as "@武汉" does.
GeodesySettings Settings(const char *from, const char *to, const char *shift = "") {
    GeodesySettings settings;
    settings.from = QString::fromUtf8(from);
    settings.to = QString::fromUtf8(to);
    settings.shift = QString::fromUtf8(shift);
    return settings;
}

// The library's own conversion of @p text (a file of the same lines).
std::string LibraryConversion(const QString &text, const char *from, const char *to,
                              const char *shift) {
    // The shift is parsed only when its text has a first character; an empty text becomes nullopt,
    // a chain without a shift. ParseShift is never asked to read an empty text here.
    const geodesy::Chain chain(geodesy::ParseReference(from), geodesy::ParseReference(to),
                               *shift ? std::optional(geodesy::ParseShift(shift)) : std::nullopt);
    // The result keeps the separators, comments and line ends of the input text. Callers that
    // compare it with the copied table, which has tabs and LF, therefore adapt those first.
    return geodesy::ConvertGeodeticText(text.toStdString(), chain, {}, 1);
}

TEST(GeodesyRows, PastedRowsAreSplitAndHeadersSkipped) {
    // The parser gets the source reference because what counts as a readable coordinate depends on
    // it, and that decides both whether the first line is a header and whether the row starts with
    // a name.
    const geodesy::Reference blh = geodesy::ParseReference("cgcs2000:blh");
    // In each expected row the name comes first, then the cells in the order B, L, H as text,
    // whatever order the pasted columns had. A missing cell is an empty string, not a shorter row.
    struct Case {
        const char *name;
        const char *text;
        bool header;
        std::vector<GeodesyInputRow> rows;
    };
    // The first line that is neither blank nor a comment is a header only if none of its
    // coordinate cells reads: "A 30.5 114 h" stays a point because 30.5 reads, while "name" alone
    // is skipped. Whether the first cell is a name is settled over the whole text: "30.5 114.3 25"
    // is a nameless point, but "1 30.5 114.3 25" has four cells, so the "2" of the shorter row
    // after it is a name too. Nameless rows take their position as name.
    const Case cases[] = {
        {.name = "tabs with a header",
         .text = "点名\tB\tL\tH\r\nA\t30.5\t114\t10\r\n",
         .header = true,
         .rows = {{QStringLiteral("A"), {"30.5", "114", "10"}}}},
        {.name = "tabs without a header",
         .text = "A\t30.5\t114\t10\nB\t31\t115\t",
         .header = false,
         .rows = {{"A", {"30.5", "114", "10"}}, {"B", {"31", "115", ""}}}},
        {.name = "an empty cell stays in its column",
         .text = "A\t\t114\t10\n",
         .header = false,
         .rows = {{"A", {"", "114", "10"}}}},
        {.name = "a name with blanks in a tab row",
         .text = "桥 北 1\t30.5\t114\n",
         .header = false,
         .rows = {{QStringLiteral("桥 北 1"), {"30.5", "114", ""}}}},
        {.name = "blanks",
         .text = "  A  30.5   114 10 extra\n",
         .header = false,
         .rows = {{"A", {"30.5", "114", "10"}}}},
        {.name = "commas",
         .text = "A, 30.5 ,114,10\n",
         .header = false,
         .rows = {{"A", {"30.5", "114", "10"}}}},
        {.name = "comments and blank lines",
         .text = "# list\n\nA 30.5 114\n  \n",
         .header = false,
         .rows = {{"A", {"30.5", "114", ""}}}},
        {.name = "the first line after comments is a header, as in a file",
         .text = "# list\n\nname B L\nA 30.5 114\nname B L\n",
         .header = true,
         .rows = {{"A", {"30.5", "114", ""}}, {"name", {"B", "L", ""}}}},
        {.name = "quoted names and the full-width comma",
         .text = "\"P,1\",30.5,114\n点2，30.6，114.1\n",
         .header = false,
         .rows = {{"P,1", {"30.5", "114", ""}}, {QStringLiteral("点2"), {"30.6", "114.1", ""}}}},
        {.name = "lone CR line ends",
         .text = "点名 B L\rA 30.5 114\rB 31 115 2",
         .header = true,
         .rows = {{"A", {"30.5", "114", ""}}, {"B", {"31", "115", "2"}}}},
        {.name = "a bad first row is no header when its coordinates read",
         .text = "A 30.5 114 h\n",
         .header = false,
         .rows = {{"A", {"30.5", "114", "h"}}}},
        {.name = "a first row with one readable coordinate is no header",
         .text = "A\tx\t\t5\n",
         .header = false,
         .rows = {{"A", {"x", "", "5"}}}},
        {.name = "a lone word is a header", .text = "name\n", .header = true, .rows = {}},
        {.name = "DMS rows",
         .text = "A 30°30′30.5″ 114°20′10″ 5\n",
         .header = false,
         .rows = {{"A", {QStringLiteral("30°30′30.5″"), QStringLiteral("114°20′10″"), "5"}}}},
        {.name = "a header names the columns in any order",
         .text = "点名 经度 纬度 高程\nA 114.2 30.5 10\n",
         .header = true,
         .rows = {{"A", {"30.5", "114.2", "10"}}}},
        {.name = "names with remarks, the name last",
         .text = "L（十进制度）\tB（十进制度）\tH\tname\n114\t30.5\t10\tA\n",
         .header = true,
         .rows = {{"A", {"30.5", "114", "10"}}}},
        {.name = "lat lon, without names or heights",
         .text = "lat,lon\n30.5,114\n30.6,114.1\n",
         .header = true,
         .rows = {{"1", {"30.5", "114", ""}}, {"2", {"30.6", "114.1", ""}}}},
        {.name = "coordinates alone are numbered",
         .text = "30.5 114.3 25\n30.6 114.4\n",
         .header = false,
         .rows = {{"1", {"30.5", "114.3", "25"}}, {"2", {"30.6", "114.4", ""}}}},
        {.name = "a row without a name is numbered",
         .text = "A\t30.5\t114\n\t30.6\t114.1\n",
         .header = false,
         .rows = {{"A", {"30.5", "114", ""}}, {"2", {"30.6", "114.1", ""}}}},
        {.name = "numbered names keep their place when a row has four cells",
         .text = "1 30.5 114.3 25\n2 30.6 114.4\n",
         .header = false,
         .rows = {{"1", {"30.5", "114.3", "25"}}, {"2", {"30.6", "114.4", ""}}}},
        {.name = "a header that names a column twice is no guide",
         .text = "B B L\nA 30.5 114\n",
         .header = true,
         .rows = {{"A", {"30.5", "114", ""}}}},
    };
    // The table is one test, so each row is traced by its name; EXPECT rather than ASSERT lets the
    // later rows run after a failure.
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const GeodesyParsedRows parsed =
            ParseGeodesyRows(QString::fromUtf8(row.text), &blh, AngleFormat::Degrees);
        EXPECT_EQ(parsed.header, row.header);
        EXPECT_EQ(parsed.rows, row.rows);
    }
}

// B values beyond ±90° beside L values within them: latitude and longitude
// are swapped, which the paste offers to mend.
TEST(GeodesyRows, SwappedLatitudeAndLongitudeAreNoticed) {
    // Only geodetic sources can be swapped in this sense. The plane reference is there to show
    // that an x of 3376529, far beyond 90, raises no suspicion when the columns are not latitude
    // and longitude.
    const geodesy::Reference blh = geodesy::ParseReference("cgcs2000:blh");
    const geodesy::Reference plane = geodesy::ParseReference("cgcs2000:gk3:38");
    struct Case {
        const char *text;
        const geodesy::Reference *reference;
        bool swapped;
    };
    // A swap is reported only if it would mend the text. In the fourth case the first row alone
    // suggests one, but the L of 114.3 in the second row would become an impossible latitude, so
    // nothing is offered. A B that does not read, such as "abc", is no evidence either.
    const Case cases[] = {
        {"A 114.3 30.5 25\nB 114.4 30.6 20\n", &blh, true},
        {"114.3 30.5 25\n", &blh, true},
        {"A 30.5 114.3 25\n", &blh, false},
        {"A 114.3 30.5 25\nB 30.5 114.3 25\n", &blh, false}, // L beyond ±90° too
        {"A 95 30.5\n", &blh, true},
        {"A abc 30.5\n", &blh, false},
        {"A 3376529 38532263 0\n", &plane, false},
    };
    // Called directly, the parser only reports the suspicion and asks nothing; the question
    // belongs to the controller, which is tried below.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseGeodesyRows(QString::fromUtf8(c.text), c.reference, AngleFormat::Degrees)
                      .latitudeLongitudeSwapped,
                  c.swapped);
    }

    // The source must be set before the paste, since the parser judges the columns by it.
    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    controller.ApplySettings(Settings("cgcs2000:blh", "cgcs2000:gk3:38"));
    // The answers are used in order, one for each question: yes for the first paste, no for the
    // second. Each paste of swapped values asks anew; an earlier answer is not remembered.
    prompts.yesNoAnswers = {true, false};
    EXPECT_EQ(controller.PasteText(QStringLiteral("A 114.3 30.5 25\n")), 1);
    ASSERT_EQ(prompts.asked.size(), 1U);
    EXPECT_EQ(prompts.asked[0].title, QStringLiteral("经纬度顺序颠倒？"));
    // Accepted, so the two cells changed places: the pasted 114.3 30.5 is stored with 30.5 as B.
    // The texts themselves stay as they were typed.
    EXPECT_EQ(controller.Model().Points()[0].coordinates[0], QStringLiteral("30.5"));
    // Declined: read as it stands; the new point is numbered after the first.
    EXPECT_EQ(controller.PasteText(QStringLiteral("114.3 30.5 25\n")), 1);
    EXPECT_EQ(controller.Model().Points()[1].name, QStringLiteral("2"));
    EXPECT_EQ(controller.Model().Points()[1].coordinates[0], QStringLiteral("114.3"));
}

// The texts built from the window's fields are what ApplySettings is later given, so they must be
// exact and must also parse.
TEST(GeodesyChoices, ReferenceAndShiftTexts) {
    struct Case {
        const char *name;
        ReferenceChoice choice;
        const char *text;
    };
    // Left untouched on purpose: the first case pins the defaults of a new choice, which give
    // "cgcs2000:blh". In the same way gk3 sets neither zone nor width, and its text shows the
    // defaults, 3° zone 38.
    ReferenceChoice blh;
    ReferenceChoice gk3;
    gk3.ellipsoid = EllipsoidChoice::Xian1980;
    gk3.form = geodesy::Form::Gk;
    // Each choice is copied from an earlier one and inherits the fields it does not set; a change
    // to gk3 also changes the expected texts of gk6 and custom.
    ReferenceChoice gk6 = gk3;
    gk6.ellipsoid = EllipsoidChoice::Beijing1954;
    gk6.zoneChoice = ZoneChoice::Six;
    gk6.zone = 20;
    gk6.prefix = false;
    // The blanks around the semi-major axis are dropped, and the scale and false easting appear in
    // the text because they are filled in, while gk3 leaves them out. With a free central meridian
    // the zone number is not written: the text has ":gk:114.5", not ":gk3:38".
    ReferenceChoice custom = gk3;
    custom.ellipsoid = EllipsoidChoice::Custom;
    custom.customA = " 6378245 ";
    custom.customRf = "298.3";
    custom.zoneChoice = ZoneChoice::CentralMeridian;
    custom.centralMeridian = "114.5";
    custom.k0 = "0.9996";
    custom.falseEasting = "0";
    // With useEpsg set, the code alone makes up the text and the other fields are not written,
    // whatever they hold.
    ReferenceChoice epsg;
    epsg.useEpsg = true;
    epsg.epsgCode = "2362";
    const Case cases[] = {
        {"geodetic", blh, "cgcs2000:blh"},
        {"3 degree zone", gk3, "xa80:gk3:38"},
        {"6 degree zone without prefix", gk6, "bj54:gk6:20,noprefix"},
        {"custom ellipsoid, any meridian", custom, "a=6378245,rf=298.3:gk:114.5,k0=0.9996,fe=0"},
        {"EPSG code", epsg, "EPSG:2362"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const QString text = ReferenceChoiceText(row.choice);
        EXPECT_EQ(text.toStdString(), row.text);
        // The comparison above would accept a text that is well formed only by the test's own
        // idea; parsing it shows that the library takes it as well.
        EXPECT_NO_THROW(geodesy::ParseReference(text.toStdString()));
    }

    ShiftChoice seven;
    seven.kind = ShiftKind::Seven;
    // The fifth field is left empty, and the text has a 0 in its place. An empty field therefore
    // never shifts the values after it into the wrong place.
    seven.values = {"1", "2", "3", "0.1", "", "0.3", "-1"};
    seven.convention = geodesy::RotationConvention::PositionVector;
    EXPECT_EQ(ShiftChoiceText(seven).toStdString(), "7p:1,2,3,0.1,0,0.3,-1,pv");
    // The copy still holds seven values and a convention. Only the first three are written for
    // three parameters, so switching the kind back and forth need not clear the other fields.
    ShiftChoice three = seven;
    three.kind = ShiftKind::Three;
    EXPECT_EQ(ShiftChoiceText(three).toStdString(), "3p:1,2,3");
    ShiftChoice stored;
    stored.kind = ShiftKind::Stored;
    stored.storedName = QStringLiteral("武汉");
    EXPECT_EQ(ShiftChoiceText(stored), QStringLiteral("@武汉"));
    // A choice nobody has touched means no shift and gives an empty text, the same text that
    // Settings uses by default.
    EXPECT_TRUE(ShiftChoiceText({}).isEmpty());
    EXPECT_TRUE(ShiftConventionCaption(geodesy::ParseShift(kSeven)).contains("cf"));
    EXPECT_TRUE(ShiftConventionCaption(geodesy::ParseShift("7p:0,0,0,0,0,0,0,pv,exact"))
                    .contains(QStringLiteral("严密")));
}

// The fields the window greys out show what the conversion uses: the
// central meridian of a numbered zone, everything an EPSG code stands for.
TEST(GeodesyChoices, GreyedFieldsShowWhatTheConversionUses) {
    // The meridian text "114" belongs to zone 38, so it contradicts the zone numbers in the first
    // three cases and must be replaced there, not passed on.
    ReferenceChoice gk3;
    gk3.form = geodesy::Form::Gk;
    gk3.centralMeridian = "114";
    struct Case {
        const char *name;
        ZoneChoice width;
        int zone;
        const char *meridian;
    };
    // A 3° zone n has its meridian at 3n, so 39 gives 117 and 40 gives 120. A 6° zone n has it at
    // 6n − 3, so 20 gives 120 − 3 = 117. With a free meridian the zone number 40 is ignored and
    // the typed 114 stays.
    const Case cases[] = {
        {"3° zone 39", ZoneChoice::Three, 39, "117"},
        {"3° zone 40", ZoneChoice::Three, 40, "120"},
        {"6° zone 20", ZoneChoice::Six, 20, "117"},
        {"any meridian keeps its text", ZoneChoice::CentralMeridian, 40, "114"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        ReferenceChoice choice = gk3;
        choice.zoneChoice = row.width;
        choice.zone = row.zone;
        EXPECT_EQ(ShownChoice(choice).centralMeridian.toStdString(), row.meridian);
    }

    // The ellipsoid and the form are first set against the code, Beijing 1954 and geodetic. The
    // checks below can then pass only if the code overrides the fields, not because the defaults
    // happened to agree.
    ReferenceChoice epsg = gk3;
    epsg.ellipsoid = EllipsoidChoice::Beijing1954;
    epsg.form = geodesy::Form::Blh;
    epsg.useEpsg = true;
    epsg.epsgCode = "4527"; // CGCS2000, 3° zone 39 with the prefix
    const ReferenceChoice shown = ShownChoice(epsg);
    EXPECT_EQ(shown.ellipsoid, EllipsoidChoice::Cgcs2000);
    EXPECT_EQ(shown.form, geodesy::Form::Gk);
    EXPECT_EQ(shown.zoneChoice, ZoneChoice::Three);
    EXPECT_EQ(shown.zone, 39);
    EXPECT_EQ(shown.centralMeridian, QStringLiteral("117"));
    EXPECT_TRUE(shown.prefix);
    // Filling in the fields for display must not turn the choice into a typed reference: useEpsg
    // stays set, so the text handed to the conversion is still the code.
    EXPECT_EQ(ReferenceChoiceText(shown).toStdString(), "EPSG:4527");
    // An unknown code changes nothing.
    epsg.epsgCode = "9999";
    EXPECT_EQ(ShownChoice(epsg).ellipsoid, EllipsoidChoice::Beijing1954);
}

// A new zone width takes the zone of the first point, or else of the old
// central meridian: never a number that means another meridian at the new
// width (3° zone 40 read as a 6° zone is 237°).
TEST(GeodesyChoices, ZoneWidthChangesRecomputeTheZone) {
    // Form is the only field set for all cases; the zone and its width are set row by row, while
    // the central meridian keeps its default until WithZoneWidth works it out.
    ReferenceChoice gk;
    gk.form = geodesy::Form::Gk;
    struct Case {
        const char *name;
        ZoneChoice from;
        int zone;
        ZoneChoice to;
        std::optional<double> firstLongitude;
        int expectedZone;
        const char *meridian;
    };
    // Longitude 114.2 lies between 114 and 120, which is 6° zone 20 with meridian 117. Without a
    // point, the old meridian decides: 3° zone 39 is 117, again 6° zone 20, and 6° zone 20 back at
    // 3° is 117 / 3 = 39. Longitude 118.6 is nearest to 120, zone 40. Zone 120 stands at 360°,
    // which is 0° and falls in 6° zone 1 with meridian 3. For a free meridian the point is
    // ignored: 38 × 3 = 114.
    const Case cases[] = {
        {"3° zone 40 to 6°, first point 114.2", ZoneChoice::Three, 40, ZoneChoice::Six, 114.2, 20,
         "117"},
        {"3° zone 39 to 6°, no point", ZoneChoice::Three, 39, ZoneChoice::Six, std::nullopt, 20,
         "117"},
        {"6° zone 20 to 3°, no point", ZoneChoice::Six, 20, ZoneChoice::Three, std::nullopt, 39,
         "117"},
        {"6° zone 20 to 3°, first point 118.6", ZoneChoice::Six, 20, ZoneChoice::Three, 118.6, 40,
         "120"},
        {"3° zone 120 to 6°", ZoneChoice::Three, 120, ZoneChoice::Six, std::nullopt, 1, "3"},
        {"3° zone 38 to any meridian", ZoneChoice::Three, 38, ZoneChoice::CentralMeridian, 114.2,
         38, "114"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        ReferenceChoice choice = gk;
        choice.zoneChoice = row.from;
        choice.zone = row.zone;
        const ReferenceChoice changed = WithZoneWidth(choice, row.to, row.firstLongitude);
        EXPECT_EQ(changed.zoneChoice, row.to);
        EXPECT_EQ(changed.zone, row.expectedZone);
        EXPECT_EQ(changed.centralMeridian.toStdString(), row.meridian);
        // The changed choice must be usable at once, without the user mending another field first.
        EXPECT_NO_THROW(geodesy::ParseReference(ReferenceChoiceText(changed).toStdString()));
    }
}

// The new user's case: ten CGCS2000 rows pasted from a spreadsheet, Xi'an
// 1980 3° zone 38 with seven parameters; the copied table is the library's
// file conversion of the same rows, line for line.
TEST(GeodesyController, PastedRowsConvertAsTheFileConversionDoes) {
    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    // ApplySettings returns the problem in words, and an empty string when the settings can
    // convert. Most tests here rely on that to check their own setup.
    EXPECT_TRUE(
        controller.ApplySettings(Settings("cgcs2000:blh", "xa80:gk3:38", kSeven)).isEmpty());
    // The count covers the points only; the header row of the pasted text is not in it. The
    // conversion has been started but not awaited, which is why the wait follows before any result
    // is read.
    EXPECT_EQ(controller.PasteText(kTenPoints), 10);
    WaitForConversion(controller);

    QString expected = QString::fromStdString(
        LibraryConversion(kTenPoints, "cgcs2000:blh", "xa80:gk3:38", kSeven));
    // The file conversion keeps the CR LF of the spreadsheet text, whereas the copied table ends
    // its lines with LF, so the ends are made equal before comparing.
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    expected.replace(QStringLiteral("点名\tB\tL\tH"), QStringLiteral("点名\tx\ty\tH"));
    EXPECT_EQ(controller.ResultTableText(), expected);
    EXPECT_EQ(controller.ProblemCount(), 0U);
    EXPECT_EQ(controller.StatusText(), QStringLiteral("共 10 点，已转换 10 点"));
    // B values near 30 give no sign of swapped columns, so an ordinary paste must not open a
    // question.
    EXPECT_TRUE(prompts.asked.empty());
}

TEST(GeodesyController, BadCellsAreMarkedAndTheRestConverts) {
    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    controller.ApplySettings(Settings("cgcs2000:blh", "cgcs2000:gk3:38"));
    // One row for each kind of fault: L that is no number, B beyond the pole, an empty B, H that
    // is no number, and in G a longitude that reads well but lies too far from the meridian. D
    // only lacks its height, which is allowed.
    controller.PasteText(QStringLiteral("A\t30.5\t114.2\t25\n"
                                        "B\t30.5\tabc\t25\n"
                                        "C\t95\t114\t25\n"
                                        "D\t30.5\t114.2\n"
                                        "E\t\t114.2\t1\n"
                                        "F\t30.5\t114.2\tx\n"
                                        "G\t30.5\t250\t0\n"));
    WaitForConversion(controller);
    // A reference, not a copy. The checks after the edit further down read the recomputed results
    // through it.
    const auto &results = controller.Model().Results();
    ASSERT_EQ(results.size(), 7U);
    struct Expect {
        int badColumn;
        const char *problem; // empty for a converted point
    };
    // badColumn counts the table's columns, with the name at 0, so 1 to 3 are B, L and H. Row G
    // has 0 although it fails: its cells are fine one by one and only the point as a whole cannot
    // be converted, so no cell is to blame.
    const Expect expect[] = {
        {0, ""},       {2, "L「abc」不是经度"}, {1, "B「95」超出范围"}, {0, ""},
        {1, "缺少 B"}, {3, "H「x」不是数"},     {0, "无法转换："},
    };
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(results[i].done);
        EXPECT_EQ(results[i].badColumn, expect[i].badColumn);
        if (*expect[i].problem == 0) {
            EXPECT_TRUE(results[i].problem.isEmpty()) << results[i].problem.toStdString();
        } else {
            // Only the start is compared, because the text for row G goes on with the library's
            // reason after "无法转换：".
            EXPECT_TRUE(results[i].problem.startsWith(QString::fromUtf8(expect[i].problem)))
                << results[i].problem.toStdString();
        }
        // A finished point has either values or a problem, never both and never neither. Old
        // coordinates beside an error would be taken for results.
        EXPECT_EQ(results[i].problem.isEmpty(), !results[i].values[0].isEmpty());
    }
    // A point without height keeps two coordinates on a plane target.
    EXPECT_TRUE(results[3].values[2].isEmpty());
    // Rows B, C, E, F and G; the missing height of D is not a problem.
    EXPECT_EQ(controller.ProblemCount(), 5U);
    // The bad cell is painted and explains itself.
    const QModelIndex bad = controller.Model().index(1, 2);
    EXPECT_TRUE(controller.Model().data(bad, Qt::BackgroundRole).isValid());
    EXPECT_EQ(controller.Model().data(bad, Qt::ToolTipRole).toString(),
              QStringLiteral("L「abc」不是经度"));
    EXPECT_FALSE(
        controller.Model().data(controller.Model().index(0, 2), Qt::BackgroundRole).isValid());

    // The clipboard text keeps the bad rows with their reasons.
    const QStringList lines = controller.ResultTableText().split(u'\n');
    EXPECT_EQ(lines[2], QStringLiteral("B\t\t\t\tL「abc」不是经度"));

    // Mending the cell converts that row.
    controller.Model().setData(bad, QStringLiteral("114.3"), Qt::EditRole);
    // The edit alone has started the new conversion; no call to ApplySettings is needed.
    WaitForConversion(controller);
    EXPECT_TRUE(results[1].problem.isEmpty());
    EXPECT_FALSE(results[1].values[0].isEmpty());
    EXPECT_EQ(controller.ProblemCount(), 4U);

    // Saving is refused while a point has a problem, naming it.
    QTemporaryDir dir;
    // B has been mended above, so the first faulty point is C in the third row, and it is the one
    // named. The refusal comes before the file is touched, as the check for its absence shows.
    EXPECT_FALSE(controller.SaveTo(dir.filePath("out.txt"), GeodesyController::FileFormat::Blank));
    ASSERT_EQ(prompts.Messages().size(), 1);
    EXPECT_TRUE(prompts.Messages()[0].startsWith(QStringLiteral("第 3 行（点“C”）")));
    EXPECT_FALSE(QFile::exists(dir.filePath("out.txt")));
}

TEST(GeodesyController, SettingsChangesRecomputeTheTable) {
    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    controller.ApplySettings(Settings("cgcs2000:blh", "cgcs2000:gk3:38"));
    controller.PasteText(QStringLiteral("A 30.5 114.2 25\n"));
    WaitForConversion(controller);
    // The second value is y with the zone number in front, which makes the zone in force visible:
    // 38 here, 20 after the change below. The points themselves are not pasted again.
    const QString zone38 = controller.Model().Results()[0].values[1];
    EXPECT_TRUE(zone38.startsWith(QStringLiteral("38")));

    controller.ApplySettings(Settings("cgcs2000:blh", "cgcs2000:gk6:20"));
    WaitForConversion(controller);
    EXPECT_TRUE(controller.Model().Results()[0].values[1].startsWith(QStringLiteral("20")));

    // Different ellipsoids without a shift: nothing converts, and the
    // window says what is missing.
    const QString problem = controller.ApplySettings(Settings("cgcs2000:blh", "xa80:gk3:38"));
    EXPECT_EQ(problem, QStringLiteral("两个坐标系的椭球不同，须给出七参数或三参数"));
    EXPECT_EQ(controller.StatusText(), problem);
    // Results of the earlier settings are emptied when the new ones are refused; left in place,
    // they would look like coordinates of the new target. Nothing is started either, so Busy is
    // false without any waiting.
    EXPECT_TRUE(controller.Model().Results()[0].values[0].isEmpty());
    EXPECT_FALSE(controller.Busy());

    controller.ApplySettings(Settings("cgcs2000:blh", "xa80:xyz", "3p:1,2,3"));
    WaitForConversion(controller);
    EXPECT_EQ(controller.Model().TargetAxisNames(), QStringList({"X", "Y", "Z"}));
    // The third value is checked because a geocentric target fills it with Z, and the point has
    // the height that the conversion from B, L, H uses.
    EXPECT_FALSE(controller.Model().Results()[0].values[2].isEmpty());

    // Angles written as asked.
    GeodesySettings dms = Settings("cgcs2000:gk3:38", "cgcs2000:blh");
    dms.outputAngles = AngleFormat::Dms;
    // The old point holds degrees, which would make no sense as plane coordinates under the new
    // source, so it goes before the settings change.
    controller.ClearPoints();
    controller.ApplySettings(dms);
    controller.PasteText(QStringLiteral("A 3376529.0141 38532263.5997 0\n"));
    WaitForConversion(controller);
    EXPECT_EQ(controller.Model().Results()[0].values[0], QStringLiteral("30°30′30.50000″"));
    // The source is a plane, so the longitude is not in the table and has to come from converting
    // the first point. 114°20′10″ is 114 + 20/60 + 10/3600 = 114.336111, within 1.5° of 114, hence
    // the offer of zone 38.
    ASSERT_TRUE(controller.FirstPointLongitude());
    EXPECT_NEAR(*controller.FirstPointLongitude(), 114.336111, 1e-5);
    EXPECT_TRUE(
        ZoneOfferText(*controller.FirstPointLongitude()).contains(QStringLiteral("第 38 带")));
}

// A set of zeros is a set not yet entered: between two ellipsoids it would
// convert as the ellipsoids swapped. It converts only once confirmed; a
// single value entered makes it a set.
TEST(GeodesyController, ZeroShiftConvertsOnlyWhenConfirmed) {
    struct Case {
        const char *shift;
        bool confirmed;
        const char *problem; // empty: the table converts
    };
    // The refusal depends on the numbers alone: convention and exact rotation make no difference,
    // and the text names the kind of set. One value is enough to lift it, here only the scale of
    // 0.5 or a dz of −0.1, both at the end of the list so that a check of the first values alone
    // would fail.
    const Case cases[] = {
        {"7p:0,0,0,0,0,0,0,cf", false, "七参数全为 0：请输入参数，或确认使用零参数"},
        {"7p:0,0,0,0,0,0,0,pv,exact", false, "七参数全为 0：请输入参数，或确认使用零参数"},
        {"3p:0,0,0", false, "三参数全为 0：请输入参数，或确认使用零参数"},
        {"7p:0,0,0,0,0,0,0,cf", true, ""},
        {"3p:0,0,0", true, ""},
        {"7p:0,0,0,0,0,0,0.5,cf", false, ""},
        {"3p:0,0,-0.1", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shift);
        ScriptedPrompts prompts;
        GeodesyController controller(prompts);
        // The point goes in before there are settings to convert it with, so ApplySettings is what
        // either starts the conversion or refuses it.
        controller.PasteText(QStringLiteral("A 30.5 114.2 25\n"));
        GeodesySettings settings = Settings("cgcs2000:blh", "xa80:blh", c.shift);
        settings.zeroShiftConfirmed = c.confirmed;
        const QString problem = controller.ApplySettings(settings);
        // For a refused set this returns at once, since no conversion is under way.
        WaitForConversion(controller);
        EXPECT_EQ(problem, QString::fromUtf8(c.problem));
        // The same text comes back twice, as the return value and as the lasting state that the
        // window can ask for later.
        EXPECT_EQ(controller.ShiftProblem(), QString::fromUtf8(c.problem));
        EXPECT_EQ(controller.Model().Results()[0].values[0].isEmpty(), *c.problem != 0);
    }
}

// A point that converts into a zone's plane but lies beyond the zone's half
// width is marked in the note column and counted; one whose prefixed y
// would read as another zone is refused as the library refuses it; a plane
// without a zone marks nothing.
TEST(GeodesyController, PointsOutsideTheTargetZoneAreMarked) {
    struct Case {
        const char *target;
        const char *longitude;
        const char *note;    // on a converted point
        const char *problem; // the start of the refusal, or empty
    };
    // Zone 38 has meridian 114 and reaches from 112.5 to 115.5, so 116 and 112.3 lie outside. 6°
    // zone 20 reaches from 114 to 120: 119 is in, 121 is out. At latitude 30.5 a degree of
    // longitude is about 96 km, so 120.5 lies some 620 km east; with the 500 km false easting, y
    // passes 1000 km and its leading 38 would become 39. That point is refused, not merely marked.
    const Case cases[] = {
        {"cgcs2000:gk3:38", "114.2", "", ""},
        {"cgcs2000:gk3:38", "116", "超出本带（±1.5°）", ""},
        {"cgcs2000:gk3:38", "112.3", "超出本带（±1.5°）", ""},
        {"cgcs2000:gk3:38,noprefix", "116", "超出本带（±1.5°）", ""},
        {"cgcs2000:gk3:38", "120.5", "", "无法转换：点（B 30.5 L 120.5）超出 3°带第 38 带"},
        {"cgcs2000:gk6:20", "119", "", ""},
        {"cgcs2000:gk6:20", "121", "超出本带（±3°）", ""},
        {"cgcs2000:gk:114", "116", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.target) + " L " + c.longitude);
        ScriptedPrompts prompts;
        GeodesyController controller(prompts);
        controller.ApplySettings(Settings("cgcs2000:blh", c.target));
        controller.PasteText(QStringLiteral("A 30.5 %1 25\n").arg(QString::fromUtf8(c.longitude)));
        WaitForConversion(controller);
        const GeodesyResultRow &result = controller.Model().Results()[0];
        EXPECT_EQ(result.problem.isEmpty(), *c.problem == 0) << result.problem.toStdString();
        if (*c.problem != 0) {
            EXPECT_TRUE(result.problem.startsWith(QString::fromUtf8(c.problem)))
                << result.problem.toStdString();
        }
        // A refused point has no note: the note is for points that did convert, and the two never
        // appear together.
        EXPECT_EQ(result.note, QString::fromUtf8(c.note));
        const QModelIndex note = controller.Model().index(0, GeodesyPointsModel::kNoteColumn);
        // One column serves both texts. It shows the problem if there is one and the note
        // otherwise.
        EXPECT_EQ(controller.Model().data(note, Qt::DisplayRole).toString(),
                  *c.problem != 0 ? result.problem : QString::fromUtf8(c.note));
        // The count and the status text follow the note alone, so the refused point at 120.5 is
        // counted as a problem and not as outside the zone.
        EXPECT_EQ(controller.OutsideZoneCount(), *c.note != 0 ? 1U : 0U);
        EXPECT_EQ(controller.StatusText().contains(QStringLiteral("1 点超出本带（见“说明”列）")),
                  *c.note != 0)
            << controller.StatusText().toStdString();
    }
}

// A cell typed into the empty last row starts a point on that very row (a
// view's current cell stays with it), and the row is not called wrong while
// it is being typed: its problem shows once it is left.
TEST(GeodesyController, TypedRowIsJudgedWhenLeft) {
    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    controller.ApplySettings(Settings("cgcs2000:blh", "cgcs2000:gk3:38"));
    GeodesyPointsModel &model = controller.Model();
    // A persistent index moves along when rows are inserted before it. If the model made room for
    // the new point above the empty row, this index would end at row 1, and a view's cursor would
    // jump away from the cell just typed.
    const QPersistentModelIndex typed(model.index(0, GeodesyPointsModel::kNameColumn));
    ASSERT_TRUE(model.setData(typed, QStringLiteral("T1"), Qt::EditRole));
    // Set before the conversion ends, so the row counts as being edited by the time its result
    // arrives.
    controller.SetRowInEdit(0);
    WaitForConversion(controller);
    EXPECT_EQ(typed.row(), 0);
    EXPECT_EQ(model.rowCount(), 2); // the point and the empty last row
    // The problem is recorded at once; only its display is held back. The checks after this one
    // look at the note, the colour and the status, which stay quiet while row 0 is in edit.
    ASSERT_EQ(model.Results()[0].problem, QStringLiteral("缺少 B"));
    const QModelIndex note = model.index(0, GeodesyPointsModel::kNoteColumn);
    EXPECT_TRUE(model.data(note, Qt::DisplayRole).toString().isEmpty());
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::BackgroundRole).isValid());
    EXPECT_EQ(controller.StatusText(), QStringLiteral("共 1 点，已转换 0 点"));

    ASSERT_TRUE(model.setData(model.index(0, 1), QStringLiteral("30.5"), Qt::EditRole));
    // Filling in a cell of a point that already exists adds no row. Only typing into the empty
    // last row does.
    EXPECT_EQ(model.rowCount(), 2);
    // −1 means that no row is in edit. The held-back problem shows at once, without a new
    // conversion being awaited; by now B is filled in, so it is L that is missing.
    controller.SetRowInEdit(-1); // left with L still missing
    EXPECT_EQ(model.data(note, Qt::DisplayRole).toString(), QStringLiteral("缺少 L"));
    EXPECT_TRUE(model.data(model.index(0, 2), Qt::BackgroundRole).isValid());
    EXPECT_EQ(controller.StatusText(),
              QStringLiteral("共 1 点，已转换 0 点，1 点有误（见“说明”列）"));
}

// Every change of the table is one step back: a paste, a typed cell, rows
// removed, cells emptied, the table cleared (which asks first).
TEST(GeodesyController, ChangesOfTheTableUndoStepByStep) {
    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    controller.ApplySettings(Settings("cgcs2000:blh", "cgcs2000:gk3:38"));
    GeodesyPointsModel &model = controller.Model();
    // Writes the table as one line, such as "A:30.5,114.2 B:30.6,114.3", so that whole states can
    // be compared. H is left out, which means that a change of H alone would not be seen by this
    // test.
    const auto names = [&model] {
        QStringList list;
        for (const GeodesyInputRow &point : model.Points()) {
            list << point.name + u':' + point.coordinates[0] + u',' + point.coordinates[1];
        }
        return list.join(u' ');
    };
    // Applying settings is not a change of the table, so there is nothing to undo yet.
    EXPECT_FALSE(controller.CanUndo());
    controller.PasteText(QStringLiteral("A 30.5 114.2 1\nB 30.6 114.3 2\nC 30.7 114.4 3\n"));
    const QString pasted = names();
    model.setData(model.index(1, 1), QStringLiteral("31"), Qt::EditRole);
    const QString edited = names();
    // The pairs are row and column. L of A is emptied; C loses its name and its three coordinates,
    // and a row left wholly empty disappears from the table. Column 5 of row B holds a converted
    // value, which is not the user's to empty, so B stays as it is.
    controller.ClearCells({{0, 2}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {1, 5}});
    EXPECT_EQ(names(), QStringLiteral("A:30.5, B:31,114.3"));
    const QString emptied = names();
    // The same row is given twice, as a selection of several cells in it may do. It is removed
    // once; A, which would be next, must remain.
    controller.RemoveRows({1, 1});
    EXPECT_EQ(names(), QStringLiteral("A:30.5,"));
    const QString removed = names();

    // The first clearing is declined and the second accepted.
    prompts.yesNoAnswers = {false, true};
    controller.ClearTable();
    EXPECT_EQ(names(), removed); // declined
    controller.ClearTable();
    EXPECT_EQ(model.PointCount(), 0U);
    ASSERT_EQ(prompts.asked.size(), 2U);
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("清空表中全部 1 个点？（可用 Ctrl+Z 撤销）"));
    // A third question would find no prepared answer, and there is nothing to lose in an empty
    // table.
    controller.ClearTable(); // an empty table is cleared without a question
    EXPECT_EQ(prompts.asked.size(), 2U);

    // The states in reverse order, ending with the empty table before the paste. Five changes give
    // exactly five steps: the declined clearing and the clearing of an empty table must not leave
    // steps that undo nothing, which the false from the sixth Undo confirms.
    for (const QString &expected : {removed, emptied, edited, pasted, QString()}) {
        EXPECT_TRUE(controller.Undo());
        EXPECT_EQ(names(), expected);
    }
    EXPECT_FALSE(controller.Undo());
    WaitForConversion(controller);
    EXPECT_FALSE(controller.Busy());
}

// The converted H says which height it is: the height above the target
// ellipsoid wherever the chain computes it, the source's own H where a plane
// passes it through; a geocentric target has none.
TEST(GeodesyController, ConvertedHeightIsNamed) {
    struct Case {
        const char *from;
        const char *to;
        const char *shift;
        const char *header; // of the converted H column
    };
    // The fourth case is the exception: between two planes on one ellipsoid the height plays no
    // part and is passed on unchanged. The fifth has the same kind of source, but its shift goes
    // through geocentric coordinates, so the height is computed anew and named as ellipsoidal.
    const Case cases[] = {
        {"cgcs2000:blh", "cgcs2000:gk3:38", "", "H（转换后，大地高）"},
        {"cgcs2000:blh", "xa80:blh", kSeven, "H（转换后，大地高）"},
        {"cgcs2000:xyz", "cgcs2000:gk3:38", "", "H（转换后，大地高）"},
        {"cgcs2000:gk3:38", "cgcs2000:gk6:20", "", "H（转换后，同转换前）"},
        {"cgcs2000:gk3:38", "xa80:gk3:38", kSeven, "H（转换后，大地高）"},
        {"cgcs2000:blh", "cgcs2000:xyz", "", "Z（转换后）"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " → " + c.to);
        ScriptedPrompts prompts;
        GeodesyController controller(prompts);
        EXPECT_TRUE(controller.ApplySettings(Settings(c.from, c.to, c.shift)).isEmpty());
        // The third of the target columns, which holds H for geodetic and plane targets and Z for
        // a geocentric one.
        EXPECT_EQ(controller.Model()
                      .headerData(GeodesyPointsModel::kFirstTargetColumn + 2, Qt::Horizontal,
                                  Qt::DisplayRole)
                      .toString(),
                  QString::fromUtf8(c.header));
    }
}

TEST(GeodesyController, FilesOpenAndSave) {
    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    controller.ApplySettings(Settings("cgcs2000:blh", "xa80:gk3:38", kSeven));
    QTemporaryDir dir;
    // A GBK file with Chinese names, as many survey programs write.
    const QString input = dir.filePath(QStringLiteral("控制点.txt"));
    {
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is written as raw bytes so that the encoding is under the test's control. The
        // digits after the name are written as \x31 and \x32 because a hexadecimal escape takes
        // every hex digit that follows: "\xe31" would be one escape, not two characters.
        file.write("\xb5\xe3\x31 30.5 114.2 25.3\r\n"  // 点1
                   "\xb5\xe3\x32 30.6 114.05 40\r\n"); // 点2
    }
    // The pick holds the path and the index of the chosen dialog entry. OpenFile asks for it, so
    // it has to be queued first.
    prompts.fileAnswers.push_back(FilePick{input, 0});
    controller.OpenFile();
    WaitForConversion(controller);
    ASSERT_EQ(controller.Model().PointCount(), 2U);
    // The name came out of GBK correctly. The controller also has to keep that encoding in mind,
    // since the save below writes in it.
    EXPECT_EQ(controller.Model().Points()[0].name, QStringLiteral("点1"));

    const QString output = dir.filePath(QStringLiteral("结果.csv"));
    prompts.fileAnswers.push_back(FilePick{output, 1});
    // Entry 1 is the comma-separated file, so the expected rows are given to the library with
    // commas, and the header is put in front because those rows have none.
    controller.SaveFile();
    QFile saved(output);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Saved in GBK, as the file was.
    const std::string expected =
        LibraryConversion(QStringLiteral("点1,30.5,114.2,25.3\r\n点2,30.6,114.05,40\r\n"),
                          "cgcs2000:blh", "xa80:gk3:38", kSeven);
    // Compared as bytes after encoding the expected text, so a file in UTF-8 would fail even
    // though its text is the same.
    EXPECT_EQ(saved.readAll().toStdString(),
              core::EncodeText("点名,x,y,H\r\n" + expected, core::TextEncoding::Gbk));
    saved.close();
    EXPECT_EQ(prompts.Messages().back(),
              QStringLiteral("已保存到：") + QDir::toNativeSeparators(output));

    // A name GBK cannot hold keeps the results in UTF-8, marked as such.
    EXPECT_EQ(controller.PasteText(QStringLiteral("点\U0001F600 30.5 114.2 25.3")), 1);
    WaitForConversion(controller);
    const QString mixed = dir.filePath(QStringLiteral("混合.csv"));
    prompts.fileAnswers.push_back(FilePick{mixed, 1});
    // Messages pile up over the test. The count taken here separates those of the next save, which
    // adds two: first the notice about UTF-8, then where the file went.
    const int messages = static_cast<int>(prompts.Messages().size());
    controller.SaveFile();
    QFile utf8(mixed);
    ASSERT_TRUE(utf8.open(QIODevice::ReadOnly));
    const std::string written = utf8.readAll().toStdString();
    // EF BB BF is the UTF-8 byte order mark, the sign by which other programs can tell this file
    // from the GBK they would expect. The earlier GBK points are written beside the new one, so
    // the whole file changes its encoding, not just one line.
    EXPECT_TRUE(written.starts_with("\xEF\xBB\xBF点名,x,y,H\r\n点1,")) << written;
    EXPECT_NE(written.find("点\U0001F600,"), std::string::npos) << written;
    ASSERT_EQ(prompts.Messages().size(), messages + 2);
    EXPECT_TRUE(prompts.Messages()[messages].contains(QStringLiteral("UTF-8")));

    // Points typed after the table was cleared are saved in UTF-8.
    controller.ClearPoints();
    EXPECT_EQ(controller.PasteText(QStringLiteral("点3 30.5 114.2 25.3")), 1);
    // The paste was read with the table empty, so nothing of the GBK file remains to decide the
    // encoding of the next save.
    WaitForConversion(controller);
    const QString typed = dir.filePath(QStringLiteral("typed.csv"));
    prompts.fileAnswers.push_back(FilePick{typed, 1});
    controller.SaveFile();
    QFile typedFile(typed);
    ASSERT_TRUE(typedFile.open(QIODevice::ReadOnly));
    // The text starts with the header itself: unlike the mixed file, this one has no byte order
    // mark.
    EXPECT_TRUE(typedFile.readAll().toStdString().starts_with("点名,x,y,H\r\n点3,"));
    // Puts the two points back. The failed loads below are judged by whether these two are still
    // there.
    EXPECT_TRUE(controller.LoadFile(input));
    WaitForConversion(controller);

    // A file that cannot be read changes nothing.
    EXPECT_FALSE(controller.LoadFile(dir.filePath("missing.txt")));
    EXPECT_EQ(controller.Model().PointCount(), 2U);
    EXPECT_EQ(prompts.Errors().size(), 1);

    // Nor does a UTF-16 file, which the window names as such.
    const QString utf16 = dir.filePath(QStringLiteral("utf16.txt"));
    {
        QFile file(utf16);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The length is given because the text contains zero bytes, at the first of which a
        // QByteArray built from the pointer alone would end. The two mark bytes and five
        // characters of two bytes each make 12. The literal is split so that a digit is not drawn
        // into the \x00 before it.
        file.write(QByteArray("\xff\xfeP\x00"
                              "1\x00 \x00"
                              "3\x00"
                              "0\x00",
                              12));
    }
    EXPECT_FALSE(controller.LoadFile(utf16));
    EXPECT_EQ(controller.Model().PointCount(), 2U);
    ASSERT_EQ(prompts.Errors().size(), 2);
    EXPECT_TRUE(prompts.Errors()[1].contains(QStringLiteral("UTF-16")))
        << prompts.Errors()[1].toStdString();
}

// The entry chosen in the save dialog decides the separator and gives a
// name without extension its own; the file starts with the header the copy
// starts with, and the window says where it went.
TEST(GeodesyController, SaveDialogEntryDecidesExtensionAndSeparator) {
    using Format = GeodesyController::FileFormat;
    // Here saved is the full name after the dialog's entry has been applied, and format is what
    // SaveTo would be given.
    struct Case {
        const char *name;
        int filterIndex;
        const char *saved;
        Format format;
    };
    // A name without extension gets that of the entry. An extension of another program's format
    // wins over the entry, so "result80b.dxf" is a drawing even under entry 0. Text extensions do
    // not: ".csv" under entry 0 keeps its name but is written with blanks. ".dat" means CASS only
    // through entry 10. Under entry 11 a known extension decides and a bare name stays bare. In
    // "a.b/result80b" the dot belongs to the folder and is no extension.
    const Case cases[] = {
        {"result80b", 0, "result80b.txt", Format::Blank},
        {"result80b", 1, "result80b.csv", Format::Comma},
        {"result80b", 2, "result80b.txt", Format::Tab},
        {"result80b", 11, "result80b", Format::Blank},
        {"result80b", 3, "result80b.xlsx", Format::Xlsx},
        {"result80b", 4, "result80b.kml", Format::Kml},
        {"result80b", 6, "result80b.dxf", Format::Dxf},
        {"result80b", 7, "result80b.gpkg", Format::GeoPackage},
        {"result80b", 10, "result80b.dat", Format::CassDat},
        {"result80b.KMZ", 11, "result80b.KMZ", Format::Kmz},
        {"result80b.shp", 11, "result80b.shp", Format::Shapefile},
        {"result80b.geojson", 11, "result80b.geojson", Format::GeoJson},
        {"result80b.dxf", 0, "result80b.dxf", Format::Dxf},
        {"result80b.kml", 1, "result80b.kml", Format::Kml},
        {"result80b.dat", 11, "result80b.dat", Format::Blank},
        {"result80b.dat", 1, "result80b.dat", Format::Comma},
        {"result80b.csv", 0, "result80b.csv", Format::Blank},
        {"result80b.csv", 11, "result80b.csv", Format::Comma},
        {"a.b/result80b", 1, "a.b/result80b.csv", Format::Comma},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(testing::Message() << row.name << " under entry " << row.filterIndex);
        const GeodesyController::SaveTarget target =
            ResultFileTarget(QString::fromUtf8(row.name), row.filterIndex);
        EXPECT_EQ(target.path.toStdString(), row.saved);
        EXPECT_EQ(target.format, row.format);
    }

    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    controller.ApplySettings(Settings("cgcs2000:blh", "cgcs2000:gk3:38"));
    controller.PasteText(QStringLiteral("P1 30.5 114.3 12.5\n"));
    WaitForConversion(controller);
    QTemporaryDir dir;
    // The name is queued without extension, as a user would type it, so this also shows that
    // SaveFile goes through the same rule as the table above.
    prompts.fileAnswers.push_back(FilePick{dir.filePath(QStringLiteral("result80b")), 1});
    controller.SaveFile();
    const QString saved = dir.filePath(QStringLiteral("result80b.csv"));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Longitude 114.3 is 0.3° east of meridian 114, about 28.8 km; with the 500 km false easting
    // and the zone number 38 in front, y becomes 38528799.7425.
    EXPECT_EQ(file.readAll().toStdString(),
              "点名,x,y,H\r\nP1,3375580.0002,38528799.7425,12.5000\r\n");
    EXPECT_EQ(prompts.Messages(),
              QStringList{QStringLiteral("已保存到：") + QDir::toNativeSeparators(saved)});
    // The header is the copied table's, with the file's separator.
    EXPECT_EQ(controller.ResultTableText().section(u'\n', 0, 0), QStringLiteral("点名\tx\ty\tH"));
    // The saved file opens again with its header skipped.
    file.close();
    // The header must be recognised in the file's own form, "x" and "y" instead of B and L;
    // otherwise the table would start with a point named 点名.
    ASSERT_TRUE(controller.LoadFile(saved));
    ASSERT_EQ(controller.Model().PointCount(), 1U);
    EXPECT_EQ(controller.Model().Points()[0].name, QStringLiteral("P1"));
}

// The files of other programs: a workbook, KML, a GIS layer, a CAD drawing
// and CASS .dat are saved as the command line writes them and open again
// (all but DXF, which is written only); a format that cannot hold the
// target is refused, saying what to choose, and nothing is written.
TEST(GeodesyController, OtherProgramsFilesSaveAndOpen) {
    // The folder is shared by every part of the test. The file map4.kml, written in the loop, is
    // opened again at the end.
    QTemporaryDir dir;
    const QString points = QStringLiteral("P1 30.5 114.3 12.5\n点2 30.6 114.05 40\n");
    struct Case {
        const char *name;
        int filterIndex;
        const char *target;
    };
    // Each format is paired with a target that it can hold. The same base name occurs more than
    // once, so the entry number is added to it below: map4 and map5, layer7 to layer9.
    const Case cases[] = {
        {"book", 3, "cgcs2000:gk3:38"},  {"map", 4, "cgcs2000:blh"},
        {"map", 5, "cgcs2000:blh"},      {"layer", 7, "cgcs2000:gk3:38"},
        {"layer", 8, "cgcs2000:gk3:38"}, {"layer", 9, "cgcs2000:blh"},
        {"cass", 10, "cgcs2000:gk3:38"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(testing::Message() << row.name << " under entry " << row.filterIndex);
        ScriptedPrompts prompts;
        GeodesyController controller(prompts);
        controller.ApplySettings(Settings("cgcs2000:blh", row.target));
        controller.PasteText(points);
        WaitForConversion(controller);
        // The path is worked out first, to know which file to look for and to open. Given to the
        // dialog with its extension in place, it is left as it is.
        const GeodesyController::SaveTarget target = ResultFileTarget(
            dir.filePath(QString::fromUtf8(row.name) + QString::number(row.filterIndex)),
            row.filterIndex);
        prompts.fileAnswers.push_back(FilePick{target.path, row.filterIndex});
        controller.SaveFile();
        ASSERT_TRUE(QFile::exists(target.path)) << prompts.Errors().join(u'\n').toStdString();
        const QString said = QStringLiteral("已保存到：") + QDir::toNativeSeparators(target.path);
        // Only these two entries write KML, whose coordinates are WGS84 by definition. CGCS2000
        // values are written unchanged and the message says so; for the other formats the message
        // ends with the path.
        if (row.filterIndex == 4 || row.filterIndex == 5) {
            EXPECT_EQ(prompts.Messages().back(),
                      said + QStringLiteral("\nKML 采用 WGS84 经纬度：CGCS2000 与 WGS84 相差仅几"
                                            "厘米，已按原值写出"));
        } else {
            EXPECT_EQ(prompts.Messages().back(), said);
        }

        // Opened with the target as the source, back to B L H.
        ScriptedPrompts back;
        // A second controller with prompts of its own, so that nothing left over from the save,
        // neither points nor encoding, can help the file to open.
        GeodesyController reader(back);
        reader.ApplySettings(Settings(row.target, "cgcs2000:blh"));
        ASSERT_TRUE(reader.LoadFile(target.path)) << back.Errors().join(u'\n').toStdString();
        WaitForConversion(reader);
        ASSERT_EQ(reader.Model().PointCount(), 2U);
        EXPECT_EQ(reader.Model().Points()[1].name, QStringLiteral("点2"));
        const auto &values = reader.Model().Results()[1].values;
        // 1e-9° is about 0.1 mm on the ground, which leaves room for the rounding of the written
        // plane coordinates and little else.
        EXPECT_NEAR(values[0].toDouble(), 30.6, 1e-9);
        EXPECT_NEAR(values[1].toDouble(), 114.05, 1e-9);
    }

    // A CAD drawing of plane coordinates: a point and a label for each.
    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    controller.ApplySettings(Settings("cgcs2000:blh", "cgcs2000:gk3:38"));
    controller.PasteText(points);
    WaitForConversion(controller);
    const QString drawing = dir.filePath(QStringLiteral("drawing.dxf"));
    // SaveTo takes path and format as given, with neither a dialog nor the rule that adds an
    // extension.
    ASSERT_TRUE(controller.SaveTo(drawing, GeodesyController::FileFormat::Dxf));
    QFile file(drawing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray dxf = file.readAll();
    // R12 entities, which carry no subclass markers such as AcDbPoint.
    EXPECT_TRUE(dxf.contains("  0\nPOINT\n"));
    EXPECT_TRUE(dxf.contains("  0\nTEXT\n"));
    EXPECT_TRUE(dxf.contains("P1"));

    // Geodetic coordinates are no drawing, and plane ones no KML.
    const struct {
        const char *target;
        GeodesyController::FileFormat format;
        const char *message;
    } refusals[] = {
        {"cgcs2000:blh", GeodesyController::FileFormat::Dxf, "DXF 图形只保存平面坐标"},
        {"cgcs2000:gk3:38", GeodesyController::FileFormat::Kml, "KML 只保存 WGS84 经纬度"},
        {"cgcs2000:xyz", GeodesyController::FileFormat::CassDat, "CASS 坐标文件只保存平面坐标"},
    };
    // The controller and its points are the same as for the drawing; only the target changes from
    // row to row, so a refusal can come only from the pairing of target and format.
    for (const auto &row : refusals) {
        SCOPED_TRACE(row.target);
        controller.ApplySettings(Settings("cgcs2000:blh", row.target));
        WaitForConversion(controller);
        // One path serves all three rows. Since none of them may create the file, a leftover would
        // show up in the row that made it.
        const QString refused = dir.filePath(QStringLiteral("refused"));
        EXPECT_FALSE(controller.SaveTo(refused, row.format));
        EXPECT_TRUE(prompts.Messages().back().startsWith(QString::fromUtf8(row.message)))
            << prompts.Messages().back().toStdString();
        EXPECT_FALSE(QFile::exists(refused));
    }

    // A KML opened into another reference than longitude and latitude.
    controller.ApplySettings(Settings("cgcs2000:gk3:38", "cgcs2000:blh"));
    EXPECT_FALSE(controller.LoadFile(dir.filePath(QStringLiteral("map4.kml"))));
    EXPECT_TRUE(prompts.Errors().back().startsWith(QStringLiteral("KML 中的点是 WGS84 经纬度")))
        << prompts.Errors().back().toStdString();
    // These are the two points pasted for the drawing. The refused file has not replaced or
    // extended them.
    EXPECT_EQ(controller.Model().PointCount(), 2U);
}

// Names that hold a comma or a quote are quoted in a comma-separated file,
// so that it reads back whole.
TEST(GeodesyController, CommaSeparatedSaveQuotesNamesThatNeedIt) {
    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    controller.ApplySettings(Settings("cgcs2000:blh", "cgcs2000:gk3:38"));
    // The second name is written as "a ""b""" in the text: within quotes a doubled quote stands
    // for one, so the stored name is a "b". The comma in the first name must not split the row,
    // which would move 30.5 into the wrong column.
    controller.PasteText(
        QStringLiteral("\"P,1\",30.5,114.3,12.5\n\"a \"\"b\"\"\",30.5,114.3,12.5\n"));
    WaitForConversion(controller);
    ASSERT_EQ(controller.Model().PointCount(), 2U);
    EXPECT_EQ(controller.Model().Points()[0].name, QStringLiteral("P,1"));
    EXPECT_EQ(controller.Model().Points()[1].name, QStringLiteral("a \"b\""));
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out.csv"));
    ASSERT_TRUE(controller.SaveTo(output, GeodesyController::FileFormat::Comma));
    QFile saved(output);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Both points have the same coordinates, so the lines differ only in the name. The quotes come
    // back in the form in which they were pasted, although the table holds the names without them.
    EXPECT_EQ(saved.readAll().toStdString(),
              "点名,x,y,H\r\n"
              "\"P,1\",3375580.0002,38528799.7425,12.5000\r\n"
              "\"a \"\"b\"\"\",3375580.0002,38528799.7425,12.5000\r\n");
}

TEST(GeodesyController, StoredShiftsAreOfferedByName) {
    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    QTemporaryDir dir;
    const QString path = dir.filePath("params.pcs");
    // A stored set carries its name, the parameters and the two references it was solved between.
    // It is saved for geodetic coordinates and used below for a plane target: it belongs to the
    // ellipsoids, not to the form of the coordinates.
    geodesy::SaveShift(path.toStdString(),
                       {"武汉", geodesy::ParseShift(kSeven), "cgcs2000:blh", "xa80:blh"});
    ASSERT_TRUE(controller.LoadParameterFile(path));
    ASSERT_EQ(controller.StoredShifts().size(), 1U);
    EXPECT_TRUE(
        controller.ApplySettings(Settings("cgcs2000:blh", "xa80:gk3:38", "@武汉")).isEmpty());
    ASSERT_TRUE(controller.CurrentShift());
    // Exact equality holds although these are floating-point values, because the set has to come
    // back from the file as the very numbers that the same text parses to.
    EXPECT_EQ(controller.CurrentShift()->dx, geodesy::ParseShift(kSeven).dx);
    // A name missing from the loaded file is a problem of the settings, not an exception for the
    // window to catch.
    EXPECT_FALSE(
        controller.ApplySettings(Settings("cgcs2000:blh", "xa80:gk3:38", "@other")).isEmpty());
}

// A set saved for CGCS2000 to Xi'an 1980 used the other way round is
// inverted exactly; between other ellipsoids it is refused in words.
TEST(GeodesyController, StoredShiftsApplyInTheirDirection) {
    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    QTemporaryDir dir;
    const QString path = dir.filePath("params.pcs");
    geodesy::SaveShift(path.toStdString(),
                       {"Wuhan", geodesy::ParseShift(kSeven), "cgcs2000:blh", "xa80:blh"});
    ASSERT_TRUE(controller.LoadParameterFile(path));
    // The set is saved as Wuhan and asked for as wuhan here and WUHAN below: stored names are
    // found without regard to case.
    ASSERT_TRUE(
        controller.ApplySettings(Settings("cgcs2000:blh", "xa80:gk3:38", "@wuhan")).isEmpty());
    controller.PasteText(QStringLiteral("A 30.5 114.2 25.3\n"));
    WaitForConversion(controller);
    // A copy: the results are replaced when the table changes.
    const std::array<QString, 3> there = controller.Model().Results()[0].values;
    ASSERT_FALSE(there[0].isEmpty());

    ASSERT_TRUE(
        controller.ApplySettings(Settings("xa80:gk3:38", "cgcs2000:blh", "@WUHAN")).isEmpty());
    controller.ClearPoints();
    // The converted texts are pasted exactly as the table shows them, rounding included, just as a
    // user would copy them back.
    controller.PasteText(QStringLiteral("A %1 %2 %3\n").arg(there[0], there[1], there[2]));
    WaitForConversion(controller);
    const auto &back = controller.Model().Results()[0].values;
    // The texts that went in were rounded to 0.1 mm. 2e-9° is about 0.2 mm on the ground, so the
    // inverse has to agree to within that rounding; an approximate inverse with the signs turned
    // round would not be close enough.
    EXPECT_NEAR(back[0].toDouble(), 30.5, 2e-9);
    EXPECT_NEAR(back[1].toDouble(), 114.2, 2e-9);
    EXPECT_NEAR(back[2].toDouble(), 25.3, 2e-4);

    const QString refused =
        controller.ApplySettings(Settings("bj54:blh", "cgcs2000:blh", "@Wuhan"));
    EXPECT_EQ(refused, QStringLiteral("转换参数有误：转换参数“Wuhan”是从 CGCS2000 大地坐标 (B L H) "
                                      "到 西安80 大地坐标 (B L H) 的，不能用于 北京54 与 CGCS2000 "
                                      "之间"));
    // The refused settings take the results of the previous ones with them, and the chain as well,
    // so nothing can go on converting with the old parameters.
    EXPECT_TRUE(controller.Model().Results()[0].values[0].isEmpty());
    EXPECT_EQ(controller.ShiftProblem(), refused);
    EXPECT_FALSE(controller.CurrentChain());
}

// Which way a stored set goes is told to the window: forward where it was
// solved, inverted the other way, between the same ellipsoid refused.
TEST(GeodesyController, StoredShiftDirectionIsTold) {
    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    QTemporaryDir dir;
    const QString path = dir.filePath("params.pcs");
    geodesy::SaveShift(path.toStdString(),
                       {"Wuhan", geodesy::ParseShift(kSeven), "cgcs2000:blh", "xa80:blh"});
    ASSERT_TRUE(controller.LoadParameterFile(path));
    struct Case {
        const char *from;
        const char *to;
        bool converts;
        bool inverted;
    };
    // The last two cases are refused for different reasons: in one the target ellipsoid is not
    // that of the set, in the other there is no change of ellipsoid for the set to make. Neither
    // may be reported as inverted.
    const Case cases[] = {
        {"cgcs2000:blh", "xa80:gk3:38", true, false},
        {"xa80:gk3:38", "cgcs2000:blh", true, true},
        {"cgcs2000:blh", "bj54:blh", false, false},
        {"cgcs2000:blh", "cgcs2000:gk3:38", false, false},
    };
    // One controller goes through all the cases in order. The third comes straight after the
    // inverted one, so it also shows that a refusal resets the flag and the chain.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " → " + c.to);
        const QString problem = controller.ApplySettings(Settings(c.from, c.to, "@Wuhan"));
        EXPECT_EQ(problem.isEmpty(), c.converts) << problem.toStdString();
        EXPECT_EQ(controller.ShiftProblem(), problem);
        EXPECT_EQ(controller.ShiftInverted(), c.inverted);
        EXPECT_EQ(controller.CurrentChain() != nullptr, c.converts);
    }
}

// A text the command line converts gives the same points in the window:
// lone CR line ends, and a header only on the first line that is neither
// blank nor a comment.
TEST(GeodesyController, TextsReadAsTheFileConverterReadsThem) {
    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    controller.ApplySettings(Settings("cgcs2000:blh", "xa80:gk3:38", kSeven));
    // CR alone ends the lines. A reader that looks only for LF would see a single line, take it
    // for the header and find no point.
    const QString text = QStringLiteral("点名 B L H\rP1 30.5 114.2 25.3\rP2 30.6 114.05 40\r");
    QTemporaryDir dir;
    const QString path = dir.filePath("cr.txt");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    ASSERT_TRUE(controller.LoadFile(path));
    WaitForConversion(controller);
    ASSERT_EQ(controller.Model().PointCount(), 2U);
    QString expected =
        QString::fromStdString(LibraryConversion(text, "cgcs2000:blh", "xa80:gk3:38", kSeven));
    // The library keeps the CR ends and the blanks of the text, while the copied table has LF and
    // tabs. Turning every blank into a tab is right only because no name here contains one.
    expected.replace(u'\r', u'\n');
    expected.replace(u' ', u'\t');
    expected.replace(QStringLiteral("点名\tB\tL\tH"), QStringLiteral("点名\tx\ty\tH"));
    EXPECT_EQ(controller.ResultTableText(), expected);

    // A comment first, then a header: both take it as the header, captioned
    // for the target.
    const QString commented = QStringLiteral("# 控制点\n\n点名 B L H\nP1 30.5 114.2 25.3\n");
    // The comment and the empty line pass through the file conversion unchanged, and the captions
    // B and L become x and y. In the window the same two lines simply produce no rows.
    const std::string converted =
        LibraryConversion(commented, "cgcs2000:blh", "xa80:gk3:38", kSeven);
    EXPECT_TRUE(converted.starts_with("# 控制点\n\n点名 x y H\nP1 ")) << converted;
    controller.ClearPoints();
    EXPECT_EQ(controller.PasteText(commented), 1);
    WaitForConversion(controller);
    EXPECT_EQ(controller.Model().Points()[0].name, QStringLiteral("P1"));
    EXPECT_EQ(controller.ProblemCount(), 0U);
}

// Text with marks of degrees, minutes and seconds (or colons) reads as such
// in either input mode; "度.分秒" digits of 60 minutes or seconds say so;
// the B and L headers name the mode in force, so that "30.30305" read as
// decimal degrees does not pass unseen.
TEST(GeodesyController, MarkedAnglesReadInEveryModeAndHeadersNameTheMode) {
    // Three ways of writing one and the same point, 30°30′30.5″ and 114°20′10″: with signs, with
    // Chinese units and colons, and with letters.
    const QString marked = QStringLiteral("P1 30°30′30.5″ 114°20′10″ 25\n"
                                          "P2 30度30分30.5秒 114:20:10 25\n"
                                          "P3 30d30m30.5s 114d20m10s 25\n");
    const auto header = [](GeodesyController &controller, int column) {
        return controller.Model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    };
    // Filled from the first row in the first mode and kept over both rounds of the loop. Every row
    // in either mode is then held against that one result, which shows that the marks override the
    // mode.
    QStringList expected;
    for (const AngleFormat input : {AngleFormat::Degrees, AngleFormat::DmsDot}) {
        SCOPED_TRACE(static_cast<int>(input));
        ScriptedPrompts prompts;
        GeodesyController controller(prompts);
        GeodesySettings settings = Settings("cgcs2000:blh", "cgcs2000:gk3:38");
        settings.inputAngles = input;
        controller.ApplySettings(settings);
        EXPECT_EQ(controller.PasteText(marked), 3);
        WaitForConversion(controller);
        ASSERT_EQ(controller.ProblemCount(), 0U) << controller.ResultTableText().toStdString();
        const auto &results = controller.Model().Results();
        if (expected.isEmpty()) {
            expected = {results[0].values[0], results[0].values[1]};
        }
        for (const GeodesyResultRow &result : results) {
            EXPECT_EQ(QStringList({result.values[0], result.values[1]}), expected);
        }
        const QString mode =
            input == AngleFormat::DmsDot ? QStringLiteral("度.分秒") : QStringLiteral("十进制度");
        EXPECT_EQ(header(controller, 1), QStringLiteral("B（%1）").arg(mode));
        EXPECT_EQ(header(controller, 2), QStringLiteral("L（%1）").arg(mode));
        // H is no angle, so its header names no mode.
        EXPECT_EQ(header(controller, 3), QStringLiteral("H"));
        EXPECT_EQ(header(controller, 4), QStringLiteral("x（转换后）"));
    }

    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    GeodesySettings settings = Settings("cgcs2000:blh", "cgcs2000:blh");
    // In this mode the digits after the point are minutes, then seconds: 30.303050 is
    // 30°30′30.50″. The same digits as decimal degrees would be 30.30305°, some 23 km further
    // south, with nothing in the value to give it away.
    settings.inputAngles = AngleFormat::DmsDot;
    settings.outputAngles = AngleFormat::Dms;
    controller.ApplySettings(settings);
    controller.PasteText(QStringLiteral("P1 30.303050 114.2010 25\n"
                                        "P2 30.6000 114.2 25\n"
                                        "P3 30.3030 114.2060 25\n"));
    WaitForConversion(controller);
    const auto &results = controller.Model().Results();
    ASSERT_EQ(results.size(), 3U);
    EXPECT_EQ(results[0].values[0], QStringLiteral("30°30′30.50000″"));
    // 30.6000 has 60 in the place of the minutes, and 114.2060 below has 60 in that of the
    // seconds. Both would be good decimal degrees, so the text says what is wrong with the digits
    // instead of calling them out of range.
    EXPECT_EQ(results[1].problem, QStringLiteral("B「30.6000」分或秒不小于 60，不是度.分秒"));
    EXPECT_EQ(results[2].problem, QStringLiteral("L「114.2060」分或秒不小于 60，不是度.分秒"));
    // Blanks between the parts typed into one cell are no angle.
    GeodesyPointsModel &model = controller.Model();
    // The text is set in one cell, so unlike a pasted line it is not split at its blanks. It
    // replaces a good B, and the reference to the results taken above then shows the new problem.
    ASSERT_TRUE(model.setData(model.index(0, 1), QStringLiteral("30 30 30.5"), Qt::EditRole));
    WaitForConversion(controller);
    EXPECT_EQ(results[0].problem.left(2), QStringLiteral("B「"))
        << results[0].problem.toStdString();
    EXPECT_EQ(header(controller, 4), QStringLiteral("B（转换后，度分秒）"));
    EXPECT_EQ(header(controller, 5), QStringLiteral("L（转换后，度分秒）"));
    EXPECT_EQ(header(controller, 6), QStringLiteral("H（转换后，大地高）"));
}

// Sets only the number of parameters. It stands in for the options where a case needs fewer points
// than seven parameters would ask for.
geodesy::ShiftSolveOptions ThreeParameters() {
    geodesy::ShiftSolveOptions options;
    options.sevenParameters = false;
    return options;
}

// Solves from @p count distinct common points.
void SolveCommonPoints(int count, bool seven) {
    std::vector<geodesy::CommonPoint> points;
    for (int i = 0; i < count; ++i) {
        // Each point equals its counterpart in the other system. They lie on one straight line, as
        // every step adds the same offset, so the helper suits only counts below the minimum: with
        // more points another error could come up instead.
        const geodesy::Xyz p{-2.2e6L + 1000 * i, 5.0e6L, 3.2e6L - 700 * i};
        points.push_back({"K" + std::to_string(i), p, p});
    }
    geodesy::ShiftSolveOptions options;
    options.sevenParameters = seven;
    geodesy::SolveShift(points, options, geodesy::Cgcs2000());
}

// Every kind of library error the window can meet is written in Chinese,
// without an English word (EPSG is the name of the codes).
TEST(GeodesyErrorTexts, LibraryErrorsAreWrittenInChinese) {
    // Returns a function instead of calling at once. The library throws when the function runs
    // inside the try of the loop below; thrown while the table is being built, the error would end
    // the test.
    const auto reference = [](const char *text) {
        return [text] { geodesy::ParseReference(text); };
    };
    // Captures by value, because the returned function outlives this call and its parameters.
    const auto convert = [](const char *from, const char *to, geodesy::Coordinates point) {
        return [=] {
            geodesy::Chain(geodesy::ParseReference(from), geodesy::ParseReference(to))
                .Convert(point);
        };
    };
    // Holds the one set 工地, from CGCS2000 to Xi'an 1980. It serves two cases: a name that is not
    // in it, and the set itself used between ellipsoids it was not solved for.
    const geodesy::ShiftLookup lookup = geodesy::ShiftLookupFromSets(
        {{"工地", geodesy::ParseShift(kSeven), "cgcs2000:blh", "xa80:blh"}});
    const geodesy::Reference blh = geodesy::ParseReference("cgcs2000:blh");
    // A null text leaves the wording open: the case then checks the kind and that no English word
    // is left. A given text must match in full.
    struct Case {
        core::ErrorKind kind;
        std::function<void()> fault;
        const char *text;
    };
    // Several inputs hold full-width digits, such as "EPSG:４" and "fe=１". In references and
    // parameters these are errors, although cells of the table accept them.
    const Case cases[] = {
        {core::ErrorKind::NotAnEllipsoid, reference("椭球:blh"), "「椭球」不是椭球"},
        {core::ErrorKind::EllipsoidOutOfRange, reference("a=1,rf=300:blh"), nullptr},
        {core::ErrorKind::NotAReference, reference("cgcs2000"), nullptr},
        {core::ErrorKind::NotAReference, reference("cgcs2000:gk3:38,k0=1,k0=1"), nullptr},
        {core::ErrorKind::NotAnEpsgCode, reference("EPSG:４"), nullptr},
        {core::ErrorKind::UnsupportedEpsgCode, reference("EPSG:9999"), nullptr},
        {core::ErrorKind::MeridianOutOfRange, reference("cgcs2000:gk:500"), nullptr},
        {core::ErrorKind::NotAnAngle, reference("cgcs2000:gk:114-3"), "「114-3」不是中央子午线"},
        {core::ErrorKind::ZoneOutOfRange, reference("cgcs2000:gk3:200"), "带号须在 1 至 120 之间"},
        {core::ErrorKind::ScaleOutOfRange, reference("cgcs2000:gk:114,k0=3"), nullptr},
        {core::ErrorKind::NotANumber, reference("cgcs2000:gk:114,fe=１"), nullptr},
        {core::ErrorKind::OutOfRange, reference("cgcs2000:gk:114,fe=1e12"), nullptr},
        {core::ErrorKind::NotAShift, [] { geodesy::ParseShift("7p:1,2,3"); }, nullptr},
        {core::ErrorKind::NotANumber, [] { geodesy::ParseShift("3p:1,2,３"); }, "「３」不是数"},
        {core::ErrorKind::OutOfRange, [] { geodesy::ParseShift("3p:1,2,1e9"); }, nullptr},
        {core::ErrorKind::NoSuchShift, [&] { geodesy::ParseShift("@郊区", lookup); },
         "参数文件中没有名为“郊区”的转换参数"},
        {core::ErrorKind::EllipsoidsDiffer,
         [] {
             geodesy::Chain(geodesy::ParseReference("bj54:blh"),
                            geodesy::ParseReference("xa80:blh"));
         },
         "两个坐标系的椭球不同（北京54、西安80），须给出七参数或三参数"},
        {core::ErrorKind::StoredShiftDirection,
         [&] {
             geodesy::Chain(geodesy::ParseReference("bj54:blh"), blh,
                            geodesy::ParseShift("@工地", lookup));
         },
         nullptr},
        {core::ErrorKind::LatitudeBeyondPole,
         convert("cgcs2000:blh", "cgcs2000:gk3:38", {95, 114, 0}), "纬度 95 超出 ±90°"},
        {core::ErrorKind::FarFromMeridian, convert("cgcs2000:blh", "cgcs2000:gk3:38", {30, 250, 0}),
         nullptr},
        {core::ErrorKind::ZonePrefixMismatch,
         convert("cgcs2000:gk3:38", "cgcs2000:blh", {3e6, 39500000, 0}),
         "y 39500000 的带号不是 38"},
        {core::ErrorKind::OutsideZone, convert("cgcs2000:blh", "cgcs2000:gk3:38", {30, 100, 0}),
         "点（B 30 L 100）超出 3°带第 38 带（y 坐标带不上带号 38），该点在第 33 带"},
        {core::ErrorKind::ShiftBeyondModel, [] { geodesy::ParseShift("7p:1,2,3,0,1e6,0,0"); },
         "旋转参数 εy = 1e6″ 超出小角度旋转矩阵适用的 ±1000″（更大的旋转须用严密旋转矩阵）"},
        {core::ErrorKind::ShiftBeyondModel, [] { geodesy::ParseShift("7p:1,2,3,0,0,0,2e4"); },
         "尺度参数 m = 2e4 超出 ±10000（单位 10⁻⁶）"},
        {core::ErrorKind::ShiftSingular,
         [] {
             // Built by hand instead of parsed, since the parser already refuses a scale beyond
             // ±10000. At −1e6 the factor is 1 − 1 = 0, which would bring every point to the
             // origin, so neither direction has an answer.
             geodesy::Shift shift;
             shift.ppm = -1e6L;
             geodesy::PreparedShift{shift};
         },
         "转换参数无效：尺度因子为零，任何方向都不能转换"},
        {core::ErrorKind::BeyondPole,
         convert("cgcs2000:gk3:38", "cgcs2000:blh", {1.2e7, 38500000, 0}), nullptr},
        {core::ErrorKind::OutOfRange, convert("cgcs2000:xyz", "cgcs2000:blh", {2e9, 0, 0}),
         nullptr},
        {core::ErrorKind::NotANumber,
         [&] { geodesy::ReadCoordinateField("1,5", blh, 2, AngleFormat::Degrees); },
         "「1,5」不是数"},
        {core::ErrorKind::NotAnAngle,
         [&] { geodesy::ReadCoordinateField("30-30-30", blh, 0, AngleFormat::Degrees); },
         "「30-30-30」不是纬度"},
        {core::ErrorKind::HemisphereMismatch,
         [&] { geodesy::ReadCoordinateField("30N", blh, 1, AngleFormat::Degrees); }, nullptr},
        {core::ErrorKind::NotAnAngle,
         [&] { geodesy::ReadCoordinateField("30.5x", blh, 0, AngleFormat::DmsDot); }, nullptr},
        {core::ErrorKind::MinutesOrSecondsOfSixty,
         [&] { geodesy::ReadCoordinateField("30.6000", blh, 0, AngleFormat::DmsDot); },
         "「30.6000」分或秒不小于 60，不是度.分秒"},
        {core::ErrorKind::InvalidShiftName,
         [] {
             geodesy::UpdateShiftText("", {"城]区", geodesy::ParseShift(kSeven), "", ""});
         },
         "参数组名称“城]区”无效"},
        {core::ErrorKind::InvalidStoredShiftKey,
         [] { geodesy::LoadShifts("[七参数 城区]\ndx=1\ndy=2\ndz=3\nrx=1\nry=x\n"); },
         "参数文件中转换参数“城区”的「ry」缺失或无效"},
        {core::ErrorKind::InvalidStoredShiftKey,
         [] {
             // The text lacks only the convention line. The same rotations mean opposite turns
             // under the two conventions, so a missing one is an error and not filled with a
             // default.
             geodesy::FindShift("[七参数 城区]\ndx=1\ndy=2\ndz=3\nrx=1\nry=2\nrz=3\nppm=1\n",
                                "城区");
         },
         "参数文件中转换参数“城区”的「convention」缺失或无效"},
        {core::ErrorKind::TooFewCommonPoints, [] { SolveCommonPoints(2, true); },
         "七参数至少需要 3 个公共点，现有 2 个"},
        {core::ErrorKind::TooFewCommonPoints, [] { SolveCommonPoints(0, false); },
         "三参数至少需要 1 个公共点，现有 0 个"},
        {core::ErrorKind::CommonPointOutOfRange,
         [] {
             geodesy::SolveShift({{"远点", {2e9L, 0, 0}, {0, 0, 0}}}, ThreeParameters(),
                                 geodesy::Cgcs2000());
         },
         "公共点“远点”的坐标超出范围"},
        {core::ErrorKind::CommonPointsCoincide,
         [] {
             // Two different names on one position. With three parameters two points are more than
             // enough, so the coincidence is the only thing wrong.
             const geodesy::Xyz at{-2.2e6L, 5.0e6L, 3.2e6L};
             geodesy::SolveShift({{"甲", at, at}, {"乙", at, at}}, ThreeParameters(),
                                 geodesy::Cgcs2000());
         },
         "公共点“甲”与“乙”重合"},
        {core::ErrorKind::CommonPointsOnALine,
         [] {
             // The points are 1/4, 2/4, 3/4 and 4/4 of one vector. Four are more than the three
             // that seven parameters need, so the count passes and the line itself is what fails:
             // the rotation about it cannot be determined.
             std::vector<geodesy::CommonPoint> line;
             for (int i = 1; i <= 4; ++i) {
                 const geodesy::Xyz p{-2.1e6L * i / 4, 4.4e6L * i / 4, 4.0e6L * i / 4};
                 line.push_back({"L" + std::to_string(i), p, p});
             }
             geodesy::SolveShift(line, {}, geodesy::Cgcs2000());
         },
         "公共点在一条直线上（或相距太近），解算不出七参数"},
        {core::ErrorKind::FileUnreadable, [] { core::ReadWholeFile("/不存在的文件夹/点"); },
         "无法读取文件“/不存在的文件夹/点”：文件或文件夹不存在"},
        {core::ErrorKind::FileUnwritable,
         [] {
             // Where the failure shows, at opening, writing or committing, does not matter here;
             // the whole sequence is in the function, and any of the steps may throw.
             core::AtomicFile file("/不存在的文件夹/点");
             file.Write("点");
             file.Commit();
         },
         "无法写入文件“/不存在的文件夹/点”：文件或文件夹不存在"},
        // Devices and huge files have English names here: the kind alone.
        {core::ErrorKind::NotARegularFile,
         [] { throw core::Error(core::ErrorKind::NotARegularFile, {"/设备/零"}, "no file"); },
         "“/设备/零”不是普通文件（是设备、管道等），不能读写"},
        {core::ErrorKind::FileTooLarge,
         [] {
             throw core::Error(core::ErrorKind::FileTooLarge, {"/数据/点", "64"}, "too large");
         },
         "文件“/数据/点”超过 64 兆字节，不能读取"},
        // No point set is known to make the solve diverge: the text alone.
        {core::ErrorKind::ShiftSolveDiverges,
         [] { throw core::Error(core::ErrorKind::ShiftSolveDiverges, {}, "does not converge"); },
         "转换参数的解算不收敛"},
        // Sites are not in the window yet: their kinds alone.
        {core::ErrorKind::NotAGaussKrugerPlane,
         [] {
             throw core::Error(core::ErrorKind::NotAGaussKrugerPlane, {"cgcs2000:blh"}, "no plane");
         },
         "CGCS2000 大地坐标 (B L H)不是高斯平面坐标，点校正须在高斯投影面上进行"},
        {core::ErrorKind::SiteTooFewPoints,
         [] {
             // The arguments are the model, the number of points it needs and the number there
             // are. The text turns the key "4p" into 平面四参数 and puts the two numbers in that order.
             throw core::Error(core::ErrorKind::SiteTooFewPoints, {"4p", "2", "1"}, "too few");
         },
         "平面四参数至少需要 2 个公共点，现有 1 个"},
        {core::ErrorKind::SiteTooFewPoints,
         [] {
             throw core::Error(core::ErrorKind::SiteTooFewPoints, {"quadratic", "6", "5"},
                               "too few");
         },
         "二次曲面高程拟合至少需要 6 个公共点，现有 5 个"},
        {core::ErrorKind::SitePointsOnALine,
         [] { throw core::Error(core::ErrorKind::SitePointsOnALine, {"plane"}, "on a line"); },
         "公共点在一条直线上（或相距太近），定不出平面高程拟合，请改用较低的高程拟合模型"},
        {core::ErrorKind::InvalidStoredSiteKey,
         [] {
             throw core::Error(core::ErrorKind::InvalidStoredSiteKey, {"工地", "c"}, "no c");
         },
         "参数文件中点校正“工地”的「c」缺失或无效"},
    };
    // Two or more Latin letters standing alone. Single letters such as B or y pass, and so does
    // CGCS2000, where a digit follows the letters without a word boundary. Chinese characters are
    // not word characters here, so an English word set between them without blanks is still found.
    const QRegularExpression englishWord(QStringLiteral("\\b[A-Za-z]{2,}\\b"));
    for (const Case &row : cases) {
        try {
            row.fault();
            // Without this a call that no longer throws would pass unnoticed, because the checks
            // are all in the handler.
            ADD_FAILURE() << "no error for " << static_cast<int>(row.kind);
        } catch (const core::Error &e) {
            SCOPED_TRACE(e.what());
            EXPECT_EQ(e.Kind(), row.kind);
            const QString text = GeodesyErrorText(e);
            // The exceptions are removed from a copy, so that the comparison with the expected
            // wording still sees the whole text.
            QString words = text;
            words.remove(QStringLiteral("EPSG"));
            // A key of the parameter file is named as the file writes it.
            words.remove(QRegularExpression(QStringLiteral("「[a-z]+」")));
            EXPECT_FALSE(words.contains(englishWord)) << text.toStdString();
            if (row.text != nullptr) {
                EXPECT_EQ(text, QString::fromUtf8(row.text));
            }
        }
    }
}

// 100 000 rows: the paste returns at once, the window's events run while
// the table converts, and the results arrive on the window's thread.
TEST(GeodesyController, LargeTablesConvertWhileTheEventLoopRuns) {
    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    controller.ApplySettings(Settings("cgcs2000:blh", "xa80:gk3:38", kSeven));
    QString text;
    constexpr int kRows = 100000;
    text.reserve(kRows * 32);
    for (int i = 0; i < kRows; ++i) {
        // Row 5 reads P5, 30.005, 114.005, 5: the fractions are padded to three digits, as 30.5
        // and 30.005 are different places. L stays below 115, within zone 38, and so no row has a
        // problem to report.
        text += QStringLiteral("P%1\t30.%2\t114.%3\t%4\n")
                    .arg(i)
                    .arg(i % 997, 3, 10, QChar(u'0'))
                    .arg(i % 991, 3, 10, QChar(u'0'))
                    .arg(i % 50);
    }
    int progressOnOtherThread = 0;
    int progressCalls = 0;
    // Connected without a receiver object, so the function runs in whichever thread sends the
    // signal. With the controller as receiver Qt would move the call to its thread, and the check
    // for a foreign thread could never fail.
    QObject::connect(&controller, &GeodesyController::conversionProgress, [&] {
        ++progressCalls;
        progressOnOtherThread += QThread::currentThread() != QCoreApplication::instance()->thread();
    });
    EXPECT_EQ(controller.PasteText(text), kRows);
    // Back from the paste before the table is converted.
    EXPECT_TRUE(controller.Busy());
    // An event posted now runs before the last slice can arrive: the worker
    // holds at most two slices the window has not taken.
    bool busyWhenTheEventRan = false;
    // A timer of zero fires when the event loop next runs, which is inside WaitForConversion. If
    // the table were converted in one go on this thread, Busy would already be false by then.
    QTimer::singleShot(0, &controller, [&] { busyWhenTheEventRan = controller.Busy(); });
    WaitForConversion(controller);
    EXPECT_TRUE(busyWhenTheEventRan);
    // At least one report for each full slice, so the progress shown moves along with the work
    // instead of jumping to the end.
    EXPECT_GE(progressCalls, kRows / static_cast<int>(GeodesyController::kSliceRows));
    EXPECT_EQ(progressOnOtherThread, 0);
    EXPECT_EQ(controller.ProblemCount(), 0U);
    EXPECT_TRUE(controller.Model().Results().back().done);

    // A change while converting drops the old run; the new one finishes.
    controller.ApplySettings(Settings("cgcs2000:blh", "cgcs2000:gk3:38"));
    // Makes sure that the next change really meets a conversion under way; otherwise the
    // replacement of a running one would go untested.
    ASSERT_TRUE(controller.Busy());
    controller.ApplySettings(Settings("cgcs2000:blh", "cgcs2000:gk6:20"));
    WaitForConversion(controller);
    // The first and the last row are both looked at: a slice of the dropped run arriving late
    // would leave y values that begin with 38 somewhere in the table.
    EXPECT_TRUE(controller.Model().Results().front().values[1].startsWith(QStringLiteral("20")));
    EXPECT_TRUE(controller.Model().Results().back().values[1].startsWith(QStringLiteral("20")));

    // Destroyed while converting: the worker stops, nothing arrives late.
    controller.ApplySettings(Settings("cgcs2000:blh", "cgcs2000:gk3:38"));
}

// A cell typed on a Chinese keyboard converts as its plain text; an angle
// with a sign inside it is a bad cell, never a sum of its pieces.
TEST(GeodesyController, ChineseKeyboardCellsReadAndInnerSignsRefused) {
    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    controller.ApplySettings(Settings("cgcs2000:blh", "cgcs2000:gk3:38"));
    // 18 minutes are 18/60 = 0.3°, so row A is the point 30.5, 114.3, 12.5 in full-width
    // characters and must give the same coordinates as that point does in the saved files above.
    controller.PasteText(QStringLiteral("A\t３０．５\t１１４度１８分\t１２．５\n"
                                        "B\t30-30-30\t114.3\t0\n"));
    WaitForConversion(controller);
    const auto &results = controller.Model().Results();
    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ(results[0].values[0], QStringLiteral("3375580.0002"));
    EXPECT_EQ(results[0].values[1], QStringLiteral("38528799.7425"));
    EXPECT_EQ(results[0].values[2], QStringLiteral("12.5000"));
    // B is the first coordinate column. The inner signs could be taken for subtraction or for
    // separators between degrees, minutes and seconds; the cell is refused instead of choosing
    // between the two.
    EXPECT_EQ(results[1].badColumn, 1);
    EXPECT_EQ(results[1].problem, QStringLiteral("B「30-30-30」不是纬度"));
}

} // namespace
} // namespace ui
