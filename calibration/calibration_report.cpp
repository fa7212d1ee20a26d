/*
 * Turns a solved parameter set and its common points into figures for judging the fit, then prints
 * them as Chinese UTF-8 text. The building step derives scale and rotation from c and d, sends the
 * points forward and back through the set for residuals and closure, and from three points on adds
 * the unit-weight error and an outlier test per point. The formatting step takes its numbers from
 * the finished report and repeats none of the fit. Both steps depend on the stored orientation,
 * which says which side of the point list was the source of the solve.
 */
#include "calibration_report.h"

#include "parameter_file.h"

#include "core/four_parameter_transform.h"
#include "core/least_squares.h"
#include "core/number_text.h"
#include "core/repeated_names.h"
#include "core/text_columns.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

namespace calibration {

namespace {

using core::Real;

using core::kSecondsPerRadian;

// A closure of the forward and inverse conversion above this is worth a warning.
constexpr Real kClosureWarning = 1e-5L; // 0.01 mm

// Fixed decimals for figures that are no coordinates (scale, ppm, seconds),
// with the point whatever the locale, and never "-0.000".
std::string Fixed(Real value, int decimals) {
    char text[128];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    std::string result(text, end);
    // A small negative value can round to zeros and keep its sign: −0.00001 with 4 decimals comes
    // out as "-0.0000" and leaves here as "0.0000". One digit other than 0 keeps the minus.
    if (result[0] == '-' && result.find_first_not_of("-0.") == std::string::npos) {
        result.erase(0, 1);
    }
    return result;
}

std::string PadLeft(const std::string &text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A cell of the residual table: right-aligned in @p width, and at least one
// blank from the cell before it however wide it is.
std::string Cell(const std::string &text, std::size_t width) {
    return text.size() >= width ? " " + text : PadLeft(text, width);
}

} // namespace

// The first pass collects residuals, their sum of squares and the closure. The outlier tests need
// a second pass, because each one takes its own point's share out of the finished sum.
CalibrationReport BuildCalibrationReport(core::CoordinateSystem source,
                                         core::CoordinateSystem target,
                                         const CommonPointList &points,
                                         const core::ParameterSet &set) {
    CalibrationReport report;
    report.source = source;
    report.target = target;
    report.set = set;
    // For a pair without a calibration target the report keeps its default slot and orientation,
    // so the points are then used as entered.
    if (const std::optional<CalibrationTarget> calibration = CalibrationFor(source, target)) {
        report.slot = calibration->slot;
        report.orientation = calibration->orientation;
    }
    report.scale = std::sqrt(set.c * set.c + set.d * set.d);
    report.scalePpm = (report.scale - 1) * 1e6L;
    report.rotationSeconds = std::atan2(set.d, set.c) * kSecondsPerRadian;

    // When the points are swapped, the list's target columns are the source of the solve. (u, v)
    // is the solve's source and (U, V) its target, so the residuals then lie in the system before
    // conversion. The centroid and distances below must make the same choice, or the leverages
    // would belong to another solve.
    const bool asEntered = report.orientation == PointOrientation::AsEntered;
    const core::PreparedTransform forward(set, core::TransformDirection::Forward);
    const core::PreparedTransform inverse(set, core::TransformDirection::Inverse);
    Real sumOfSquares = 0;
    for (int i = 0; i < points.PointCount(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        const Real u = asEntered ? points.SourceX[k] : points.TargetX[k];
        const Real v = asEntered ? points.SourceY[k] : points.TargetY[k];
        const Real U = asEntered ? points.TargetX[k] : points.SourceX[k];
        const Real V = asEntered ? points.TargetY[k] : points.SourceY[k];
        const core::Point fitted = forward.Apply(u, v);
        PointResidual residual;
        residual.number = i + 1;
        residual.label = points.Label(i + 1);
        residual.vX = fitted.first - U;
        residual.vY = fitted.second - V;
        residual.vP = std::hypot(residual.vX, residual.vY);
        sumOfSquares += residual.vX * residual.vX + residual.vY * residual.vY;
        report.residuals.push_back(residual);

        // The inverse starts from the fitted point, not the given one, so the closure measures the
        // numerical loss of the set and its inverse and not the misfit of the points.
        const core::Point back = inverse.Apply(fitted.first, fitted.second);
        report.closure = std::max(report.closure, std::hypot(back.first - u, back.second - v));
    }
    std::vector<std::string_view> names;
    for (int i = 1; i <= points.PointCount(); ++i) {
        // The views point into the names held by the list, which outlives this call. Name counts
        // from 1, unlike the coordinate arrays.
        names.emplace_back(points.Name(i));
    }
    report.repeatedNames = core::RepeatedNames(names);
    const int n = points.PointCount();
    if (n >= 3) {
        // Three points give 2·3 − 4 = 2 redundant observations. Two points would give a divisor of
        // 0, so sigma0 stays empty for them.
        report.sigma0 = std::sqrt(sumOfSquares / static_cast<Real>(2 * n - 4));
        // The leverage of a point in the similarity is 1/n + |Δ|²/W in both
        // coordinates, Δ its source about the centroid, W = Σ|Δ|²: without
        // it the sum of squares loses v²/(1 − h) and the redundancy 2.
        Real meanU = 0, meanV = 0;
        for (int i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            meanU += asEntered ? points.SourceX[k] : points.TargetX[k];
            meanV += asEntered ? points.SourceY[k] : points.TargetY[k];
        }
        meanU /= n;
        meanV /= n;
        std::vector<Real> distance2(static_cast<std::size_t>(n));
        Real w = 0;
        for (int i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const Real du = (asEntered ? points.SourceX[k] : points.TargetX[k]) - meanU;
            const Real dv = (asEntered ? points.SourceY[k] : points.TargetY[k]) - meanV;
            distance2[k] = du * du + dv * dv;
            w += distance2[k];
        }
        // The redundancy of the solve without the tested point: 2n − 4 less its two coordinates.
        // Three points leave 0 and get no test; four leave 2.
        const int freedom = 2 * n - 6;
        for (std::size_t k = 0; k < report.residuals.size(); ++k) {
            PointResidual &residual = report.residuals[k];
            // For four points at the corners of a square each distance² is W/4, so the leverage is
            // 1/4 + 1/4 = 1/2. If the sources coincide, w is 0 and the second term is dropped
            // instead of dividing by zero.
            const Real leverage = 1 / static_cast<Real>(n) + (w > 0 ? distance2[k] / w : 0);
            // A leverage of 1 means the fit cannot do without the point. With three points in one
            // place and a fourth apart, the fourth has 1/4 + 3/4 = 1, and the division below would
            // fail. Such a point keeps an empty test and is not suspect.
            if (freedom < 1 || !(1 - leverage > 1e-9L)) {
                continue;
            }
            // The amount by which the sum of squares falls when this point is left out. With
            // leverage 1/2 it is twice vP².
            const Real squares = residual.vP * residual.vP / (1 - leverage);
            // Rounding can push the difference slightly below zero when this point carries nearly
            // the whole misfit; the clamp keeps the square root below real.
            const Real without = std::max<Real>(sumOfSquares - squares, 0);
            // The point is judged against the scatter of the others, so a gross error does not
            // inflate the yardstick it is measured by.
            residual.test =
                core::SnoopResidual(std::sqrt(squares), std::sqrt(without / freedom), freedom, 2);
            residual.suspect = residual.test && residual.test->marked;
        }
    }
    return report;
}

std::string FormatDegreesMinutesSeconds(Real seconds) {
    // Round once to 0.0001″, then split, so that 59.99996″ carries into the minute.
    const Real total = std::round(std::fabs(seconds) * 10000.0L);
    const auto tenThousandths = static_cast<long long>(total);
    const long long wholeSeconds = tenThousandths / 10000;
    const long long fraction = tenThousandths % 10000;
    const long long degrees = wholeSeconds / 3600;
    const long long minutes = wholeSeconds / 60 % 60;
    const long long secs = wholeSeconds % 60;
    char text[96];
    // The sign is written apart from the degrees because a whole number 0 cannot carry it:
    // −1008.6521 gives "-0°16′48.6521″". An angle that rounds to zero gets no minus.
    std::snprintf(text, sizeof text, "%s%lld°%02lld′%02lld.%04lld″",
                  (seconds < 0 && tenThousandths != 0) ? "-" : "", degrees, minutes, secs,
                  fraction);
    return text;
}

std::string FormatCalibrationReport(const CalibrationReport &report) {
    const bool asEntered = report.orientation == PointOrientation::AsEntered;
    const auto [first, second] = core::SlotSystems(report.slot);
    std::string text;
    text += "参数校验报告\n";
    text += "转换参数组：" + std::string(core::SlotName(report.slot)) + "（" +
            std::string(core::Caption(first)) + " → " + std::string(core::Caption(second)) + "）\n";
    text += "坐标系：" + std::string(core::Caption(report.source)) + " → " +
            std::string(core::Caption(report.target));
    text += asEntered ? "，公共点按输入使用\n" : "，公共点交换使用（转换后坐标作为解算的源坐标）\n";
    text += "a=" + FormatParameter(report.set.a) + "\n";
    text += "b=" + FormatParameter(report.set.b) + "\n";
    text += "c=" + FormatParameter(report.set.c) + "\n";
    text += "d=" + FormatParameter(report.set.d) + "\n";
    text += "\n";
    text += "公式：X = a + c·x + d·y，Y = b + c·y − d·x（x、X 为北坐标，y、Y 为东坐标），\n"
            "c = K·cosθ，d = K·sinθ；θ 为正时点位在北向上的图面上逆时针旋转。\n";
    text += "平移：a = " + core::FormatCoordinate(report.set.a) +
            " m，b = " + core::FormatCoordinate(report.set.b) + " m\n";
    text += "尺度：K = " + Fixed(report.scale, 12) +
            "，(K − 1)·10⁶ = " + Fixed(report.scalePpm, 4) + " ppm\n";
    text += "旋转：θ = " + Fixed(report.rotationSeconds, 4) +
            "″ = " + FormatDegreesMinutesSeconds(report.rotationSeconds) + "\n";
    text += "\n";
    text += "残差（拟合值 − 已知值，单位 m，";
    text += asEntered ? "转换后坐标系）：\n" : "解算的目标坐标系，即转换前坐标系）：\n";
    text += "点号        vX          vY          vP      检验比\n";
    for (const PointResidual &r : report.residuals) {
        // The label gets at least 4 places and is not cut when longer; Cell still puts a blank
        // before the next figure, so neighbouring values cannot run together.
        std::string line = PadLeft(r.label.empty() ? std::to_string(r.number) : r.label, 4) +
                           Cell(core::FormatCoordinate(r.vX), 12) +
                           Cell(core::FormatCoordinate(r.vY), 12) +
                           Cell(core::FormatCoordinate(r.vP), 12);
        line += " " + core::PadLeftColumns(core::SnoopedRatioText(r.test), 11);
        if (r.suspect) {
            line += "  超限";
        }
        text += line + "\n";
    }
    text += core::RepeatedNamesNote(report.repeatedNames, "上表");
    const int n = static_cast<int>(report.residuals.size());
    if (report.sigma0) {
        text += "单位权中误差：σ₀ = ±" + core::FormatCoordinate(*report.sigma0) + " m（" +
                std::to_string(n) + " 个公共点，多余观测数 " + std::to_string(2 * n - 4) + "）\n";
        bool anySuspect = false;
        for (const PointResidual &r : report.residuals) {
            anySuspect = anySuspect || r.suspect;
        }
        // Points without a test are handed over as well, as empty entries, so the part has one
        // entry per residual.
        core::SnoopedPart part;
        for (const PointResidual &r : report.residuals) {
            part.tests.push_back(r.test);
        }
        text += core::SnoopingRuleText({part});
        if (anySuspect) {
            text += "标有“超限”的点可能含粗差：可删除后重新计算。\n";
        }
    } else {
        text += "单位权中误差：无多余观测（仅 2 个公共点，参数由两点唯一确定）\n";
    }
    // The closure is held in metres and shown in millimetres, while the warning limit below is
    // compared in metres.
    text += "闭合检查：公共点正算再反算，与原坐标的最大差值为 " + Fixed(report.closure * 1000, 6) +
            " mm";
    text += report.closure < kClosureWarning ? "（远小于 0.1 mm）\n"
                                             : "（注意：闭合差偏大，参数可能病态）\n";
    return text;
}

} // namespace calibration
