/*
 * Solves a calibration from a file of common points and prints the solved set with its report.
 * RunCalibrate picks one of three paths from the options: a site, a datum shift between two
 * geodetic references, or a parameter set between two plane systems. The two solves written here
 * keep the same order: check the options, read the points, solve, build the whole output text,
 * save if asked, and print last. An error before the save therefore leaves the parameter file
 * untouched and prints no result.
 */
#include "arguments.h"
#include "cli.h"
#include "commands.h"
#include "parameter_option.h"
#include "site_calibrate.h"

#include "calibration/calibration_report.h"
#include "calibration/common_point_text.h"
#include "calibration/parameter_file.h"
#include "calibration/parameter_solver.h"
#include "core/atomic_file.h"
#include "core/error.h"
#include "core/text_encoding.h"
#include "geodesy/shift_file.h"
#include "geodesy/shift_report.h"
#include "geodesy/shift_solver.h"

#include <array>
#include <ostream>

namespace cli {

namespace {

// One table serves all three kinds of calibration, so an option listed here need not suit the run
// at hand; the paths below refuse those that do not belong to them. A new option needs an entry
// here and a refusal in each path that has no use for it. The size is written out: a larger number
// than there are entries would leave elements with an empty name at the end.
constexpr std::array<OptionSpec, 13> kOptions = {{
    {"--from", true},
    {"--to", true},
    {"--params", true},
    {"--save", true},
    {"--name", true},
    {"--model", true},
    {"--convention", true},
    {"--exact", false},
    {"--angles", true},
    {"--plane", true},
    {"--shift", true},
    {"--height", true},
    {"--geoid", true},
}};

// A datum shift solved from common points given in two references.
int RunGeodeticCalibrate(const ParsedArguments &parsed, const geodesy::Reference &from,
                         const geodesy::Reference &to, std::ostream &out) {
    // The shared table accepts these options, so without this check they would be silently
    // ignored. All four take a value, which is why asking Value is enough.
    for (std::string_view option : {"--plane", "--height", "--shift", "--geoid"}) {
        if (parsed.Value(option)) {
            throw UsageError(std::string(option) +
                             " belongs to a site calibration (--to local), not to a datum shift "
                             "solve");
        }
    }
    // Refused for the same reason: nothing in this solve reads existing sets, and a user who gives
    // the option would expect them to matter.
    if (parsed.Value("--params")) {
        throw UsageError("--params: a datum shift is solved from the common points alone "
                         "(save it with --save FILE --name NAME)");
    }
    geodesy::ShiftSolveOptions options;
    const std::string model = parsed.Value("--model").value_or("7p");
    if (model != "7p" && model != "3p") {
        throw UsageError("--model: '" + model + "' is no model (use 7p or 3p)");
    }
    // The model is one of the two accepted words by now, so a single comparison decides: anything
    // but "7p" is "3p".
    options.sevenParameters = model == "7p";
    const std::string convention = parsed.Value("--convention").value_or("cf");
    if (convention != "cf" && convention != "pv") {
        throw UsageError("--convention: '" + convention + "' is no convention (use cf or pv)");
    }
    options.convention = convention == "cf" ? geodesy::RotationConvention::CoordinateFrame
                                            : geodesy::RotationConvention::PositionVector;
    options.exact = parsed.Has("--exact");
    // Asks whether --convention was given instead of looking at the variable above, which already
    // holds the default "cf"; otherwise a plain --model 3p would be refused. The word itself is
    // checked earlier, so --model 3p --convention xy is told that "xy" is no convention, not that
    // the option does not belong.
    if (!options.sevenParameters && (parsed.Value("--convention") || options.exact)) {
        throw UsageError("--convention and --exact belong to the seven-parameter model");
    }
    const geodesy::AngleFormat angles = AnglesFromOptions(parsed);
    const std::optional<std::string> savePath = parsed.Value("--save");
    const std::optional<std::string> name = parsed.Value("--name");
    // True when exactly one of the two was given. Neither means the set is only printed, both mean
    // it is saved as well.
    if (savePath.has_value() != name.has_value()) {
        throw UsageError("--save FILE and --name NAME go together: the set is saved under a name");
    }
    // Checked before the points are read, so a bad name is reported without waiting for a solve
    // whose result could not be saved.
    if (name && !geodesy::IsValidShiftName(*name)) {
        throw UsageError("--name: '" + *name +
                         "' cannot name a set (empty, blanks at an end, a \"]\" or a line break)");
    }
    if (parsed.positionals.size() != 1) {
        throw UsageError("expected one file of common points");
    }
    const std::string &pointsPath = parsed.positionals.front();
    const std::string text =
        core::TextOfFile(core::ReadWholeFile(pointsPath), core::Quoted(pointsPath));
    // Declared ahead of the try block because the solve below needs the points. The reader is
    // given the text but not its path, so the catch puts the path in front of the message.
    std::vector<geodesy::CommonPoint> points;
    try {
        points = geodesy::ReadCommonPoints(text, from, to, angles);
    } catch (const core::Error &e) {
        throw e.WithPrefix(core::Quoted(pointsPath) + ", ");
    }
    // Reading and solving have separate try blocks so that their messages differ: an error in the
    // text is prefixed with the file, while a failed solve says which step could not be done and
    // from which points.
    geodesy::ShiftSolution solution;
    try {
        solution = geodesy::SolveShift(points, options, to.ellipsoid);
    } catch (const core::Error &e) {
        throw core::Error("cannot solve the datum shift from " + core::Quoted(pointsPath) + ": " +
                          e.what());
    }
    // Built before the file is touched: a failure leaves it as it was.
    const std::string result = geodesy::ShiftText(solution.shift) + "\n\n" +
                               geodesy::FormatShiftReport(solution, from, to);
    // The pairing check above guarantees a name whenever there is a path, so the name is
    // dereferenced without a test of its own. The texts of both references are saved with the
    // shift, --from first and --to second.
    if (savePath) {
        geodesy::SaveShift(*savePath, {*name, solution.shift, geodesy::ReferenceText(from),
                                       geodesy::ReferenceText(to)});
    }
    // Printed after the save, so when saving throws, no result appears that could be taken for a
    // saved one.
    out << result;
    return kExitOk;
}

// Chooses the path and carries out the plane solve itself. The order of the tests matters, as each
// one relies on the earlier ones having taken their cases away. Only the site path is given err;
// the other two report failures by throwing.
int RunCalibrate(const ParsedArguments &parsed, std::ostream &out, std::ostream &err) {
    // Must come first: from here on --from and --to are read as plane systems, references or saved
    // sites, not as a request to solve a site.
    if (AsksForSite(parsed)) {
        return RunSiteCalibrate(parsed, out, err);
    }
    for (std::string_view option : {"--from", "--to"}) {
        const std::optional<std::string> value = parsed.Value(option);
        // GeodeticEnds would accept local:NAME and load the site from the file of --params, and
        // the call after it passes on just the reference member of each end. A saved site
        // therefore has to be turned away before that, for either option.
        if (value && site::LocalGridName(*value)) {
            throw UsageError(std::string(option) + ": " + *value +
                             " is a solved site; a site is solved with --to local --plane PLANE");
        }
    }
    // Holds a value only when both ends are geodetic. A mixed pair has already thrown inside
    // GeodeticEnds, so going past this block means two plane systems.
    if (const auto ends = GeodeticEnds(parsed)) {
        return RunGeodeticCalibrate(parsed, ends->first.reference, ends->second.reference, out);
    }
    // With --shift and --angles, which are always refused, this covers nine of the thirteen
    // options. The four left for a plane solve are --from, --to, --params and --save.
    RefuseGeodeticOptions(
        parsed, {"--name", "--model", "--convention", "--exact", "--plane", "--height", "--geoid"});
    // GeodeticEnds has already read both words as plane systems but returns nothing for such a
    // pair, so they are read again here to get the systems themselves.
    const core::CoordinateSystem source = RequiredSystem(parsed, "--from");
    const core::CoordinateSystem target = RequiredSystem(parsed, "--to");
    if (parsed.positionals.size() != 1) {
        throw UsageError("expected one file of common points");
    }
    // Gives the slot to solve and the way the points enter. For --from 80 --to 54 that is the set
    // 54-80 with the points exchanged; for --from 54 --to M there is no set, and the run ends
    // before any file is read.
    const std::optional<calibration::CalibrationTarget> calibration =
        calibration::CalibrationFor(source, target);
    if (!calibration) {
        throw core::Error("no parameter set joins " + std::string(core::Caption(source)) + " and " +
                          std::string(core::Caption(target)));
    }
    // Loaded before the points, so an error in the parameter file is reported ahead of one in the
    // points file. The solved set later replaces one slot of this store.
    core::ParameterStore store = StoreFromOptions(parsed);

    const std::string &pointsPath = parsed.positionals.front();
    const std::string text =
        core::TextOfFile(core::ReadWholeFile(pointsPath), core::Quoted(pointsPath));
    // Keeps the points as entered. The solver receives the orientation separately, so the same
    // list can serve the report afterwards.
    calibration::CommonPointList points;
    try {
        points = calibration::ReadCommonPointText(text);
    } catch (const core::Error &e) {
        throw e.WithPrefix(core::Quoted(pointsPath) + ", ");
    }
    const std::string slotName(core::SlotName(calibration->slot));
    std::optional<core::ParameterSet> set;
    try {
        set = calibration::SolveParameterSet(points, calibration->orientation);
    } catch (const core::Error &e) {
        std::string reason = e.what();
        // Recognises the 0/0 case by the message text, so this constant has to match what the
        // solver throws. Three points that all have x y = 100 200 give the means 100 and 200,
        // every difference is 0, W = 0 and c = 0/0. With exchanged points the solve starts from
        // the file's X Y columns, so those are the ones named. Other errors, such as an overflow,
        // keep their text unchanged.
        if (reason == core::kInvalidOperationText) {
            // W = 0: the solve-side sources are all alike.
            reason += calibration->orientation == calibration::PointOrientation::AsEntered
                          ? " (all points have the same x y)"
                          : " (all points have the same X Y)";
        }
        throw core::Error("cannot solve the set " + slotName + " from " + core::Quoted(pointsPath) +
                          ": " + reason);
    }
    // Too few points is an empty result and not an exception, so it needs this separate test
    // before the set is dereferenced. The count in the message shows how many points were actually
    // read: a file with one point gives "holds 1".
    if (!set) {
        throw core::Error("at least two common points are needed to solve a set; " +
                          core::Quoted(pointsPath) + " holds " +
                          std::to_string(points.PointCount()));
    }
    // A set that maps every point onto one is never saved: nothing could
    // be converted back through it.
    calibration::RequireScale(*set,
                              "the set " + slotName + " solved from " + core::Quoted(pointsPath));
    // Placed after the scale check, so the store never takes a refused set, and before the save,
    // which is handed the store and the slot instead of the set. Until then the change exists in
    // memory only.
    store.Set(calibration->slot, *set);
    // Everything is built before the file is touched: a report that fails
    // leaves the file as it was.
    const std::string result =
        calibration::ParameterSectionText(calibration->slot, *set) + '\n' +
        calibration::FormatCalibrationReport(
            calibration::BuildCalibrationReport(source, target, points, *set));
    // The path is independent of --params: sets can be loaded from one file and the solved one
    // written into another. Without --save the store is dropped and the set is only printed.
    if (const std::optional<std::string> savePath = parsed.Value("--save")) {
        // The other sets of an existing file stay as they stand there, even
        // without --params FILE: the store holds only defaults for them.
        calibration::SaveParameterSet(*savePath, store, calibration->slot);
    }
    // Comes last for the same reason as in the datum shift solve: output means that a requested
    // save did not throw.
    out << result;
    return kExitOk;
}

} // namespace

// The help text repeats facts that the code decides elsewhere, so both have to change together:
// the defaults 7p and cf come from the value_or calls in RunGeodeticCalibrate, the angle words
// from AnglesFromOptions, and the options described have to be present in kOptions. RunCalibrate
// is the single entry for all three usages shown.
const Command kCalibrateCommand = {
    "calibrate",
    "solve a parameter set from common points by least squares",
    "Usage: tessaro-cli calibrate --from SYS --to SYS [--params FILE] [--save FILE] POINTS\n"
    "       tessaro-cli calibrate --from REF --to REF [--model 7p|3p] [--convention cf|pv]\n"
    "                             [--exact] [--save FILE --name NAME] POINTS\n"
    "       tessaro-cli calibrate --from REF --to local --plane PLANE [--shift SHIFT]\n"
    "                             [--height MODEL] [--save FILE --name NAME] POINTS\n"
    "\n"
    "Solves the parameter set that joins the systems --from and --to by least\n"
    "squares from the common points in the text file POINTS, and prints the\n"
    "set's section as it stands in a parameter file (lines end with CR LF),\n"
    "then, after an empty line, the calibration report: scale, rotation, the\n"
    "residual of every point (suspect ones marked 超限), the unit-weight RMS\n"
    "error and a forward-inverse closure check.\n"
    "\n"
    "POINTS holds one point per line, x y X Y or a point name and then x y X Y,\n"
    "separated by commas, blanks or tabs; blank lines are skipped, and so is a\n"
    "first line whose coordinates are not numbers (a header). x y is the\n"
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
    "  --save FILE    write the solved set into the parameter file FILE: an\n"
    "                 existing FILE keeps its other sets and other content, a\n"
    "                 new one gets all four sets (the others from --params or\n"
    "                 the defaults); nothing is written when the solve fails\n"
    "\n"
    "With two geodetic references (REF; see 'tessaro-cli point --help') a datum\n"
    "shift is solved instead: POINTS holds one common point a line, its name,\n"
    "the three coordinates in --from and the three in --to (B L H, X Y Z or\n"
    "x y H), separated by blanks or commas; \"#\" comments and blank lines are\n"
    "skipped, and a first line whose coordinates are not numbers is a header.\n"
    "The first line printed is the set as --shift takes it; after an empty line\n"
    "comes the report: the parameters with their standard deviations, the\n"
    "residuals of every point (超限 over 3 sigma0) and sigma0.\n"
    "\n"
    "  --model M          7p (seven parameters, at least 3 points; the default)\n"
    "                     or 3p (translations only, at least 1 point)\n"
    "  --convention C     cf (coordinate frame, the default) or pv (position\n"
    "                     vector) rotations\n"
    "  --exact            solve with the exact rotation matrix\n"
    "  --angles FMT       deg, dms or dmsdot: how B and L are read\n"
    "  --save FILE --name NAME\n"
    "                     save the set as NAME in the parameter file FILE (its\n"
    "                     own section; every other line of FILE is kept), for\n"
    "                     --shift @NAME --params FILE\n"
    "\n"
    "With --to local a site calibration (点校正) is solved: the relation between\n"
    "GNSS points and a site's local grid (a city or construction grid) and its\n"
    "heights. POINTS holds one common point a line: its name, the three\n"
    "coordinates in --from (B L h, X Y Z or x y h) and the local x y H. Each\n"
    "point goes through --shift (if any) onto the ellipsoid of PLANE and is\n"
    "projected there; four plane parameters (x = a + c·x' + d·y', y = b + c·y'\n"
    "- d·x') are fitted to the local x y and a surface to the height anomaly\n"
    "h' - H, all by least squares. The report gives the parameters with their\n"
    "standard deviations, the residuals of every point (超限 over 3 sigma0) and\n"
    "its check residual: its misfit when the site is solved without it.\n"
    "\n"
    "  --plane PLANE      the Gauss–Krüger plane: DATUM:gk:L0[,k0=K][,fe=M][,fn=M],\n"
    "                     DATUM:gk3:N, DATUM:gk6:N or such an EPSG code\n"
    "  --shift SHIFT      the datum shift from --from's ellipsoid to PLANE's, as\n"
    "                     'point --help' describes it; needed where they differ\n"
    "  --height MODEL     the height anomaly: none (h' passes through), fixed\n"
    "                     (at least 1 point), plane (3), quadratic (6) or auto\n"
    "                     (the default: fixed up to 3 points, plane for 4 to 6,\n"
    "                     quadratic from 7)\n"
    "  --geoid MODEL      fit the height surface to what a geoid leaves: the\n"
    "                     plane's H becomes the height above MODEL, egm96 (the\n"
    "                     EGM96 grid of PROJ's data) or the path of a grid\n"
    "                     (.gtx); saved with the site as PLANE,geoid=MODEL\n"
    "  --save FILE --name NAME\n"
    "                     save the site as NAME in the parameter file FILE, its\n"
    "                     section [点校正 NAME]; every other line is kept. The\n"
    "                     site is then the reference local:NAME of point and\n"
    "                     convert with --params FILE\n"
    "\n"
    "Examples:\n"
    "  tessaro-cli calibrate --from 54 --to 80 --save survey.pcs points.txt\n"
    "  tessaro-cli calibrate --from cgcs2000:blh --to bj54:gk:114 --save survey.pcs \\\n"
    "      --name site common.txt\n"
    "  tessaro-cli calibrate --from cgcs2000:blh --to local --plane cgcs2000:gk:113.5 \\\n"
    "      --save survey.pcs --name 城区 site.txt\n",
    kOptions,
    RunCalibrate,
};

} // namespace cli
