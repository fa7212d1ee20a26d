// Solving a datum shift in the geodetic window, without widgets: common
// points pasted from a spreadsheet, solve, delete a point and solve again,
// save into a parameter file that keeps its other lines.
#include "ui/geodesy_solve.h"

#include "core/atomic_file.h"
#include "core/data_snooping.h"
#include "core/error.h"
#include "geodesy/chain.h"
#include "geodesy/geodetic_lines.h"
#include "geodesy/shift_file.h"
#include "geodesy/shift_report.h"
#include "tests/ui/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace ui {
namespace {

using geodesy::AngleFormat;
using test_support::ScriptedPrompts;

constexpr char kSeven[] = "7p:-15.415,157.025,94.74,0.312,-0.1,0.25,-1.2,cf";
constexpr char kFrom[] = "cgcs2000:blh";
constexpr char kTo[] = "xa80:gk3:38";

// Common points made exactly with kSeven: name, B L H, x y H, tab-separated;
// five, or seven with @p more.
QString CommonPointsText(bool header, bool more = false) {
    const geodesy::Chain chain(geodesy::ParseReference(kFrom), geodesy::ParseReference(kTo),
                               geodesy::ParseShift(kSeven));
    std::string text = header ? "点名\tB\tL\tH\tx\ty\th\n" : "";
    const std::vector<std::array<double, 3>> points = [more] {
        std::vector<std::array<double, 3>> list = {{30.2, 113.6, 20},
                                                   {30.9, 113.8, 60},
                                                   {30.4, 114.9, 35},
                                                   {30.8, 114.6, 120},
                                                   {30.55, 114.2, 80}};
        if (more) {
            list.push_back({30.3, 114.3, 45});
            list.push_back({30.65, 113.95, 70});
        }
        return list;
    }();
    int number = 1;
    for (const auto &point : points) {
        const geodesy::Coordinates result = chain.Convert({point[0], point[1], point[2]});
        text += "K" + std::to_string(number++);
        for (int i = 0; i < 3; ++i) {
            text += '\t';
            geodesy::AppendCoordinateField(text, point[i], chain.From(), i, AngleFormat::Degrees);
        }
        for (int i = 0; i < 3; ++i) {
            text += '\t';
            // Full precision, so the solve gives the set back closely.
            text += geodesy::ShortestText(result[static_cast<std::size_t>(i)]);
        }
        text += '\n';
    }
    return QString::fromStdString(text);
}

TEST(GeodesySolve, PasteSolveDeleteSolveAgainAndSave) {
    ScriptedPrompts prompts;
    GeodesySolveModel model(prompts);
    EXPECT_EQ(model.PasteText(CommonPointsText(true), kFrom, AngleFormat::Degrees), 5);
    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.Points()[0].name, QStringLiteral("K1"));

    ASSERT_TRUE(model.Solve(kFrom, kTo, {}, AngleFormat::Degrees));
    const geodesy::Shift given = geodesy::ParseShift(kSeven);
    const auto check = [&](const geodesy::Shift &solved) {
        EXPECT_NEAR(static_cast<double>(solved.dx), static_cast<double>(given.dx), 1e-3);
        EXPECT_NEAR(static_cast<double>(solved.rz), static_cast<double>(given.rz), 1e-4);
        EXPECT_NEAR(static_cast<double>(solved.ppm), static_cast<double>(given.ppm), 1e-4);
    };
    check(model.Solution()->shift);
    // The report is the command line's.
    geodesy::ShiftSolution solution = *model.Solution();
    EXPECT_EQ(model.Report().toStdString(),
              geodesy::FormatShiftReport(solution, geodesy::ParseReference(kFrom),
                                         geodesy::ParseReference(kTo)));
    EXPECT_FALSE(model.data(model.index(0, 7), Qt::DisplayRole).toString().isEmpty());

    // A point deleted drops the solution; solving again uses the other four.
    model.RemovePoints({2});
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_FALSE(model.Solution());
    ASSERT_TRUE(model.Solve(kFrom, kTo, {}, AngleFormat::Degrees));
    check(model.Solution()->shift);
    EXPECT_EQ(model.Solution()->residuals.size(), 4U);

    // Saved into a parameter file whose other lines stay.
    QTemporaryDir dir;
    const std::string path = dir.filePath("params.pcs").toStdString();
    const std::string before = "[54-80]\r\na=1\r\nb=2\r\nc=1\r\nd=0\r\n; a note\r\n";
    {
        core::AtomicFile file(path);
        file.Write(before);
        file.Commit();
    }
    ASSERT_TRUE(model.SaveSolution(QString::fromStdString(path), QStringLiteral("武汉")));
    const std::string after = core::ReadWholeFile(path);
    EXPECT_EQ(after.substr(0, before.size()), before);
    const auto stored = geodesy::FindShift(after, "武汉");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->from, kFrom);
    EXPECT_EQ(stored->to, kTo);
    check(stored->shift);
    EXPECT_TRUE(prompts.asked.empty());
}

// A pasted text gives the points the command line reads from a file of the
// same text: lone CR line ends, and a header only on the first line that is
// neither blank nor a comment.
TEST(GeodesySolve, PastedTextsReadAsTheCommandLineReadsThem) {
    const geodesy::Reference from = geodesy::ParseReference(kFrom);
    const geodesy::Reference to = geodesy::ParseReference(kTo);
    const auto commandLine = [&](const QString &text) {
        return geodesy::ReadCommonPoints(text.toStdString(), from, to, AngleFormat::Degrees);
    };

    QString crText = CommonPointsText(true);
    crText.replace(u'\n', u'\r');
    ScriptedPrompts prompts;
    GeodesySolveModel model(prompts);
    const std::vector<geodesy::CommonPoint> read = commandLine(crText);
    ASSERT_EQ(model.PasteText(crText, kFrom, AngleFormat::Degrees), static_cast<int>(read.size()));
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(model.Points()[i].name.toStdString(), read[i].name);
    }
    // The same points give the same set, to the last bit.
    ASSERT_TRUE(model.Solve(kFrom, kTo, {}, AngleFormat::Degrees));
    const geodesy::ShiftSolution solved = geodesy::SolveShift(read, {}, to.ellipsoid);
    EXPECT_EQ(model.Solution()->shift.dx, solved.shift.dx);
    EXPECT_EQ(model.Solution()->shift.rz, solved.shift.rz);
    EXPECT_EQ(model.Solution()->shift.ppm, solved.shift.ppm);

    // A comment first, then a header: a header for both.
    const QString commented = QStringLiteral("# 公共点\n") + CommonPointsText(true);
    model.Clear();
    EXPECT_EQ(model.PasteText(commented, kFrom, AngleFormat::Degrees),
              static_cast<int>(commandLine(commented).size()));
    EXPECT_EQ(model.Points()[0].name.toStdString(), commandLine(commented)[0].name);

    // A first line with fewer cells than a point is a header for both.
    const QString shortHeader = QStringLiteral("点名 B L H\n") + CommonPointsText(false);
    model.Clear();
    EXPECT_EQ(model.PasteText(shortHeader, kFrom, AngleFormat::Degrees), 5);
    EXPECT_EQ(commandLine(shortHeader).size(), 5U);
}

// A point with a planted blunder: the check column says "超限" where the
// report does, with each residual's length in σ₀; a point unticked
// "参与解算" is left out of the solve (no residual, not in the report) and
// the blunder is gone.
TEST(GeodesySolve, CheckColumnAndPointsLeftOut) {
    ScriptedPrompts prompts;
    GeodesySolveModel model(prompts);
    QStringList lines = CommonPointsText(false, true).split(u'\n', Qt::SkipEmptyParts);
    // K2's x 0.3 m off.
    QStringList k2 = lines[1].split(u'\t');
    k2[4] = QString::number(k2[4].toDouble() + 0.3, 'f', 4);
    lines[1] = k2.join(u'\t');
    ASSERT_EQ(model.PasteText(lines.join(u'\n'), kFrom, AngleFormat::Degrees), 7);
    ASSERT_TRUE(model.Solve(kFrom, kTo, {}, AngleFormat::Degrees));
    const geodesy::ShiftSolution &solution = *model.Solution();
    ASSERT_TRUE(solution.sigma0);
    int flagged = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        SCOPED_TRACE(row);
        const geodesy::ShiftResidual &residual = solution.residuals[static_cast<std::size_t>(row)];
        const QString ratio = QString::fromStdString(core::SnoopedRatioText(residual.test));
        const QString check =
            model.data(model.index(row, GeodesySolveModel::kCheckColumn), Qt::DisplayRole)
                .toString();
        EXPECT_EQ(check, residual.suspect ? QStringLiteral("超限（%1）").arg(ratio) : ratio);
        flagged += residual.suspect ? 1 : 0;
    }
    EXPECT_EQ(flagged, 1);
    EXPECT_TRUE(solution.residuals[1].suspect);
    EXPECT_TRUE(model.Report().contains(QStringLiteral("超限")));

    const QModelIndex used = model.index(1, GeodesySolveModel::kUsedColumn);
    EXPECT_EQ(model.data(used, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(model.flags(used).testFlag(Qt::ItemIsUserCheckable));
    ASSERT_TRUE(model.setData(used, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(model.Solution());
    ASSERT_TRUE(model.Solve(kFrom, kTo, {}, AngleFormat::Degrees));
    EXPECT_EQ(model.Solution()->residuals.size(), 6U);
    EXPECT_TRUE(model.data(model.index(1, 7), Qt::DisplayRole).toString().isEmpty());
    EXPECT_EQ(model.data(model.index(2, 0), Qt::DisplayRole).toString(), QStringLiteral("K3"));
    EXPECT_FALSE(model.data(model.index(2, 7), Qt::DisplayRole).toString().isEmpty());
    EXPECT_FALSE(model.Report().contains(QStringLiteral("\nK2 ")));
    EXPECT_FALSE(model.Report().contains(QStringLiteral("超限")));
    EXPECT_NEAR(static_cast<double>(model.Solution()->shift.dx),
                static_cast<double>(geodesy::ParseShift(kSeven).dx), 1e-3);
    EXPECT_TRUE(prompts.asked.empty());
}

// Names that more than one point has are told on pasting and marked in the
// table; the report is saved as text a Chinese Windows reads.
TEST(GeodesySolve, RepeatedNamesAreToldAndTheReportIsSaved) {
    ScriptedPrompts prompts;
    GeodesySolveModel model(prompts);
    QString text = CommonPointsText(false);
    text.replace(QStringLiteral("K4\t"), QStringLiteral("K1\t"));
    ASSERT_EQ(model.PasteText(text, kFrom, AngleFormat::Degrees), 5);
    EXPECT_EQ(model.RepeatedNames(), QStringList({QStringLiteral("K1")}));
    EXPECT_EQ(prompts.Messages(),
              QStringList({QStringLiteral(
                  "点名重复：K1\n同名的点都参与解算，请核对是否重复输入或点名有误。")}));
    EXPECT_EQ(model.data(model.index(3, 0), Qt::ToolTipRole).toString(),
              QStringLiteral("点名重复"));
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::ToolTipRole).isValid());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("报告.txt"));
    EXPECT_FALSE(model.SaveReport(path)); // nothing solved yet
    ASSERT_TRUE(model.Solve(kFrom, kTo, {}, AngleFormat::Degrees));
    ASSERT_TRUE(model.SaveReport(path));
    QString expected = model.Report();
    expected.replace(u'\n', QStringLiteral("\r\n"));
    EXPECT_EQ(core::ReadWholeFile(path.toStdString()), "\xEF\xBB\xBF" + expected.toStdString());
    EXPECT_TRUE(model.Report().contains(QStringLiteral("点名重复：K1")));
}

TEST(GeodesySolve, FailuresAreReported) {
    struct Case {
        const char *name;
        const char *text;
        const char *message; // the start of the error box
    };
    const Case cases[] = {
        {"too few points", "A\t30\t114\t0\t3300000\t38500000\t0\n",
         "无法解算：七参数至少需要 3 个公共点，现有 1 个"},
        {"a cell that cannot be read", "A\t30\tx\t0\t3300000\t38500000\t0\n",
         "无法解算：第 1 点转换前 L「x」无法读取"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedPrompts prompts;
        GeodesySolveModel model(prompts);
        model.PasteText(QString::fromUtf8(row.text), kFrom, AngleFormat::Degrees);
        EXPECT_FALSE(model.Solve(kFrom, kTo, {}, AngleFormat::Degrees));
        ASSERT_EQ(prompts.Errors().size(), 1);
        EXPECT_TRUE(prompts.Errors()[0].startsWith(QString::fromUtf8(row.message)))
            << prompts.Errors()[0].toStdString();
    }
    ScriptedPrompts prompts;
    GeodesySolveModel model(prompts);
    EXPECT_FALSE(model.SaveSolution(QStringLiteral("unused.pcs"), QStringLiteral("A")));
    EXPECT_EQ(prompts.Messages(), QStringList({QStringLiteral("请先解算参数")}));
}

} // namespace
} // namespace ui
