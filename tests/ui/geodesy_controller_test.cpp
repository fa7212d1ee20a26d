// The geodetic conversion window's logic without widgets: reading pasted
// rows, converting the table (against the library's own file conversion),
// bad cells, recomputation, the clipboard text, files, and the window's
// event loop running while a large table converts.
#include "ui/geodesy_choices.h"
#include "ui/geodesy_controller.h"

#include "core/atomic_file.h"
#include "geodesy/geodetic_lines.h"
#include "tests/ui/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <string>

namespace ui {
namespace {

using geodesy::AngleFormat;
using test_support::ScriptedPrompts;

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
    if (!controller.Busy()) {
        return;
    }
    QEventLoop loop;
    QObject::connect(&controller, &GeodesyController::conversionFinished, &loop, &QEventLoop::quit);
    loop.exec();
}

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
    const geodesy::Chain chain(geodesy::ParseReference(from), geodesy::ParseReference(to),
                               *shift ? std::optional(geodesy::ParseShift(shift)) : std::nullopt);
    return geodesy::ConvertGeodeticText(text.toStdString(), chain, {}, 1);
}

TEST(GeodesyRows, PastedRowsAreSplitAndHeadersSkipped) {
    const geodesy::Reference blh = geodesy::ParseReference("cgcs2000:blh");
    struct Case {
        const char *name;
        const char *text;
        bool header;
        std::vector<GeodesyInputRow> rows;
    };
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
        {.name = "a header after a comment",
         .text = "# list\nname B L\nA 30.5 114\n",
         .header = true,
         .rows = {{"A", {"30.5", "114", ""}}}},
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
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const GeodesyParsedRows parsed =
            ParseGeodesyRows(QString::fromUtf8(row.text), &blh, AngleFormat::Degrees);
        EXPECT_EQ(parsed.header, row.header);
        EXPECT_EQ(parsed.rows, row.rows);
    }
}

TEST(GeodesyChoices, ReferenceAndShiftTexts) {
    struct Case {
        const char *name;
        ReferenceChoice choice;
        const char *text;
    };
    ReferenceChoice blh;
    ReferenceChoice gk3;
    gk3.ellipsoid = EllipsoidChoice::Xian1980;
    gk3.form = geodesy::Form::Gk;
    ReferenceChoice gk6 = gk3;
    gk6.ellipsoid = EllipsoidChoice::Beijing1954;
    gk6.zoneChoice = ZoneChoice::Six;
    gk6.zone = 20;
    gk6.prefix = false;
    ReferenceChoice custom = gk3;
    custom.ellipsoid = EllipsoidChoice::Custom;
    custom.customA = " 6378245 ";
    custom.customRf = "298.3";
    custom.zoneChoice = ZoneChoice::CentralMeridian;
    custom.centralMeridian = "114.5";
    custom.k0 = "0.9996";
    custom.falseEasting = "0";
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
        EXPECT_NO_THROW(geodesy::ParseReference(text.toStdString()));
    }

    ShiftChoice seven;
    seven.kind = ShiftKind::Seven;
    seven.values = {"1", "2", "3", "0.1", "", "0.3", "-1"};
    seven.convention = geodesy::RotationConvention::PositionVector;
    EXPECT_EQ(ShiftChoiceText(seven).toStdString(), "7p:1,2,3,0.1,0,0.3,-1,pv");
    ShiftChoice three = seven;
    three.kind = ShiftKind::Three;
    EXPECT_EQ(ShiftChoiceText(three).toStdString(), "3p:1,2,3");
    ShiftChoice stored;
    stored.kind = ShiftKind::Stored;
    stored.storedName = QStringLiteral("武汉");
    EXPECT_EQ(ShiftChoiceText(stored), QStringLiteral("@武汉"));
    EXPECT_TRUE(ShiftChoiceText({}).isEmpty());
    EXPECT_TRUE(ShiftConventionCaption(geodesy::ParseShift(kSeven)).contains("cf"));
    EXPECT_TRUE(ShiftConventionCaption(geodesy::ParseShift("7p:0,0,0,0,0,0,0,pv,exact"))
                    .contains(QStringLiteral("严密")));
}

// The new user's case: ten CGCS2000 rows pasted from a spreadsheet, Xi'an
// 1980 3° zone 38 with seven parameters; the copied table is the library's
// file conversion of the same rows, line for line.
TEST(GeodesyController, PastedRowsConvertAsTheFileConversionDoes) {
    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    EXPECT_TRUE(
        controller.ApplySettings(Settings("cgcs2000:blh", "xa80:gk3:38", kSeven)).isEmpty());
    EXPECT_EQ(controller.PasteText(kTenPoints), 10);
    WaitForConversion(controller);

    QString expected = QString::fromStdString(
        LibraryConversion(kTenPoints, "cgcs2000:blh", "xa80:gk3:38", kSeven));
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    expected.replace(QStringLiteral("点名\tB\tL\tH"), QStringLiteral("点名\tx\ty\tH"));
    EXPECT_EQ(controller.ResultTableText(), expected);
    EXPECT_EQ(controller.ProblemCount(), 0U);
    EXPECT_EQ(controller.StatusText(), QStringLiteral("共 10 点，已转换 10 点"));
    EXPECT_TRUE(prompts.asked.empty());
}

TEST(GeodesyController, BadCellsAreMarkedAndTheRestConverts) {
    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    controller.ApplySettings(Settings("cgcs2000:blh", "cgcs2000:gk3:38"));
    controller.PasteText(QStringLiteral("A\t30.5\t114.2\t25\n"
                                        "B\t30.5\tabc\t25\n"
                                        "C\t95\t114\t25\n"
                                        "D\t30.5\t114.2\n"
                                        "E\t\t114.2\t1\n"
                                        "F\t30.5\t114.2\tx\n"
                                        "G\t30.5\t250\t0\n"));
    WaitForConversion(controller);
    const auto &results = controller.Model().Results();
    ASSERT_EQ(results.size(), 7U);
    struct Expect {
        int badColumn;
        const char *problem; // empty for a converted point
    };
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
            EXPECT_TRUE(results[i].problem.startsWith(QString::fromUtf8(expect[i].problem)))
                << results[i].problem.toStdString();
        }
        EXPECT_EQ(results[i].problem.isEmpty(), !results[i].values[0].isEmpty());
    }
    // A point without height keeps two coordinates on a plane target.
    EXPECT_TRUE(results[3].values[2].isEmpty());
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
    WaitForConversion(controller);
    EXPECT_TRUE(results[1].problem.isEmpty());
    EXPECT_FALSE(results[1].values[0].isEmpty());
    EXPECT_EQ(controller.ProblemCount(), 4U);

    // Saving is refused while a point has a problem, naming it.
    QTemporaryDir dir;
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
    EXPECT_TRUE(controller.Model().Results()[0].values[0].isEmpty());
    EXPECT_FALSE(controller.Busy());

    controller.ApplySettings(Settings("cgcs2000:blh", "xa80:xyz", "3p:1,2,3"));
    WaitForConversion(controller);
    EXPECT_EQ(controller.Model().TargetAxisNames(), QStringList({"X", "Y", "Z"}));
    EXPECT_FALSE(controller.Model().Results()[0].values[2].isEmpty());

    // Angles written as asked.
    GeodesySettings dms = Settings("cgcs2000:gk3:38", "cgcs2000:blh");
    dms.outputAngles = AngleFormat::Dms;
    controller.ClearPoints();
    controller.ApplySettings(dms);
    controller.PasteText(QStringLiteral("A 3376529.0141 38532263.5997 0\n"));
    WaitForConversion(controller);
    EXPECT_EQ(controller.Model().Results()[0].values[0], QStringLiteral("30°30′30.50000″"));
    ASSERT_TRUE(controller.FirstPointLongitude());
    EXPECT_NEAR(*controller.FirstPointLongitude(), 114.336111, 1e-5);
    EXPECT_TRUE(
        ZoneOfferText(*controller.FirstPointLongitude()).contains(QStringLiteral("第 38 带")));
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
        file.write("\xb5\xe3\x31 30.5 114.2 25.3\r\n"  // 点1
                   "\xb5\xe3\x32 30.6 114.05 40\r\n"); // 点2
    }
    prompts.fileAnswers.push_back(FilePick{input, 0});
    controller.OpenFile();
    WaitForConversion(controller);
    ASSERT_EQ(controller.Model().PointCount(), 2U);
    EXPECT_EQ(controller.Model().Points()[0].name, QStringLiteral("点1"));

    const QString output = dir.filePath(QStringLiteral("结果.csv"));
    prompts.fileAnswers.push_back(FilePick{output, 1});
    controller.SaveFile();
    QFile saved(output);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const std::string expected =
        LibraryConversion(QStringLiteral("点1,30.5,114.2,25.3\r\n点2,30.6,114.05,40\r\n"),
                          "cgcs2000:blh", "xa80:gk3:38", kSeven);
    EXPECT_EQ(saved.readAll().toStdString(), expected);

    // A file that cannot be read changes nothing.
    EXPECT_FALSE(controller.LoadFile(dir.filePath("missing.txt")));
    EXPECT_EQ(controller.Model().PointCount(), 2U);
    EXPECT_EQ(prompts.Errors().size(), 1);
}

TEST(GeodesyController, StoredShiftsAreOfferedByName) {
    ScriptedPrompts prompts;
    GeodesyController controller(prompts);
    QTemporaryDir dir;
    const QString path = dir.filePath("params.pcs");
    geodesy::SaveShift(path.toStdString(),
                       {"武汉", geodesy::ParseShift(kSeven), "cgcs2000:blh", "xa80:blh"});
    ASSERT_TRUE(controller.LoadParameterFile(path));
    ASSERT_EQ(controller.StoredShifts().size(), 1U);
    EXPECT_TRUE(
        controller.ApplySettings(Settings("cgcs2000:blh", "xa80:gk3:38", "@武汉")).isEmpty());
    ASSERT_TRUE(controller.CurrentShift());
    EXPECT_EQ(controller.CurrentShift()->dx, geodesy::ParseShift(kSeven).dx);
    EXPECT_FALSE(
        controller.ApplySettings(Settings("cgcs2000:blh", "xa80:gk3:38", "@other")).isEmpty());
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
        text += QStringLiteral("P%1\t30.%2\t114.%3\t%4\n")
                    .arg(i)
                    .arg(i % 997, 3, 10, QChar(u'0'))
                    .arg(i % 991, 3, 10, QChar(u'0'))
                    .arg(i % 50);
    }
    int progressOnOtherThread = 0;
    int progressCalls = 0;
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
    QTimer::singleShot(0, &controller, [&] { busyWhenTheEventRan = controller.Busy(); });
    WaitForConversion(controller);
    EXPECT_TRUE(busyWhenTheEventRan);
    EXPECT_GE(progressCalls, kRows / static_cast<int>(GeodesyController::kSliceRows));
    EXPECT_EQ(progressOnOtherThread, 0);
    EXPECT_EQ(controller.ProblemCount(), 0U);
    EXPECT_TRUE(controller.Model().Results().back().done);

    // A change while converting drops the old run; the new one finishes.
    controller.ApplySettings(Settings("cgcs2000:blh", "cgcs2000:gk3:38"));
    ASSERT_TRUE(controller.Busy());
    controller.ApplySettings(Settings("cgcs2000:blh", "cgcs2000:gk6:20"));
    WaitForConversion(controller);
    EXPECT_TRUE(controller.Model().Results().front().values[1].startsWith(QStringLiteral("20")));
    EXPECT_TRUE(controller.Model().Results().back().values[1].startsWith(QStringLiteral("20")));

    // Destroyed while converting: the worker stops, nothing arrives late.
    controller.ApplySettings(Settings("cgcs2000:blh", "cgcs2000:gk3:38"));
}

} // namespace
} // namespace ui
