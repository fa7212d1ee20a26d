// The datum-shift report's parameter table in a fixed-pitch font, where a
// Chinese character takes two columns: every value and every deviation ends
// in the column where its heading ends, whatever the widths of the numbers.
#include "geodesy/shift_report.h"

#include "core/text_columns.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using geodesy::ShiftSolution;

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The display columns at which the last two blank-separated fields of
// @p line end (a parameter's value and its deviation, or their headings).
std::pair<std::size_t, std::size_t> LastTwoFieldEnds(const std::string &line) {
    const std::size_t last = line.find_last_of(' ') + 1;
    const std::size_t previousEnd = line.find_last_not_of(' ', last - 1) + 1;
    return {core::DisplayColumns(std::string_view(line).substr(0, previousEnd)),
            core::DisplayColumns(line)};
}

ShiftSolution Solution(bool seven, std::optional<std::array<long double, 7>> deviations) {
    ShiftSolution solution;
    solution.shift.sevenParameters = seven;
    solution.shift.dx = -15.4153L;
    solution.shift.dy = 126.3721L;
    solution.shift.dz = 5.1832L;
    if (seven) {
        solution.shift.rx = 1.25L;
        solution.shift.ry = -12.832144L;
        solution.shift.rz = 0.5L;
        solution.shift.ppm = -3.2L;
    }
    solution.standardDeviations = deviations;
    solution.redundancy = deviations ? 5 : 0;
    if (deviations) {
        solution.sigma0 = 0.012L;
    }
    solution.residuals.push_back({"控制点1", 0.001L, -0.002L, 0.003L, 0.001L, 0.002L, 0.003L,
                                  0.0022L, 0.0037L, std::nullopt, false});
    return solution;
}

TEST(ShiftReport, ParameterHeadingsEndWhereTheirNumbersEnd) {
    struct Case {
        const char *name;
        ShiftSolution solution;
        std::size_t rows;
    };
    const Case cases[] = {
        {"seven parameters, deviations of different widths",
         Solution(true, std::array<long double, 7>{39.5543L, 0.0425L, 1234.5678L, 1.925474L,
                                                   0.000012L, 12.5L, 0.088033L}),
         7},
        {"three parameters", Solution(false, std::array<long double, 7>{0.0425L, 0.5L, 10.25L}), 3},
        {"no redundancy", Solution(true, std::nullopt), 7},
    };
    const geodesy::Reference from = geodesy::ParseReference("cgcs2000:xyz");
    const geodesy::Reference to = geodesy::ParseReference("xa80:gk3:38");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines =
            Lines(geodesy::FormatShiftReport(c.solution, from, to));
        std::size_t heading = 0;
        while (heading < lines.size() && lines[heading].rfind("参数 ", 0) != 0) {
            ++heading;
        }
        ASSERT_LT(heading + c.rows, lines.size());
        EXPECT_NE(lines[heading].find("值"), std::string::npos);
        EXPECT_NE(lines[heading].find("中误差"), std::string::npos);
        const auto headingEnds = LastTwoFieldEnds(lines[heading]);
        for (std::size_t row = heading + 1; row <= heading + c.rows; ++row) {
            EXPECT_EQ(LastTwoFieldEnds(lines[row]), headingEnds) << lines[row];
        }
        EXPECT_TRUE(lines[heading + c.rows + 1].empty()) << "only the parameters in the table";
    }
}

// Points named alike are all solved, but the report says so, naming each
// repeated name once; distinct names and unnamed points give no such line.
TEST(ShiftReport, RepeatedPointNamesAreNamed) {
    struct Case {
        const char *name;
        std::vector<std::string> points;
        const char *line; // the warning expected, nullptr for none
    };
    const Case cases[] = {
        {"one name twice", {"控制点1", "K2", "控制点1"}, "注意：点名重复：控制点1；"},
        {"two names", {"B", "A", "B", "A", "B", "C"}, "注意：点名重复：B、A；"},
        {"distinct", {"A", "B", "C"}, nullptr},
    };
    const geodesy::Reference from = geodesy::ParseReference("cgcs2000:blh");
    const geodesy::Reference to = geodesy::ParseReference("xa80:blh");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShiftSolution solution = Solution(false, std::nullopt);
        const geodesy::ShiftResidual model = solution.residuals.front();
        solution.residuals.clear();
        for (const std::string &name : c.points) {
            solution.residuals.push_back(model);
            solution.residuals.back().name = name;
        }
        const std::string text = geodesy::FormatShiftReport(solution, from, to);
        const std::size_t at = text.find("点名重复");
        if (c.line == nullptr) {
            EXPECT_EQ(at, std::string::npos) << text;
        } else {
            EXPECT_NE(text.find(std::string("\n") + c.line), std::string::npos) << text;
        }
    }
}

} // namespace
