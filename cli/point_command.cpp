/*
 * Converts one point given on the command line and prints one line of result. The handler first
 * asks whether --from and --to are geodetic references: if so, a chain is built and the point goes
 * through it; otherwise the two plane systems select one parameter set and a direction. Results go
 * to the output stream, while the note on an assumed height and the warnings about a site's area
 * go to the error stream. Failures leave as exceptions, so the line is written only once the
 * conversion has succeeded.
 */
#include "arguments.h"
#include "cli.h"
#include "commands.h"
#include "core/conversion_route.h"
#include "core/error.h"
#include "core/number_text.h"
#include "geodetic_point.h"
#include "parameter_option.h"

#include <array>
#include <memory>
#include <ostream>

namespace cli {

namespace {

// One list serves both forms of the command, so --shift and --angles are known to the parser even
// between plane systems; the plane branch of RunPoint deals with them by a call of its own.
constexpr std::array<OptionSpec, 5> kOptions = {{
    {"--from", true},
    {"--to", true},
    {"--params", true},
    {"--shift", true},
    {"--angles", true},
}};

// Reads one plane coordinate; the name serves only the message. IsNumber is asked only after the
// conversion has failed, to tell two reasons apart: 1e400 is written as a number but too large, so
// it is reported as out of range, while abc is reported as not a number.
core::Real Coordinate(const std::string &text, std::string_view name) {
    core::Real value = 0;
    if (!core::ToNumber(text, value)) {
        if (core::IsNumber(text)) {
            throw core::Error(std::string(name) + " is out of range: '" + text + "'");
        }
        throw core::Error(std::string(name) + " is not a number: '" + text + "'");
    }
    return value;
}

// A point between geodetic references.
int RunGeodeticPoint(const ParsedArguments &parsed, site::ChainEnd from, site::ChainEnd to,
                     std::ostream &out, std::ostream &err) {
    // The angle format is settled before the coordinates are looked at, since it decides how B and
    // L are read as well as how they are written.
    const geodesy::AngleFormat angles = AnglesFromOptions(parsed);
    // This count is the same for every kind of reference; it does not look at which form --from
    // has.
    if (parsed.positionals.size() != 2 && parsed.positionals.size() != 3) {
        throw UsageError("expected two or three coordinates in the order of --from (B L [H], "
                         "X Y Z or x y [H])");
    }
    // A site on either side counts the point when it lies beyond the
    // site's calibrated area.
    for (site::ChainEnd *end : {&from, &to}) {
        if (end->site) {
            // The watch has to be in place before the chain is built from these ends, and the same
            // object is read again after the conversion. The ends are parameters taken by value,
            // so setting it leaves the caller's pair unchanged.
            end->watch = std::make_shared<site::AreaWatch>();
        }
    }
    const geodesy::Chain chain = ChainFromOptions(parsed, from, to);
    bool heightAssumed = false;
    // Besides returning the finished line, the call sets heightAssumed, which is why the note can
    // only be decided afterwards.
    const std::string line = ConvertPointText(chain, parsed.positionals, angles, heightAssumed);
    out << line;
    if (heightAssumed) {
        err << "tessaro-cli point: " << kHeightAssumedNote << '\n';
    }
    // Both ends may be sites, so each is asked in turn, source first, and reports against its own
    // area.
    for (const site::ChainEnd *end : {&from, &to}) {
        if (!end->site) {
            continue;
        }
        // AreaWarnings takes findings rather than a watch, so the two results of the watch are
        // copied over.
        site::AreaFindings findings;
        findings.beyond = end->watch->beyond;
        findings.heightBeyond = end->watch->heightBeyond;
        for (const std::string &warning : site::AreaWarnings(*end->site, findings)) {
            err << "tessaro-cli point: " << warning << '\n';
        }
    }
    // Warnings do not change the exit status: the point was converted and its line printed.
    return kExitOk;
}

// Chooses between the two forms of the command. GeodeticEnds yields a pair only for the geodetic
// form; without one the rest of the method handles plane systems, which take exactly two
// coordinates and no height.
int RunPoint(const ParsedArguments &parsed, std::ostream &out, std::ostream &err) {
    if (const auto ends = GeodeticEnds(parsed)) {
        return RunGeodeticPoint(parsed, ends->first, ends->second, out, err);
    }
    RefuseGeodeticOptions(parsed);
    const core::CoordinateSystem source = RequiredSystem(parsed, "--from");
    const core::CoordinateSystem target = RequiredSystem(parsed, "--to");
    // The parameter file is loaded before the coordinates are counted, so when both are wrong the
    // file is what gets reported.
    const core::ParameterStore store = StoreFromOptions(parsed);
    if (parsed.positionals.size() != 2) {
        throw UsageError("expected two coordinates, x (northing) and y (easting)");
    }
    // The route carries two things used below: the slot that selects the parameter set in the
    // store, and the direction in which that set is applied.
    const core::Route route = RequiredRoute(source, target);
    const core::Real x = Coordinate(parsed.positionals[0], "x");
    const core::Real y = Coordinate(parsed.positionals[1], "y");
    // The transform is prepared for this one call and dropped again, as there is only a single
    // point to apply it to.
    const core::Point result =
        core::PreparedTransform(store.Get(route.slot), route.direction).Apply(x, y);
    // The northing comes first, then the easting, as in the usage example, where 2570000 430000
    // from 54 to CJ prints 40155.7325 43391.9779.
    std::string line = core::FormatCoordinate(result.first);
    line += ' ';
    core::AppendCoordinate(line, result.second);
    line += '\n';
    out << line;
    return kExitOk;
}

} // namespace

// The usage text quotes output formats, accepted forms and sample results, so a change to any of
// them in the conversion has to be carried over here.
const Command kPointCommand = {
    "point",
    "convert one point from one system to another",
    "Usage: tessaro-cli point --from SYS --to SYS [--params FILE] [--] x y\n"
    "       tessaro-cli point --from REF --to REF [--shift SHIFT] [--params FILE]\n"
    "                         [--angles deg|dms|dmsdot] [--] C1 C2 [C3]\n"
    "\n"
    "Converts the point (x, y) of system --from into system --to and prints the\n"
    "result as two numbers with four decimals, X then Y, separated by a space.\n"
    "x and X are northings, y and Y eastings, in metres. With the default\n"
    "parameters an easting is written without its leading zone digits \"38\".\n"
    "\n"
    "  --from SYS     the system of x and y: 54, 80, CJ or M\n"
    "  --to SYS       the system to convert into: 54, 80, CJ or N\n"
    "  --params FILE  load the parameter sets from FILE over the defaults\n"
    "\n"
    "A negative coordinate needs no '--': '-58.37' is read as a number.\n"
    "\n"
    "With two geodetic references (REF) the point C1 C2 [C3] is given in the\n"
    "order of --from: B L [H] for DATUM:blh (degrees, or degrees, minutes and\n"
    "seconds such as 30°30'30.5\"), X Y Z for DATUM:xyz, x y [H] for the\n"
    "Gauss–Krüger forms (x northing). The result has as many coordinates (three\n"
    "for X Y Z), lengths with four decimals, angles as --angles says. Without a\n"
    "height H = 0 is used, and a note on standard error says so when it matters.\n"
    "Coordinates typed on a Chinese keyboard read as the plain ones: full-width\n"
    "digits, point and signs (３０．５, －１２), the minus sign \"−\", and angles\n"
    "such as 30度30分30.5秒 or 30d30m30.5s. A sign goes first and never with\n"
    "N S E W: 30-30-30, 30°-30' and -30.5S are refused, not summed.\n"
    "\n"
    "  REF            DATUM:blh, DATUM:xyz, DATUM:gk:L0, DATUM:gk3:N, DATUM:gk6:N\n"
    "                 [,k0=K][,fe=M][,fn=M][,prefix|noprefix], or EPSG:N; DATUM is\n"
    "                 bj54, xa80, cgcs2000, wgs84 or a=A,rf=RF. EPSG codes: the\n"
    "                 B L H of 4214, 4610, 4490, 4326, 4480 and 4979, the X Y Z\n"
    "                 of 4479 and 4978, and the Gauss–Krüger CRSs of the four\n"
    "                 datums (such as 4526, 2364, 21418). With the zone prefix\n"
    "                 (gk3:N, gk6:N) a point whose y would leave the zone's\n"
    "                 million (at fe=500000: beyond 500 km of the meridian) is\n"
    "                 refused, naming the zone it lies in; noprefix or gk:L0\n"
    "                 converts it; or local:NAME, the local grid (x y H) of the\n"
    "                 site NAME saved in the parameter file of --params by\n"
    "                 'calibrate --to local', on either side: it is reached\n"
    "                 through the site's plane (--shift where the other side's\n"
    "                 ellipsoid differs from the plane's), or through the site's\n"
    "                 own shift when the other side lies on the ellipsoid of the\n"
    "                 site's source and no --shift is given; a point farther\n"
    "                 than a margin beyond the site's calibrated area (the\n"
    "                 convex hull of its common points on the plane; the\n"
    "                 margin 10 % of the hull's diameter, at least 200 m) is\n"
    "                 converted with a warning on standard error, and so is a\n"
    "                 height from a height plane or quadratic surface beyond\n"
    "                 the area of its height points\n"
    "  --shift SHIFT  the datum shift between different ellipsoids:\n"
    "                 7p:DX,DY,DZ,RX,RY,RZ,PPM[,cf|pv][,exact] (metres, arc\n"
    "                 seconds, ppm; coordinate frame cf by default; rotations\n"
    "                 within ±1000\" unless exact, the scale within ±10000 ppm),\n"
    "                 3p:DX,DY,DZ, or @NAME, a set saved in the parameter file\n"
    "                 of --params (saved with its references, it is inverted\n"
    "                 exactly when used the other way round, refused between\n"
    "                 other ellipsoids)\n"
    "  --angles FMT   how B and L are written: deg (decimal degrees, the\n"
    "                 default), dms (30°30'30.50000\"), dmsdot (30.303050000, also\n"
    "                 read so; text with degree, minute or second marks reads as\n"
    "                 degrees, minutes and seconds in every format)\n"
    "\n"
    "Examples:\n"
    "  tessaro-cli point --from 54 --to CJ 2570000 430000\n"
    "  40155.7325 43391.9779\n"
    "  tessaro-cli point --from cgcs2000:blh --to cgcs2000:gk3:38 30.5 114.3 12.5\n"
    "  3375580.0002 38528799.7425 12.5000\n"
    "  tessaro-cli point --from cgcs2000:blh --to local:城区 --params survey.pcs 23.1 113.3 21.4\n",
    kOptions,
    RunPoint,
};

} // namespace cli
