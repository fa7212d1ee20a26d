#include "arguments.h"
#include "cli.h"
#include "commands.h"
#include "parameter_option.h"

#include "calibration/calibration_report.h"
#include "calibration/common_point_text.h"
#include "calibration/parameter_file.h"
#include "calibration/parameter_solver.h"
#include "core/atomic_file.h"
#include "core/error.h"

#include <array>
#include <ostream>

namespace cli {

namespace {

constexpr std::array<OptionSpec, 4> kOptions = {{
    {"--from", true},
    {"--to", true},
    {"--params", true},
    {"--save", true},
}};

int RunCalibrate(const ParsedArguments &parsed, std::ostream &out, std::ostream &) {
    const core::CoordinateSystem source = RequiredSystem(parsed, "--from");
    const core::CoordinateSystem target = RequiredSystem(parsed, "--to");
    if (parsed.positionals.size() != 1) {
        throw UsageError("expected one file of common points");
    }
    const std::optional<calibration::CalibrationTarget> calibration =
        calibration::CalibrationFor(source, target);
    if (!calibration) {
        throw core::Error("no parameter set joins " + std::string(core::Caption(source)) + " and " +
                          std::string(core::Caption(target)));
    }
    core::ParameterStore store = StoreFromOptions(parsed);

    const std::string &pointsPath = parsed.positionals.front();
    const std::string text = core::ReadWholeFile(pointsPath);
    calibration::CommonPointList points;
    try {
        points = calibration::ReadCommonPointText(text);
    } catch (const core::Error &e) {
        throw core::Error(core::Quoted(pointsPath) + ", " + e.what());
    }
    const std::string slotName(core::SlotName(calibration->slot));
    std::optional<core::ParameterSet> set;
    try {
        set = calibration::SolveParameterSet(points, calibration->orientation);
    } catch (const core::Error &e) {
        std::string reason = e.what();
        if (reason == core::kInvalidOperationText) {
            // W = 0: the solve-side sources are all alike.
            reason += calibration->orientation == calibration::PointOrientation::AsEntered
                          ? " (all points have the same x y)"
                          : " (all points have the same X Y)";
        }
        throw core::Error("cannot solve the set " + slotName + " from " + core::Quoted(pointsPath) +
                          ": " + reason);
    }
    if (!set) {
        throw core::Error("at least two common points are needed to solve a set; " +
                          core::Quoted(pointsPath) + " holds " +
                          std::to_string(points.PointCount()));
    }
    store.Set(calibration->slot, *set);
    // Everything is built before the file is touched: a report that fails
    // leaves the file as it was.
    const std::string result =
        calibration::ParameterSectionText(calibration->slot, *set) + '\n' +
        calibration::FormatCalibrationReport(
            calibration::BuildCalibrationReport(source, target, points, *set));
    if (const std::optional<std::string> savePath = parsed.Value("--save")) {
        calibration::SaveParameterFile(*savePath, store);
    }
    out << result;
    return kExitOk;
}

} // namespace

const Command kCalibrateCommand = {
    "calibrate",
    "solve a parameter set from common points by least squares",
    "Usage: tessaro-cli calibrate --from SYS --to SYS [--params FILE] [--save FILE] POINTS\n"
    "\n"
    "Solves the parameter set that joins the systems --from and --to by least\n"
    "squares from the common points in the text file POINTS, and prints the\n"
    "set's section as it stands in a parameter file (lines end with CR LF),\n"
    "then, after an empty line, the calibration report: scale, rotation, the\n"
    "residual of every point (suspect ones marked 超限), the unit-weight RMS\n"
    "error and a forward-inverse closure check.\n"
    "\n"
    "POINTS holds one point per line, x y X Y or a point name and then x y X Y,\n"
    "separated by commas, blanks or tabs; blank lines are skipped. x y is the\n"
    "point in system --from, X Y the same point in system --to (northings\n"
    "first, metres). At least two points with different x y are needed.\n"
    "\n"
    "A set always converts forward from the first system of its name to the\n"
    "second (54-80: 54 -> 80). For the reverse pair, 80 -> 54 say, the points\n"
    "are used the other way round, so both pairs solve the same set.\n"
    "\n"
    "  --from SYS     the system of x y: 54, 80, CJ, M or N\n"
    "  --to SYS       the system of X Y: 54, 80, CJ, M or N\n"
    "  --params FILE  load the parameter sets from FILE over the defaults\n"
    "  --save FILE    write all four sets, the solved one with them, into the\n"
    "                 parameter file FILE; an existing FILE keeps its other\n"
    "                 content, and nothing is written when the solve fails\n"
    "\n"
    "Example:\n"
    "  tessaro-cli calibrate --from 54 --to 80 --save survey.pcs points.txt\n",
    kOptions,
    RunCalibrate,
};

} // namespace cli
