/*
 * Tells which 3° and 6° Gauss–Krüger zones a longitude falls in and prints one line for each. The
 * handler reads the ellipsoid, the angle format and the two angles, checks the range of the
 * longitude, and has ZoneLine write both lines. The ellipsoid does not influence the zone numbers;
 * it is needed for the reference printed at the end of each line, which can be given to the point
 * command.
 */
#include "arguments.h"
#include "cli.h"
#include "commands.h"

#include "core/error.h"
#include "geodesy/ellipsoid.h"
#include "geodesy/reference.h"

#include <array>
#include <ostream>

namespace cli {

namespace {

constexpr std::array<OptionSpec, 2> kOptions = {{
    {"--ellipsoid", true},
    {"--angles", true},
}};

// One line: the zone, its central meridian (within −180° to 180°) and the
// reference to use.
std::string ZoneLine(const geodesy::Ellipsoid &ellipsoid, int width, int zone) {
    // Any width other than 3 is taken as 6. Zone 38 of 3° gives 3 * 38 = 114, and zone 20 of 6°
    // gives 6 * 20 - 3 = 117.
    int centralMeridian = width == 3 ? 3 * zone : 6 * zone - 3;
    // Meridians past 180° are turned to their western form: 3° zone 110 gives 330, printed as -30,
    // and 6° zone 60 gives 357, printed as -3. Exactly 180 stays as it is.
    if (centralMeridian > 180) {
        centralMeridian -= 360;
    }
    return std::to_string(width) + "° zone " + std::to_string(zone) + ", central meridian " +
           std::to_string(centralMeridian) + "°: " + geodesy::EllipsoidText(ellipsoid) + ":gk" +
           std::to_string(width) + ":" + std::to_string(zone) + '\n';
}

int RunZone(const ParsedArguments &parsed, std::ostream &out, std::ostream &) {
    const std::optional<std::string> datum = parsed.Value("--ellipsoid");
    if (!datum) {
        throw UsageError("option '--ellipsoid' is required");
    }
    geodesy::Ellipsoid ellipsoid;
    try {
        ellipsoid = geodesy::ParseEllipsoid(*datum);
    } catch (const core::Error &e) {
        // A datum that does not parse counts as a wrong command line, whereas a bad angle below
        // stays a core::Error.
        throw UsageError(std::string("--ellipsoid: ") + e.what());
    }
    const geodesy::AngleFormat angles = AnglesFromOptions(parsed);
    if (parsed.positionals.size() != 2) {
        throw UsageError("expected the latitude B and the longitude L of a point");
    }
    double latitude = 0;
    double longitude = 0;
    try {
        latitude = geodesy::ReadAngle(parsed.positionals[0], geodesy::AngleKind::Latitude, angles);
    } catch (const core::Error &e) {
        // The prefix tells the user which of the two angles was refused.
        throw e.WithPrefix("B: ");
    }
    try {
        longitude =
            geodesy::ReadAngle(parsed.positionals[1], geodesy::AngleKind::Longitude, angles);
    } catch (const core::Error &e) {
        throw e.WithPrefix("L: ");
    }
    // The range admits both ways of counting, -30 as well as 330. Written as a negated condition,
    // it also refuses NaN, for which both comparisons are false.
    if (!(longitude >= -180 && longitude <= 360)) {
        throw core::Error("L: longitude " + geodesy::ShortestText(longitude) +
                          " lies outside -180° to 360°");
    }
    (void)latitude; // read to refuse a point that is none; zones follow L alone
    // The width passed must match the zone function beside it, as ZoneLine does not check that the
    // two belong together.
    out << ZoneLine(ellipsoid, 3, geodesy::Zone3(longitude))
        << ZoneLine(ellipsoid, 6, geodesy::Zone6(longitude));
    return kExitOk;
}

} // namespace

const Command kZoneCommand = {
    "zone",
    "tell the 3° and 6° Gauss–Krüger zones of a point",
    "Usage: tessaro-cli zone --ellipsoid DATUM [--angles deg|dms|dmsdot] [--] B L\n"
    "\n"
    "Prints the 3° and the 6° Gauss–Krüger zone of the point with latitude B\n"
    "and longitude L (degrees, east positive, or degrees, minutes and seconds),\n"
    "each with its central meridian and the reference that converts into it:\n"
    "3° zone N has central meridian 3N°, 6° zone N 6N − 3°. Zones are counted\n"
    "round the globe, 1 to 120 and 1 to 60, as gk3:N and gk6:N take them: 3° zone\n"
    "120 has the meridian 0° (360°), zone 110 -30° (330°); 6° zone 60 has -3°\n"
    "(357°). The meridian is printed within -180° to 180°.\n"
    "\n"
    "  --ellipsoid DATUM  bj54, xa80, cgcs2000, wgs84 or a=A,rf=RF\n"
    "  --angles FMT       deg or dms (the default reads both), or dmsdot to read\n"
    "                     \"度.分秒\" such as 114.201000000 (text with degree,\n"
    "                     minute or second marks reads as such in every format)\n"
    "\n"
    "Example:\n"
    "  tessaro-cli zone --ellipsoid xa80 30.5 114.3\n"
    "  3° zone 38, central meridian 114°: xa80:gk3:38\n"
    "  6° zone 20, central meridian 117°: xa80:gk6:20\n",
    kOptions,
    RunZone,
};

} // namespace cli
