/*
 * Lays out the result of a datum shift solution as a Chinese plain-text report. FormatShiftReport
 * joins four blocks: heading, parameter table, residual table and assessment, each built by its
 * own function and ending in a line break. The numbers are taken from the solution and only
 * formatted here. A solution without redundancy has no σ₀, and the text changes accordingly.
 */
#include "shift_report.h"

#include "core/data_snooping.h"
#include "core/number_text.h"
#include "core/repeated_names.h"
#include "core/text_columns.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace geodesy {

namespace {

// Columns as a fixed-pitch font shows them, Chinese characters two wide.
constexpr std::size_t kNameColumns = 9;
constexpr std::size_t kValueColumns = 16;
constexpr std::size_t kDeviationColumns = 13;
constexpr std::size_t kResidualColumns = 10;

// The title, both references and the model.
std::string Heading(const Shift &shift, const Reference &from, const Reference &to) {
    std::string text;
    text += shift.sevenParameters ? "七参数解算报告\n" : "三参数解算报告\n";
    text += "转换前：" + ReferenceCaption(from) + "（" + ReferenceText(from) + "）\n";
    text += "转换后：" + ReferenceCaption(to) + "（" + ReferenceText(to) + "）\n";
    if (shift.sevenParameters) {
        text += "模型：X₂ = T + (1 + m·10⁻⁶)·R·X₁，";
        text += shift.convention == RotationConvention::CoordinateFrame ? "坐标框架旋转 (cf)"
                                                                        : "位置矢量旋转 (pv)";
        text += shift.exact ? "，严密旋转矩阵\n" : "，小角度旋转矩阵\n";
    } else {
        text += "模型：X₂ = T + X₁\n";
    }
    // This line carries the rotations with nine decimals where the table below shows six, in the
    // form that ParseShift reads back.
    text += "参数：" + ShiftText(shift) + "\n";
    return text;
}

// The parameters with their standard deviations ("—" without redundancy),
// each right-aligned under its heading.
std::string ParameterTable(const ShiftSolution &solution) {
    const Shift &shift = solution.shift;
    const auto &sd = solution.standardDeviations;
    struct Row {
        const char *name;
        core::Real value;
        int decimals;
    };
    // The order must match the indices of the standard deviations, and the translations must stay
    // first: a three-parameter set prints just rows 0 to 2.
    const Row rows[7] = {{"ΔX (m)", shift.dx, 4},  {"ΔY (m)", shift.dy, 4}, {"ΔZ (m)", shift.dz, 4},
                         {"εx (″)", shift.rx, 6},  {"εy (″)", shift.ry, 6}, {"εz (″)", shift.rz, 6},
                         {"m (ppm)", shift.ppm, 6}};
    // Four decimals serve as the mark of a translation and select core::FormatCoordinate, which is
    // not given the count; changing a 4 in the rows would switch the formatter as well.
    const auto number = [](core::Real value, int decimals) {
        return decimals == 4 ? core::FormatCoordinate(value) : FixedText(value, decimals);
    };
    std::string text = core::PadRightColumns("参数", kNameColumns) +
                       core::PadLeftColumns("值", kValueColumns) +
                       core::PadLeftColumns("中误差", kDeviationColumns) + "\n";
    for (std::size_t k = 0; k < (shift.sevenParameters ? 7U : 3U); ++k) {
        text += core::PadRightColumns(rows[k].name, kNameColumns) +
                core::PadLeftColumns(number(rows[k].value, rows[k].decimals), kValueColumns) +
                core::PadLeftColumns(sd ? "±" + number((*sd)[k], rows[k].decimals) : "—",
                                     kDeviationColumns) +
                "\n";
    }
    return text;
}

// A cell right-aligned in its column, and at least one blank from the cell
// before it however wide it is.
std::string Cell(const std::string &text) {
    // A text of 9 columns gets one blank from the padding. One of 10 or more fills the column, so
    // a blank is put before it: the row shifts, but two numbers never run together.
    const std::string padded = core::PadLeftColumns(text, kResidualColumns);
    return padded.front() == ' ' ? padded : " " + padded;
}

// The residuals by point name, "超限" after a suspect point.
std::string ResidualTable(const std::vector<ShiftResidual> &residuals) {
    std::string text = "残差（拟合值 − 已知值，单位 m；N E U 为目标点处的北、东、天向分量）：\n";
    // Starts at the width of the heading and grows to the widest name, so that the number columns
    // line up below their headings even for long names.
    std::size_t nameWidth = core::DisplayColumns("点名");
    for (const ShiftResidual &r : residuals) {
        nameWidth = std::max(nameWidth, core::DisplayColumns(r.name));
    }
    text += core::PadRightColumns("点名", nameWidth);
    // The first seven headings follow the order of the values in the loop below, and the eighth
    // belongs to the test ratio added after it; the two lists must change together.
    for (const char *heading : {"vX", "vY", "vZ", "vN", "vE", "vU", "水平", "检验比"}) {
        text += core::PadLeftColumns(heading, kResidualColumns);
    }
    text += "\n";
    for (const ShiftResidual &r : residuals) {
        std::string line = core::PadRightColumns(r.name, nameWidth);
        for (core::Real v : {r.vX, r.vY, r.vZ, r.vN, r.vE, r.vU, r.horizontal}) {
            line += Cell(core::FormatCoordinate(v));
        }
        line += Cell(core::SnoopedRatioText(r.test));
        // The mark comes after the last column, so it does not disturb the alignment.
        if (r.suspect) {
            line += "  超限";
        }
        text += line + "\n";
    }
    return text;
}

// Passes views of the names rather than copies; they stay valid because the residuals outlive the
// call.
std::vector<std::string> RepeatedNames(const std::vector<ShiftResidual> &residuals) {
    std::vector<std::string_view> names;
    for (const ShiftResidual &r : residuals) {
        names.emplace_back(r.name);
    }
    return core::RepeatedNames(names);
}

// σ₀ (or that there is no redundancy), the advice on suspect points, the
// names given twice and the warning on a small spread.
std::string Assessment(const ShiftSolution &solution) {
    std::string text;
    const std::size_t n = solution.residuals.size();
    // The rule of the outlier test and the advice on marked points appear only with redundancy;
    // otherwise the text says that the points just determine the parameters.
    if (solution.sigma0) {
        text += "单位权中误差：σ₀ = ±" + core::FormatCoordinate(*solution.sigma0) + " m（" +
                std::to_string(n) + " 个公共点，多余观测数 " + std::to_string(solution.redundancy) +
                "）\n";
        const bool anySuspect = std::any_of(solution.residuals.begin(), solution.residuals.end(),
                                            [](const ShiftResidual &r) { return r.suspect; });
        core::SnoopedPart part;
        // The tests of all points go into one part, so the rule text is made for the whole set at
        // once.
        for (const ShiftResidual &r : solution.residuals) {
            part.tests.push_back(r.test);
        }
        text += core::SnoopingRuleText({part});
        if (anySuspect) {
            text += "标有“超限”的点可能含粗差：可删除后重新计算。\n";
        }
    } else {
        text += "单位权中误差：无多余观测（" + std::to_string(n) +
                " 个公共点，参数由公共点唯一确定）\n";
    }
    text += core::RepeatedNamesNote(RepeatedNames(solution.residuals), "残差表");
    if (solution.smallArea) {
        // The extent is turned from metres into kilometres: 850 prints as 0.850 km.
        text += "注意：公共点分布范围仅 " + FixedText(solution.extent / 1000, 3) +
                " km（最大点间距），平移与旋转、尺度参数强相关";
        // The largest correlation is quoted only when there is a σ₀; the rest of the warning
        // stands without it.
        if (solution.sigma0) {
            text += "（最大相关系数 " + FixedText(solution.maxCorrelation, 6) + "）";
        }
        text += "，七参数难以分离；小范围内建议在平面上用四参数转换。\n";
    }
    return text;
}

} // namespace

std::string FormatShiftReport(const ShiftSolution &solution, const Reference &from,
                              const Reference &to) {
    // The blank lines set off the heading and the parameter table, while the assessment follows
    // the residuals directly.
    return Heading(solution.shift, from, to) + "\n" + ParameterTable(solution) + "\n" +
           ResidualTable(solution.residuals) + Assessment(solution);
}

} // namespace geodesy
