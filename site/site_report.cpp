/*
 * Formats a finished site solution as a Chinese report and, separately, as short English warning
 * lines; nothing is solved here. The report joins a heading, the parameter tables, the residual
 * table and a closing assessment, each built by a helper that only reads the solution. Optional
 * values and flags set by the solve decide what appears: a missing deviation or check shows as a
 * dash, and most notes hang on a flag. Some flags promise a value: with swapWarning set, both
 * plane sigmas must be present, as they are dereferenced unchecked.
 */
#include "site_report.h"

#include "calibration/calibration_report.h"
#include "calibration/parameter_file.h"

#include "geodesy/reference.h"
#include "geodesy/shift.h"

#include "core/data_snooping.h"
#include "core/least_squares.h"
#include "core/number_text.h"
#include "core/repeated_names.h"
#include "core/text_columns.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

namespace site {

namespace {

using core::Real;

// Columns as a fixed-pitch font shows them, Chinese characters two wide.
constexpr std::size_t kNameColumns = 20;
constexpr std::size_t kValueColumns = 20;
constexpr std::size_t kDeviationColumns = 16;
// A minimum width: ResidualCell lets a wider cell run over and still keeps it apart from its
// neighbour.
constexpr std::size_t kResidualColumns = 10;
constexpr std::size_t kRatioColumns = 12;

std::string Metres(Real value) {
    return core::FormatCoordinate(value);
}

// Adds sign and unit for running text. Table rows use Metres instead, since TableRow puts the sign
// in itself and the unit stands in the row name.
std::string Sigma(Real value) {
    return "±" + Metres(value) + " m";
}

std::string ModelCaption(HeightModel model) {
    switch (model) {
    case HeightModel::None:
        return "不拟合（H = h′）";
    case HeightModel::Fixed:
        return "固定差 ζ = a₀";
    case HeightModel::Plane:
        return "平面 ζ = a₀ + a₁u + a₂v";
    case HeightModel::Quadratic:
        return "二次曲面 ζ = a₀ + a₁u + a₂v + a₃u² + a₄uv + a₅v²";
    }
    // Reached only for a value outside the cases above. Without a default label the compiler can
    // point out a model added without a caption.
    return {};
}

// "直径 8123.4567 m，面积 12.3456 km²" of @p area, or what it is when it
// encloses nothing.
std::string AreaSizeText(const SiteArea &area) {
    const std::string diameter = "直径 " + Metres(AreaDiameter(area)) + " m";
    // Fewer than three vertices enclose nothing, so only the length is given. Both forms continue
    // the word 凸包, which AreaLines puts directly before them.
    if (area.vertices.size() < 3) {
        return "为一条线段，" + diameter;
    }
    // AreaSize is in square metres, and 10⁶ of them make a square kilometre: 12 345 600 m² shows
    // as 12.3456 km².
    return "（" + std::to_string(area.vertices.size()) + " 个顶点），" + diameter + "，面积 " +
           geodesy::FixedText(AreaSize(area) / 1e6L, 4) + " km²";
}

std::string MarginText(const SiteArea &area) {
    // The share is a fraction shown in per cent, so 0.05 would read 5 %.
    return Metres(AreaMargin(area)) + " m（直径的 " +
           geodesy::FixedText(kAreaMarginShare * 100, 0) + " %，至少 " +
           geodesy::FixedText(kAreaMarginMetres, 0) + " m）";
}

std::string AreaLines(const SiteSolution &solution) {
    const Site &site = solution.site;
    // A site can lack an area, for instance one stored before areas were kept; the heading then
    // leaves these lines out.
    if (site.area.vertices.empty()) {
        return {};
    }
    std::string text = "校正范围：参与解算的 " + std::to_string(solution.usedCount) +
                       " 个公共点在投影面 x′ y′ 上的凸包" + AreaSizeText(site.area) +
                       "；换算的点超出其外 " + MarginText(site.area) + "以上时，注明“超出校正范围”";
    // Only these two models vary with position. A fixed difference is the same everywhere, so
    // nothing is extrapolated outside the area.
    const bool heightSurface =
        site.height == HeightModel::Plane || site.height == HeightModel::Quadratic;
    // The two heightSurface branches exclude each other: without an area of its own the height
    // remark joins the plane's line, with one it gets a line of its own.
    if (heightSurface && !site.heightArea) {
        text += "，其高程亦由拟合曲面外推";
    }
    text += "\n";
    if (heightSurface && site.heightArea) {
        text += "高程拟合范围：参与高程拟合的公共点的凸包" + AreaSizeText(*site.heightArea) +
                "；超出其外 " + MarginText(*site.heightArea) + "以上的点，高程注明超出范围\n";
    }
    return text;
}

std::string Heading(const SiteSolution &solution) {
    const Site &site = solution.site;
    std::string text = "点校正报告\n";
    text += "源坐标：" + geodesy::ReferenceCaption(site.source) + "（" +
            geodesy::ReferenceText(site.source) + "）\n";
    if (site.shift) {
        text += "转换参数：" + geodesy::ShiftText(*site.shift);
        // Marks parameters that are defined from the plane's ellipsoid to the source's and applied
        // backwards, so that a reader does not take them for the forward set.
        text += site.shiftInverted ? "（反向使用：由投影面椭球到源椭球的参数）\n" : "\n";
    } else {
        text += "转换参数：无（源坐标与投影面在同一椭球上）\n";
    }
    text += "投影面：" + geodesy::ReferenceCaption(site.plane) + "（" +
            geodesy::ReferenceText(site.plane) + "）\n";
    text += "高程拟合：" + ModelCaption(site.height);
    // The caption above names the model in use; this suffix tells that the solve picked it and the
    // user did not.
    if (solution.requested == HeightRequest::Auto) {
        text += "（自动选择）";
    }
    text += "\n";
    // These formulas explain the numbers in the tables and must change with them. As u and v are
    // in kilometres, a point 2500 m north of the centroid has u = 2.5, and the height coefficients
    // come in m/km and m/km².
    text += "模型：x = ΔX + c·x′ + d·y′，y = ΔY + c·y′ − d·x′，c = K·cosθ，d = K·sinθ"
            "（x′ y′ 为投影面坐标，x′、x 为北坐标）；H = h′ − ζ，u = (x′ − x̄′)/1000，"
            "v = (y′ − ȳ′)/1000（km）\n";
    text +=
        "公共点重心：x̄′ = " + Metres(site.centreX) + " m，ȳ′ = " + Metres(site.centreY) + " m\n";
    text += AreaLines(solution);
    return text;
}

std::string TableHeading() {
    return core::PadRightColumns("参数", kNameColumns) + core::PadLeftColumns("值", kValueColumns) +
           core::PadLeftColumns("中误差", kDeviationColumns) + "\n";
}

// Uses the column widths of TableHeading, so the two must be changed together. A row without a
// deviation shows a dash, which sets it apart from a deviation of zero.
std::string TableRow(std::string_view name, const std::string &value,
                     const std::optional<std::string> &deviation) {
    return core::PadRightColumns(name, kNameColumns) + core::PadLeftColumns(value, kValueColumns) +
           core::PadLeftColumns(deviation ? "±" + *deviation : "—", kDeviationColumns) + "\n";
}

std::string PlaneTable(const SiteSolution &solution) {
    const core::ParameterSet &set = solution.site.parameters;
    // Ordered ΔX, ΔY, θ, K, with θ in arc seconds. Entries 2 and 3 therefore do not belong to the
    // parameters c and d.
    const auto &sd = solution.planeDeviations;
    // The format is passed in because each row has its own number of decimals, and the deviation
    // has to match the value beside it.
    auto deviation = [&](std::size_t k, auto format) -> std::optional<std::string> {
        if (!sd) {
            return std::nullopt;
        }
        return format((*sd)[k]);
    };
    std::string text = "平面四参数（ΔX、ΔY 为投影面坐标原点 x′ = y′ = 0 处的平移）：\n";
    text += TableHeading();
    text += TableRow("ΔX (m)", Metres(set.a), deviation(0, Metres));
    text += TableRow("ΔY (m)", Metres(set.b), deviation(1, Metres));
    text += TableRow("θ (″)", geodesy::FixedText(solution.rotationSeconds, 4),
                     deviation(2, [](Real v) { return geodesy::FixedText(v, 4); }));
    text += TableRow("K", geodesy::FixedText(solution.scale, 12),
                     deviation(3, [](Real v) { return geodesy::FixedText(v, 12); }));
    // A scale far from 1 is no small correction: in ppm it would be a number
    // of six digits and more that says nothing; the warning below says it.
    if (!solution.scaleFarFromOne) {
        // The ppm figure is linear in K, so its deviation is that of K times 10⁶: 0.000002 becomes
        // 2 ppm.
        text += TableRow("(K − 1)·10⁶ (ppm)", geodesy::FixedText(solution.scalePpm, 4),
                         deviation(3, [](Real v) { return geodesy::FixedText(v * 1e6L, 4); }));
    }
    // planeSigma0 is dereferenced on the strength of the deviations alone, so the solve has to set
    // both together. With σ₀ = 0.02 m and 4 points the line gives 0.01 m.
    if (sd) {
        // a′ at the centroid has σ₀/√n: the origin far from the points is
        // what makes the deviations of ΔX and ΔY large.
        const Real atCentroid =
            *solution.planeSigma0 / std::sqrt(static_cast<Real>(solution.usedCount));
        text += "ΔX、ΔY 换算到公共点重心处的中误差：" + Sigma(atCentroid) + "\n";
    }
    // The same angle in two further forms. The division turns seconds into radians: 206.265″ is
    // about 0.001 rad.
    text += "θ = " + calibration::FormatDegreesMinutesSeconds(solution.rotationSeconds) + " = " +
            geodesy::FixedText(solution.rotationSeconds / core::kSecondsPerRadian, 10) + " rad\n";
    // The rows above show θ and K; c and d themselves, which the formulas use, are given as
    // numbers only here.
    text += "a=" + calibration::FormatParameter(set.a) +
            " b=" + calibration::FormatParameter(set.b) +
            " c=" + calibration::FormatParameter(set.c) +
            " d=" + calibration::FormatParameter(set.d) + "\n";
    return text;
}

std::string HeightTable(const SiteSolution &solution) {
    const Site &site = solution.site;
    const int count = CoefficientCount(site.height);
    // The empty text tells FormatSiteReport to leave out the table together with its blank line.
    if (count == 0) {
        return {};
    }
    // In the order of the coefficients, with room for the largest model. The units follow from u
    // and v being in kilometres.
    const char *names[6] = {"a₀ (m)",     "a₁ (m/km)",  "a₂ (m/km)",
                            "a₃ (m/km²)", "a₄ (m/km²)", "a₅ (m/km²)"};
    std::string text = "高程异常拟合系数：\n" + TableHeading();
    for (int k = 0; k < count; ++k) {
        const auto index = static_cast<std::size_t>(k);
        // a₀ is a height in metres and is written like a coordinate. The others are slopes and
        // curvatures, small numbers that need six decimals to show.
        const auto format = [k](Real v) {
            return k == 0 ? core::FormatCoordinate(v) : geodesy::FixedText(v, 6);
        };
        std::optional<std::string> deviation;
        if (solution.heightDeviations) {
            deviation = format((*solution.heightDeviations)[index]);
        }
        text += TableRow(names[index], format(site.coefficients[index]), deviation);
    }
    return text;
}

std::string Optional(const std::optional<Real> &value) {
    return value ? Metres(*value) : "—";
}

// A cell right-aligned in its column, and at least one blank from the cell
// before it however wide it is.
std::string ResidualCell(const std::string &cell, std::size_t columns = kResidualColumns) {
    // A cell of 12 characters in a column of 10 comes back without padding and gets one blank,
    // which moves the rest of its line to the right. The default width is above zero, so there is
    // a first character to look at.
    const std::string padded = core::PadLeftColumns(cell, columns);
    return padded.front() == ' ' ? padded : " " + padded;
}

std::string ResidualTable(const SiteSolution &solution) {
    std::string text = "残差（拟合值 − 已知值，单位 m）与检核残差（去掉该点重新解算后，"
                       "对该点的预测值 − 已知值）：\n";
    // Starts from the heading so that short names do not make the column narrower than its title.
    // Widths are counted in display columns, as a Chinese character takes three bytes in UTF-8 but
    // two columns.
    std::size_t nameWidth = core::DisplayColumns("点名");
    for (const SiteResidual &r : solution.residuals) {
        nameWidth = std::max(nameWidth, core::DisplayColumns(r.name));
    }
    text += core::PadRightColumns("点名", nameWidth);
    // The headings here and in the next loop must keep the order of the cells written for each
    // point below.
    for (const char *heading : {"vx", "vy", "水平", "vh", "检核水平", "检核vh"}) {
        text += ResidualCell(heading);
    }
    for (const char *heading : {"水平检验比", "高程检验比"}) {
        text += ResidualCell(heading, kRatioColumns);
    }
    text += "\n";
    for (const SiteResidual &r : solution.residuals) {
        std::string line = core::PadRightColumns(r.name, nameWidth);
        for (const std::string &cell :
             {Metres(r.vx), Metres(r.vy), Metres(r.horizontal), Metres(r.vh),
              Optional(r.checkHorizontal), Optional(r.checkH)}) {
            line += ResidualCell(cell);
        }
        for (const std::string &cell :
             {core::SnoopedRatioText(r.horizontalTest), core::SnoopedRatioText(r.heightTest)}) {
            line += ResidualCell(cell, kRatioColumns);
        }
        // The marks follow the last column, so they do not disturb the alignment. Assessment
        // explains both and quotes them literally, so their wording must agree with it.
        if (!r.used) {
            line += "  未参与";
        }
        // One mark serves both tests; the two ratio columns before it show which of them is meant.
        if (r.horizontalSuspect || r.heightSuspect) {
            line += "  超限";
        }
        text += line + "\n";
    }
    return text;
}

std::string SigmaLine(std::string_view what, const std::optional<Real> &sigma0, int redundancy,
                      std::size_t n) {
    // σ₀ needs more observations than parameters. Two points give four plane equations for four
    // parameters and leave nothing over; a third point adds two redundant ones.
    if (sigma0) {
        return std::string(what) + "单位权中误差：σ₀ = " + Sigma(*sigma0) + "（" +
               std::to_string(n) + " 个公共点，多余观测数 " + std::to_string(redundancy) + "）\n";
    }
    return std::string(what) + "单位权中误差：无多余观测（" + std::to_string(n) +
           " 个公共点，参数由公共点唯一确定）\n";
}

// The point with the largest check residual of one kind, if any has one.
std::string LargestCheck(const std::vector<SiteResidual> &residuals, bool height) {
    const SiteResidual *largest = nullptr;
    // Below every absolute value, so a check residual of exactly 0 is still taken. The strict
    // comparison keeps the earlier of two equal points.
    Real size = -1;
    for (const SiteResidual &r : residuals) {
        const std::optional<Real> &check = height ? r.checkH : r.checkHorizontal;
        if (check && std::fabs(*check) > size) {
            size = std::fabs(*check);
            largest = &r;
        }
    }
    // No point has a check residual of this kind, and the empty text makes Assessment drop that
    // part of its sentence.
    if (largest == nullptr) {
        return {};
    }
    return largest->name + "（" + Metres(size) + " m）";
}

std::vector<std::string> RepeatedNames(const std::vector<SiteResidual> &residuals) {
    // Views of the names held by the residuals, which outlive the call below.
    std::vector<std::string_view> names;
    for (const SiteResidual &r : residuals) {
        names.emplace_back(r.name);
    }
    return core::RepeatedNames(names);
}

std::string RuleText(const SiteSolution &solution) {
    core::SnoopedPart horizontal{"水平", {}};
    core::SnoopedPart vertical{"高程", {}};
    for (const SiteResidual &r : solution.residuals) {
        horizontal.tests.push_back(r.horizontalTest);
        // Without a height model the vertical part is still handed over, but with no tests in it.
        if (solution.site.height != HeightModel::None) {
            vertical.tests.push_back(r.heightTest);
        }
    }
    return core::SnoopingRuleText({horizontal, vertical});
}

std::string Assessment(const SiteSolution &solution) {
    const Site &site = solution.site;
    const std::size_t n = solution.usedCount;
    std::string text = SigmaLine("平面", solution.planeSigma0, solution.planeRedundancy, n);
    // With neither a height model nor a σ₀ the line would speak of parameters fixed by the points
    // where there are none, so it is left out.
    if (site.height != HeightModel::None || solution.heightSigma0) {
        text += SigmaLine("高程", solution.heightSigma0, solution.heightRedundancy, n);
    }
    const std::string horizontal = LargestCheck(solution.residuals, false);
    const std::string vertical = LargestCheck(solution.residuals, true);
    if (!horizontal.empty() || !vertical.empty()) {
        text += "检核残差最大的点：";
        if (!horizontal.empty()) {
            text += "水平 " + horizontal;
        }
        if (!vertical.empty()) {
            // The comma is written only when the horizontal part stands before it.
            text += std::string(horizontal.empty() ? "" : "，") + "高程 " + vertical;
        }
        text += "\n";
    }
    text += RuleText(solution);
    const bool anySuspect =
        std::any_of(solution.residuals.begin(), solution.residuals.end(),
                    [](const SiteResidual &r) { return r.horizontalSuspect || r.heightSuspect; });
    if (anySuspect) {
        text += "标有“超限”的点可能含粗差：可删除（或取消参与解算）后重新计算。\n";
    }
    // The residuals cover the points left out as well as those used, so 5 residuals with 4 used
    // give 1. The difference is unsigned, which requires usedCount to be no larger than their
    // number.
    const std::size_t leftOut = solution.residuals.size() - solution.usedCount;
    if (leftOut > 0) {
        text += "标有“未参与”的 " + std::to_string(leftOut) +
                " 个点未参与解算：其残差即检核残差，是由参与解算的点求得的参数对该点的预测值 − "
                "已知值。\n";
    }
    // Takes precedence over the ppm warning, just as PlaneTable drops its ppm row. K leads from
    // plane to local coordinates, so local values in millimetres would give a K near 1000.
    if (solution.scaleFarFromOne) {
        text += "注意：尺度 K = " + geodesy::FixedText(solution.scale, 12) +
                "，远离 1（本地坐标约为投影面坐标的 " + geodesy::FixedText(solution.scale, 4) +
                " 倍）：本地坐标可能不以米为单位，或公共点配错；尺度差不再以 ppm 表示。\n";
    } else if (solution.scaleWarning) {
        text += "注意：尺度 (K − 1)·10⁶ = " + geodesy::FixedText(solution.scalePpm, 4) +
                " ppm，超出 ±" + geodesy::FixedText(kScaleWarningPpm, 0) +
                " ppm：中央子午线或椭球可能选错。\n";
    }
    if (solution.nearlyOnALine) {
        text += "注意：公共点近似在一条直线上（垂直于主方向的离散度 " +
                Metres(solution.spreadAcross) + " m，沿主方向 " + Metres(solution.spreadAlong) +
                " m）：旋转参数难以检核，远离该直线的点精度无保证。\n";
    }
    // The ratio is stated as its inverse: if kSwapRatio were 10, a fit of 0.5 m as given would
    // have to fall below 0.05 m with x and y exchanged.
    if (solution.swapWarning) {
        text += "注意：本地坐标 x、y 可能颠倒：将本地 x、y 互换后重新解算，平面单位权中误差为 " +
                Sigma(*solution.swappedSigma0) + "，现为 " + Sigma(*solution.planeSigma0) +
                "（小于其 1/" + geodesy::FixedText(kSwapRatio, 0) +
                "）。请检查公共点文件中本地坐标的列序（x 为北坐标）。\n";
    }
    // The distortion is a relative difference, shown in two forms: 0.000025 reads 25.0·10⁻⁶ and
    // 1:40000. The flag must go with a non-zero distortion, as the text divides by it.
    if (solution.planeDistortionWarning) {
        text +=
            "注意：校正范围过大：高斯投影长度比 1 + y²/2R² 在范围边缘与重心处相差 " +
            geodesy::FixedText(solution.planeDistortion * 1e6L, 1) +
            "·10⁻⁶（约 1:" + geodesy::FixedText(1 / solution.planeDistortion, 0) +
            "），超出 1:" + geodesy::FixedText(1 / kPlaneDistortionLimit, 0) +
            "：一个尺度的平面四参数不能代表整个范围，宜分区校正，或选靠近测区中部的中央子午线。\n";
    }
    if (solution.quadraticTooLarge) {
        // Calls HeightArea instead of reading site.heightArea, which is optional and may be empty.
        text += "注意：高程拟合点的范围直径 " + Metres(AreaDiameter(HeightArea(site))) +
                " m，超过 " + geodesy::FixedText(kQuadraticSpreadMetres / 1000, 0) +
                " km：二次曲面难以代表如此大范围的高程异常，点间的拟合值不可靠，宜分区校正。\n";
    }
    // Holds the model that the points could not determine, while site.height is the one used in
    // its place. Anything but Quadratic is reported as a plane.
    if (solution.steppedDownFrom) {
        text +=
            "注意：公共点的分布（近似在一条直线或二次曲线上）定不出" +
            std::string(*solution.steppedDownFrom == HeightModel::Quadratic ? "二次曲面" : "平面") +
            "高程拟合，已自动改用" + ModelCaption(site.height) + "。\n";
    }
    text += core::RepeatedNamesNote(RepeatedNames(solution.residuals), "残差表");
    return text;
}

} // namespace

std::string FormatSiteReport(const SiteSolution &solution) {
    // Each part ends in a line break and the extra one makes a blank line. The height table brings
    // its own, so a site without it gets no double gap.
    std::string text = Heading(solution) + "\n" + PlaneTable(solution) + "\n";
    const std::string height = HeightTable(solution);
    if (!height.empty()) {
        text += height + "\n";
    }
    // The assessment comes last because it refers to the marks in the residual table.
    return text + ResidualTable(solution) + Assessment(solution);
}

// Repeats four of the notes in Assessment, in the same order except that the swap comes first.
// Both test the same flags, so a changed condition belongs in both places. The lines carry no line
// break, and the result is empty when none of the four flags is set.
std::vector<std::string> SiteSolveWarnings(const SiteSolution &solution) {
    std::vector<std::string> lines;
    if (solution.swapWarning) {
        lines.push_back("warning: the local x and y may be exchanged: fitted with them exchanged "
                        "the plane has sigma0 = " +
                        Sigma(*solution.swappedSigma0) + ", as given " +
                        Sigma(*solution.planeSigma0) + " (x is the northing)");
    }
    if (solution.scaleFarFromOne) {
        lines.push_back("warning: the scale K = " + geodesy::FixedText(solution.scale, 12) +
                        " is far from 1: are the local coordinates in metres, and each point "
                        "matched with its own?");
    }
    if (solution.planeDistortionWarning) {
        lines.push_back("warning: the site is too wide for one plane scale: the Gauss-Krüger "
                        "scale differs by 1:" +
                        geodesy::FixedText(1 / solution.planeDistortion, 0) +
                        " between the edge of its area and its centroid, beyond 1:" +
                        geodesy::FixedText(1 / kPlaneDistortionLimit, 0));
    }
    if (solution.quadraticTooLarge) {
        lines.push_back("warning: the quadratic height surface spreads over " +
                        Metres(AreaDiameter(HeightArea(solution.site))) + " m, beyond " +
                        geodesy::FixedText(kQuadraticSpreadMetres / 1000, 0) +
                        " km: the height anomaly of so large a site is no quadratic");
    }
    return lines;
}

} // namespace site
