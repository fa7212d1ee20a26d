/*
 * Solves a site from a file of common points, prints its report and saves the site on request.
 * Options are checked first, then the points are read, solved and reported, so a wrong command
 * line is refused before the points file is opened. Errors from the parsing and solving calls are
 * caught and thrown again with the option or file they concern. Saving comes after the solve and
 * the report text, and before anything is printed.
 */
#include "site_calibrate.h"

#include "cli.h"

#include "core/ascii.h"
#include "core/atomic_file.h"
#include "core/error.h"
#include "core/text_encoding.h"
#include "core/text_lines.h"
#include "geodesy/reference.h"
#include "site/site_chain.h"
#include "site/site_file.h"
#include "site/site_report.h"
#include "site/site_solver.h"

#include <ostream>

namespace cli {

namespace {

// Gives the reference the points are measured in. A local grid is looked for first, so that it
// gets a message of its own; a plane system is refused at the end, because only a geodetic
// reference can be the source.
geodesy::Reference SourceReference(const ParsedArguments &parsed) {
    const std::optional<std::string> value = parsed.Value("--from");
    if (value && site::LocalGridName(*value)) {
        throw UsageError("--from: a site is solved from GNSS points, not from a local grid (" +
                         *value + ")");
    }
    const SystemOrReference from = RequiredSystemOrReference(parsed, "--from");
    if (const auto *reference = std::get_if<geodesy::Reference>(&from)) {
        return *reference;
    }
    throw UsageError("--from names a plane system: a site is solved from points in a geodetic "
                     "reference (such as cgcs2000:blh)");
}

// Gives the plane the site is fitted on, with the geoid from --geoid merged in when --plane names
// none.
geodesy::Reference PlaneReference(const ParsedArguments &parsed) {
    const std::optional<std::string> text = parsed.Value("--plane");
    if (!text) {
        throw UsageError("--to local needs --plane PLANE, the Gauss–Krüger plane the site is "
                         "fitted on (such as cgcs2000:gk:114)");
    }
    geodesy::Reference plane;
    try {
        plane = geodesy::ParseReference(*text);
    } catch (const core::Error &e) {
        throw UsageError("--plane: '" + *text + "' is no reference: " + e.what());
    }
    // This stands outside the try block, so its error keeps its own wording instead of being
    // reported as text that is no reference.
    site::RequireGaussKrugerPlane(plane, *text);
    if (const std::optional<std::string> geoid = parsed.Value("--geoid")) {
        if (!plane.geoid.empty()) {
            throw UsageError("--geoid is given twice: in --plane and as --geoid");
        }
        try {
            // The geoid is added by writing the plane as text, appending ",geoid=" and parsing the
            // whole again, so it passes through the same parser as one written inside --plane.
            plane = geodesy::ParseReference(geodesy::ReferenceText(plane) + ",geoid=" + *geoid);
        } catch (const core::Error &e) {
            throw UsageError("--geoid: " + std::string(e.what()));
        }
    }
    return plane;
}

} // namespace

// Blanks around the word and its letter case do not matter, so " Local " counts. The whole value
// must match: local:NAME does not, nor does a missing --to.
bool AsksForSite(const ParsedArguments &parsed) {
    const std::optional<std::string> to = parsed.Value("--to");
    return to && core::EqualsIgnoringAsciiCase(core::TrimBlanks(*to), "local");
}

int RunSiteCalibrate(const ParsedArguments &parsed, std::ostream &out, std::ostream &err) {
    for (std::string_view option : {"--model", "--convention"}) {
        if (parsed.Value(option)) {
            throw UsageError(std::string(option) +
                             " belongs to a datum shift solve, not to a site");
        }
    }
    if (parsed.Has("--exact")) {
        throw UsageError("--exact belongs to a datum shift solve, not to a site");
    }
    site::SiteSolveOptions options;
    options.source = SourceReference(parsed);
    const geodesy::AngleFormat angles = AnglesFromOptions(parsed);
    if (const std::optional<std::string> height = parsed.Value("--height")) {
        try {
            options.height = site::ParseHeightRequest(*height);
        } catch (const core::Error &e) {
            throw UsageError(std::string("--height: ") + e.what());
        }
    }
    const std::optional<std::string> savePath = parsed.Value("--save");
    const std::optional<std::string> name = parsed.Value("--name");
    // Both or neither may be given. The save step below relies on this when it reads the name
    // after testing only the path.
    if (savePath.has_value() != name.has_value()) {
        throw UsageError("--save FILE and --name NAME go together: the site is saved under a name");
    }
    if (name && !site::IsValidSiteName(*name)) {
        throw UsageError("--name: '" + *name +
                         "' cannot name a site (empty, blanks at an end, a \"]\" or a line break)");
    }
    if (parsed.positionals.size() != 1) {
        throw UsageError("expected one file of common points");
    }
    options.plane = PlaneReference(parsed);
    options.shift = ShiftFromOptions(parsed);
    // Without a shift, source and plane must share the shape of their ellipsoid; bj54 points on a
    // cgcs2000 plane, for example, need one.
    if (!options.shift && !options.source.ellipsoid.SameShape(options.plane.ellipsoid)) {
        throw core::Error("the source " + geodesy::ReferenceText(options.source) +
                          " and the plane " + geodesy::ReferenceText(options.plane) +
                          " lie on different ellipsoids: give the datum shift between them "
                          "with --shift 7p:DX,DY,DZ,RX,RY,RZ,PPM, --shift 3p:DX,DY,DZ or "
                          "--shift @NAME");
    }
    if (options.shift) {
        try {
            // The result is not used: the call is made for its exception, so a shift that does not
            // suit these two ellipsoids is reported under --shift before the points are read.
            geodesy::ShiftUsedInverted(*options.shift, options.source.ellipsoid,
                                       options.plane.ellipsoid);
        } catch (const core::Error &e) {
            throw core::Error(std::string("--shift: ") + e.what());
        }
    }

    const std::string &pointsPath = parsed.positionals.front();
    const std::string text =
        core::TextOfFile(core::ReadWholeFile(pointsPath), core::Quoted(pointsPath));
    std::vector<site::SitePoint> points;
    try {
        points = site::ReadSitePoints(text, options.source, angles);
    } catch (const core::Error &e) {
        throw core::Error(core::Quoted(pointsPath) + ", " + e.what());
    }
    site::SiteSolution solution;
    try {
        solution = site::SolveSite(points, options);
    } catch (const core::Error &e) {
        throw core::Error("cannot solve the site from " + core::Quoted(pointsPath) + ": " +
                          e.what());
    }
    // Built before the file is touched: a failure leaves it as it was.
    const std::string report = site::FormatSiteReport(solution);
    if (savePath) {
        // If saving throws, the report is not printed, so a printed report means that any
        // requested save has returned.
        site::SaveSite(*savePath, {*name, solution.site});
    }
    out << report;
    // The warnings go to the error stream, apart from a report redirected to a file, and the exit
    // status stays that of success.
    for (const std::string &warning : site::SiteSolveWarnings(solution)) {
        err << "tessaro-cli calibrate: " << warning << '\n';
    }
    return kExitOk;
}

} // namespace cli
