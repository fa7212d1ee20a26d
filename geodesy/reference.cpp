/*
 * Translates between the text of a coordinate reference and a Reference, and finds the zone of a
 * longitude. ParseReference cuts the text at its first colon, has the ellipsoid read from the left
 * part, splits the right part into form, argument and options, and takes the geoid off the options
 * before the rest is read. An EPSG code is looked up in a table of reference texts, so it ends in
 * the same parser. ReferenceText goes the other way and writes only what differs from the
 * defaults, while ReferenceCaption words a reference for display. Malformed input ends in a
 * core::Error.
 */
#include "reference.h"

#include "geoid.h"

#include "core/ascii.h"
#include "core/error.h"
#include "core/least_squares.h"
#include "core/number_text.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace geodesy {

namespace {

// A central meridian as the angle reader takes it back: the shortest
// decimal that reads as the same double, never with an exponent (in an
// angle an "e" is the east).
std::string MeridianText(double degrees) {
    // Negative zero compares equal to 0 as well and would otherwise be written as "-0".
    if (degrees == 0) {
        return "0";
    }
    // Without an exponent the longest shortest-form doubles, the very small ones, need fewer than
    // 350 characters, so the buffer cannot run out and the result's error code is not looked at.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string Quote(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Takes the whole text or nothing: "38a", " 38", "+38" and a number too large for int all give
// false. For "38a" @p value has already become 38, so it counts only when the result is true.
bool ReadInt(std::string_view text, int &value) {
    if (text.empty()) {
        return false;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ReadOptionNumber(std::string_view text, double &value) {
    core::Real real = 0;
    if (text.empty() || !core::ToNumber(text, real)) {
        return false;
    }
    value = static_cast<double>(real);
    // Tested after the conversion to double, since that is the value kept. On false @p value may
    // hold an unusable number.
    return std::isfinite(value);
}

// Zone @p zone counted round the globe into 1 to @p zones.
int RoundTheGlobe(int zone, int zones) {
    // The remainder of a negative number is negative in C++, hence the second addition: zone 0 of
    // 60 gives (−1 + 60) % 60 + 1 = 60, and zone 121 of 120 gives 1.
    return ((zone - 1) % zones + zones) % zones + 1;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           core::EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// Each entry pairs a code with a text that ParseReference must accept. Several codes share a text
// (4490 and 4480, 4326 and 4979), so a reference does not lead back to a single code.
std::vector<EpsgEntry> MakeEpsgTable() {
    std::vector<EpsgEntry> table = {
        {4214, "bj54:blh"},     {4610, "xa80:blh"},  {4490, "cgcs2000:blh"}, {4326, "wgs84:blh"},
        {4480, "cgcs2000:blh"}, {4979, "wgs84:blh"}, {4479, "cgcs2000:xyz"}, {4978, "wgs84:xyz"},
    };
    // Each datum's four runs: 6° zones 13–23 with the prefix, 6° central
    // meridians 75°–135° without, 3° zones 25–45 with, 3° meridians 75°–135°.
    auto sixZones = [&](int first, const char *datum) {
        // With first = 4491, zone 13 gets 4491 and zone 23 gets 4501.
        for (int zone = 13; zone <= 23; ++zone) {
            table.push_back(
                {first + zone - 13, std::string(datum) + ":gk6:" + std::to_string(zone)});
        }
    };
    auto sixMeridians = [&](int first, const char *datum) {
        for (int zone = 13; zone <= 23; ++zone) {
            // The loop runs over zones to keep the codes in step; the text holds the zone's
            // meridian instead: 6 · 13 − 3 = 75 for the first and 6 · 23 − 3 = 135 for the last.
            table.push_back(
                {first + zone - 13, std::string(datum) + ":gk:" + std::to_string(6 * zone - 3)});
        }
    };
    auto threeZones = [&](int first, const char *datum) {
        for (int zone = 25; zone <= 45; ++zone) {
            table.push_back(
                {first + zone - 25, std::string(datum) + ":gk3:" + std::to_string(zone)});
        }
    };
    auto threeMeridians = [&](int first, const char *datum) {
        for (int zone = 25; zone <= 45; ++zone) {
            // A 3° zone's meridian is three times its number, so zones 25 and 45 give 75° and
            // 135°.
            table.push_back(
                {first + zone - 25, std::string(datum) + ":gk:" + std::to_string(3 * zone)});
        }
    };
    // The runs must not overlap, because the lookup takes the first entry with a matching code.
    // For cgcs2000 they join without a gap: 4491–4501, 4502–4512, 4513–4533 and 4534–4554. The two
    // 6° runs of bj54 stand apart from its 3° runs and from each other.
    sixZones(4491, "cgcs2000");
    sixMeridians(4502, "cgcs2000");
    threeZones(4513, "cgcs2000");
    threeMeridians(4534, "cgcs2000");
    sixZones(2327, "xa80");
    sixMeridians(2338, "xa80");
    threeZones(2349, "xa80");
    threeMeridians(2370, "xa80");
    threeZones(2401, "bj54");
    threeMeridians(2422, "bj54");
    sixZones(21413, "bj54");
    sixMeridians(21453, "bj54");
    return table;
}

// Goes by the ellipsoid's name alone; one with any other name is described by its two defining
// numbers.
std::string DatumCaption(const Ellipsoid &e) {
    if (e.name == "bj54") {
        return "北京54";
    }
    if (e.name == "xa80") {
        return "西安80";
    }
    if (e.name == "cgcs2000") {
        return "CGCS2000";
    }
    if (e.name == "wgs84") {
        return "WGS84";
    }
    return "自定义椭球 (a=" + ShortestText(e.a) + " 1/f=" + ShortestText(e.rf) + ")";
}

// The parts of a reference text after "DATUM:": "FORM[:ARGUMENT][,OPTIONS]".
struct ReferenceParts {
    // The views point into the reference text and must not outlive it. hasArgument tells "gk:"
    // with an empty argument from "gk" with none.
    std::string_view form;
    std::string_view argument;
    bool hasArgument = false;
    std::string_view options;
};

ReferenceParts SplitFormText(std::string_view text, std::string_view rest) {
    const std::string quoted = Quote(text);
    ReferenceParts parts;
    // Whichever of the two separators comes first ends the form. "gk:114,fe=0" gives the form
    // "gk", the argument "114" and the options "fe=0"; in "blh,geoid=C:/g.gtx" the comma comes
    // first, so the colon of the path stays in the options.
    const std::size_t formEnd = rest.find_first_of(":,");
    parts.form = rest.substr(0, formEnd);
    if (formEnd != std::string_view::npos) {
        if (rest[formEnd] == ':') {
            parts.hasArgument = true;
            const std::string_view after = rest.substr(formEnd + 1);
            const std::size_t comma = after.find(',');
            parts.argument = after.substr(0, comma);
            if (comma != std::string_view::npos) {
                parts.options = after.substr(comma + 1);
                if (parts.options.empty()) {
                    throw core::Error(core::ErrorKind::NotAReference, {std::string(text)},
                                      quoted + " ends with a comma");
                }
            }
        } else {
            parts.options = rest.substr(formEnd + 1);
            if (parts.options.empty()) {
                throw core::Error(core::ErrorKind::NotAReference, {std::string(text)},
                                  quoted + " ends with a comma");
            }
        }
    }
    return parts;
}

// The central meridian, zone and prefix of a Gauss–Krüger form (gk:L0, gk3:N, gk6:N).
void ReadGaussKrugerForm(std::string_view text, const ReferenceParts &parts, Reference &ref) {
    const std::string quoted = Quote(text);
    const std::string_view form = parts.form;
    const std::string_view argument = parts.argument;
    const bool hasArgument = parts.hasArgument;
    ref.form = Form::Gk;
    if (core::EqualsIgnoringAsciiCase(form, "gk")) {
        if (!hasArgument || argument.empty()) {
            throw core::Error(core::ErrorKind::NotAReference, {std::string(text)},
                              quoted + ": gk needs a central meridian (DATUM:gk:L0)");
        }
        ref.centralMeridian = ReadAngleOf(argument, "central meridian", AngleFormat::Degrees);
        // The range takes in both ways of counting longitude, ±180° and 0° to 360°; nothing is
        // reduced to one of them here.
        if (ref.centralMeridian < -180 || ref.centralMeridian > 360) {
            throw core::Error(core::ErrorKind::MeridianOutOfRange, {std::string(text)},
                              quoted + ": the central meridian must lie between -180° and 360°");
        }
    } else if (core::EqualsIgnoringAsciiCase(form, "gk3") ||
               core::EqualsIgnoringAsciiCase(form, "gk6")) {
        ref.zoneWidth = core::EqualsIgnoringAsciiCase(form, "gk3") ? 3 : 6;
        // Full circles of zones: 360 / 3 and 360 / 6.
        const int zones = ref.zoneWidth == 3 ? 120 : 60;
        if (!hasArgument || !ReadInt(argument, ref.zone) || ref.zone < 1 || ref.zone > zones) {
            throw core::Error(core::ErrorKind::ZoneOutOfRange,
                              {std::string(text), std::to_string(zones)},
                              quoted + ": " + std::string(form) +
                                  " needs a zone number from 1 to " + std::to_string(zones));
        }
        // gk3:38 has its meridian at 3 · 38 = 114°, gk6:19 at 6 · 19 − 3 = 111°.
        ref.centralMeridian = ref.zoneWidth == 3 ? 3.0 * ref.zone : 6.0 * ref.zone - 3;
        // A zone form carries the prefix unless the option "noprefix" clears it, so the options
        // must be read after the form.
        ref.prefix = true;
    } else {
        throw core::Error(core::ErrorKind::NotAReference, {std::string(text)},
                          quoted + ": '" + std::string(form) +
                              "' is no form of coordinates (use blh, xyz, gk, gk3 or gk6)");
    }
}

// Which options of a Gauss–Krüger reference were given: each once at most.
struct OptionsSeen {
    bool k0 = false;
    bool falseEasting = false;
    bool falseNorthing = false;
    bool prefix = false; ///< prefix or noprefix
};

// Reads one option ("k0=K", "fe=M", "fn=M", "prefix", "noprefix") into @p ref.
void ReadGaussKrugerOption(std::string_view text, std::string_view option, OptionsSeen &seen,
                           Reference &ref) {
    const std::string quoted = Quote(text);
    // The branches only choose which flag and which number the option concerns; the checks after
    // them are shared. A target that stays null marks the two prefix words, which carry no value.
    bool *given = nullptr;
    double *target = nullptr;
    if (StartsWithIgnoringCase(option, "k0=")) {
        given = &seen.k0;
        target = &ref.k0;
    } else if (StartsWithIgnoringCase(option, "fe=")) {
        given = &seen.falseEasting;
        target = &ref.falseEasting;
    } else if (StartsWithIgnoringCase(option, "fn=")) {
        given = &seen.falseNorthing;
        target = &ref.falseNorthing;
    } else if (core::EqualsIgnoringAsciiCase(option, "prefix") ||
               core::EqualsIgnoringAsciiCase(option, "noprefix")) {
        given = &seen.prefix;
    } else {
        throw core::Error(core::ErrorKind::NotAReference, {std::string(text)},
                          quoted + ": '" + std::string(option) +
                              "' is no option (use k0=K, fe=M, fn=M, prefix or noprefix)");
    }
    // "prefix" and "noprefix" share one flag, so giving both is refused like a repeated option.
    if (*given) {
        throw core::Error(core::ErrorKind::NotAReference, {std::string(text)},
                          quoted + ": '" + std::string(option) + "' is given twice");
    }
    *given = true;
    if (target != nullptr) {
        // "k0=", "fe=" and "fn=" are all three characters long, which the fixed offset relies on;
        // a longer option name would need its own. The number goes straight into the reference,
        // which is abandoned when a check below throws.
        if (!ReadOptionNumber(option.substr(3), *target)) {
            throw core::Error(core::ErrorKind::NotANumber, {std::string(option.substr(3))},
                              quoted + ": '" + std::string(option) + "' holds no number");
        }
        // Comparing the pointers tells the scale, which has its own narrow bounds, from the two
        // offsets in metres, which need only be in coordinate range.
        if (target == &ref.k0 && !(ref.k0 >= 0.5 && ref.k0 <= 2)) {
            throw core::Error(core::ErrorKind::ScaleOutOfRange, {std::string(text)},
                              quoted + ": k0 must lie between 0.5 and 2");
        }
        if (target != &ref.k0 && !core::InCoordinateRange(*target)) {
            throw core::Error(core::ErrorKind::OutOfRange, {std::string(option.substr(3))},
                              quoted + ": '" + std::string(option) + "' is out of range");
        }
    } else {
        ref.prefix = core::EqualsIgnoringAsciiCase(option, "prefix");
        // The zone width is set by ReadGaussKrugerForm, so "gk:114,prefix" is refused here, while
        // "gk:114,noprefix" passes and changes nothing.
        if (ref.prefix && ref.zoneWidth == 0) {
            throw core::Error(core::ErrorKind::NotAReference, {std::string(text)},
                              quoted + ": prefix needs a zone (use gk3:N or gk6:N)");
        }
    }
}

// The comma-separated options of a Gauss–Krüger reference.
void ReadGaussKrugerOptions(std::string_view text, std::string_view options, Reference &ref) {
    OptionsSeen seen;
    while (!options.empty()) {
        const std::size_t comma = options.find(',');
        const std::string_view option = options.substr(0, comma);
        options = comma == std::string_view::npos ? std::string_view() : options.substr(comma + 1);
        // In "fe=0," the rest is empty although a comma was found; without this test the loop
        // would simply end and accept the text. An empty option in the middle, as in "fe=0,,fn=0",
        // is refused as an unknown option instead.
        if (comma != std::string_view::npos && options.empty()) {
            throw core::Error(core::ErrorKind::NotAReference, {std::string(text)},
                              Quote(text) + " ends with a comma");
        }
        ReadGaussKrugerOption(text, option, seen, ref);
    }
}

// Takes "geoid=MODEL" off the end of the options: MODEL is the rest of the
// text, so that a path may hold commas.
void ReadGeoidOption(std::string_view text, ReferenceParts &parts, Reference &ref) {
    // A reference, not a copy: cutting the geoid off here is what the caller sees in its parts
    // afterwards.
    std::string_view &options = parts.options;
    std::size_t at = std::string_view::npos;
    // Looks only at the start of the text and after each comma, so "geoid=" within another
    // option's value is not taken. In "k0=1,geoid=a,b.gtx" it is found at 5; the model is
    // "a,b.gtx" and "k0=1" remains.
    for (std::size_t start = 0; start < options.size();) {
        if (StartsWithIgnoringCase(options.substr(start), "geoid=")) {
            at = start;
            break;
        }
        const std::size_t comma = options.find(',', start);
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    if (at == std::string_view::npos) {
        return;
    }
    ref.geoid = std::string(options.substr(at + 6));
    // The comma before "geoid=" goes too, or the option reader would refuse the rest for ending
    // with a comma.
    options = at == 0 ? std::string_view() : options.substr(0, at - 1);
    const std::string quoted = Quote(text);
    if (ref.geoid.empty()) {
        throw core::Error(core::ErrorKind::NotAReference, {std::string(text)},
                          quoted + ": geoid= names no model (use geoid=egm96 or geoid=PATH)");
    }
    if (core::EqualsIgnoringAsciiCase(ref.geoid, kEgm96)) {
        // One spelling is kept for every letter case, because ReferenceCaption compares the model
        // with kEgm96 exactly.
        ref.geoid = std::string(kEgm96);
        // Decided by shape and not by the datum's name. The ellipsoids of WGS 84 and CGCS2000
        // share their semi-major axis and differ by about 0.1 mm at the pole, far below what the
        // model resolves.
        if (!ref.ellipsoid.SameShape(Wgs84()) && !ref.ellipsoid.SameShape(Cgcs2000())) {
            throw core::Error(core::ErrorKind::NotAReference, {std::string(text)},
                              quoted +
                                  ": EGM96 gives heights above the WGS 84 ellipsoid, so "
                                  "geoid=egm96 belongs to wgs84 and cgcs2000 references (convert "
                                  "with a datum shift first, or give a model of this ellipsoid "
                                  "as geoid=PATH)");
        }
    }
}

} // namespace

Reference ParseReference(std::string_view text) {
    const std::string quoted = Quote(text);
    // Must be tested before the split at the colon, which would take "EPSG" for the name of a
    // datum.
    if (StartsWithIgnoringCase(text, "epsg:")) {
        int code = 0;
        if (!ReadInt(text.substr(5), code)) {
            throw core::Error(core::ErrorKind::NotAnEpsgCode, {std::string(text)},
                              quoted + " is no EPSG code (use EPSG:N)");
        }
        return ReferenceFromEpsg(code);
    }
    // Only the first colon ends the datum; later ones belong to the form's argument or to a geoid
    // path.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        throw core::Error(core::ErrorKind::NotAReference, {std::string(text)},
                          quoted +
                              " is no coordinate reference (use DATUM:blh, DATUM:xyz, DATUM:gk:L0, "
                              "DATUM:gk3:N, DATUM:gk6:N or EPSG:N)");
    }
    Reference ref;
    ref.ellipsoid = ParseEllipsoid(text.substr(0, colon));
    ReferenceParts parts = SplitFormText(text, text.substr(colon + 1));
    // Has to run before the options are judged: "blh,geoid=egm96" leaves none and passes the test
    // below that refuses options for blh and xyz. It also needs the ellipsoid set above, for the
    // check on EGM96.
    ReadGeoidOption(text, parts, ref);
    const std::string_view form = parts.form;
    if (core::EqualsIgnoringAsciiCase(form, "blh") || core::EqualsIgnoringAsciiCase(form, "xyz")) {
        ref.form = core::EqualsIgnoringAsciiCase(form, "blh") ? Form::Blh : Form::Xyz;
        if (parts.hasArgument) {
            throw core::Error(core::ErrorKind::NotAReference, {std::string(text)},
                              quoted + ": the form '" + std::string(form) + "' takes no argument");
        }
        if (!parts.options.empty()) {
            throw core::Error(core::ErrorKind::NotAReference, {std::string(text)},
                              quoted + ": options belong to the Gauss–Krüger forms only");
        }
        if (ref.form == Form::Xyz && !ref.geoid.empty()) {
            throw core::Error(core::ErrorKind::NotAReference, {std::string(text)},
                              quoted + ": geocentric coordinates have no height above a geoid");
        }
        return ref;
    }
    // The form comes first, since it sets the zone width and the default prefix that the options
    // check and change.
    ReadGaussKrugerForm(text, parts, ref);
    ReadGaussKrugerOptions(text, parts.options, ref);
    return ref;
}

std::string ReferenceText(const Reference &ref) {
    std::string text = EllipsoidText(ref.ellipsoid) + ":";
    // The geoid comes last: its path takes the rest of the text.
    const std::string geoid = ref.geoid.empty() ? std::string() : ",geoid=" + ref.geoid;
    switch (ref.form) {
    case Form::Blh:
        return text + "blh" + geoid;
    case Form::Xyz:
        return text + "xyz";
    case Form::Gk:
        break;
    }
    // The meridian is left out for a zone form because the zone number determines it on reading.
    if (ref.zoneWidth != 0) {
        text += (ref.zoneWidth == 3 ? "gk3:" : "gk6:") + std::to_string(ref.zone);
    } else {
        text += "gk:" + MeridianText(ref.centralMeridian);
    }
    // The values 1, 500000 and 0 compared here must stay equal to the defaults of Reference. If a
    // default changed there alone, a text written without the option would read back as another
    // reference.
    if (ref.k0 != 1) {
        text += ",k0=" + ShortestText(ref.k0);
    }
    if (ref.falseEasting != 500000) {
        text += ",fe=" + ShortestText(ref.falseEasting);
    }
    if (ref.falseNorthing != 0) {
        text += ",fn=" + ShortestText(ref.falseNorthing);
    }
    // Only the missing prefix is written, since gk3 and gk6 imply it; a reference by meridian has
    // no zone and needs neither word.
    if (ref.zoneWidth != 0 && !ref.prefix) {
        text += ",noprefix";
    }
    return text + geoid;
}

// For display only, as ParseReference does not read it. The scale, the false origin and the prefix
// are not shown, so references that differ in these alone share a caption.
std::string ReferenceCaption(const Reference &ref) {
    std::string text = DatumCaption(ref.ellipsoid);
    const std::string geoid =
        ref.geoid.empty() ? std::string()
                          : "，H 为 " + (ref.geoid == kEgm96 ? std::string("EGM96") : ref.geoid) +
                                " 大地水准面之上的高程";
    switch (ref.form) {
    case Form::Blh:
        return text + " 大地坐标 (B L H)" + geoid;
    case Form::Xyz:
        return text + " 空间直角坐标 (X Y Z)";
    case Form::Gk:
        break;
    }
    text += " 高斯平面坐标 (x y H)";
    if (ref.zoneWidth != 0) {
        text += " " + std::to_string(ref.zoneWidth) + "°带 带号 " + std::to_string(ref.zone);
    } else {
        text += " 任意中央子午线";
    }
    text += " 中央子午线 " + MeridianText(ref.centralMeridian) + "°";
    return text + geoid;
}

std::span<const EpsgEntry> EpsgTable() {
    // Built on the first call and kept until the program ends, so the span and the entries seen
    // through it stay valid for callers.
    static const std::vector<EpsgEntry> table = MakeEpsgTable();
    return table;
}

Reference ReferenceFromEpsg(int code) {
    for (const EpsgEntry &entry : EpsgTable()) {
        if (entry.code == code) {
            // Calls back into the parser that may have led here; this ends because no text in the
            // table starts with "epsg:".
            return ParseReference(entry.reference);
        }
    }
    throw core::Error(core::ErrorKind::UnsupportedEpsgCode, {std::to_string(code)},
                      "EPSG:" + std::to_string(code) +
                          " is not a supported code (geographic, geocentric and Gauss–Krüger CRSs "
                          "of Beijing 1954, Xi'an 1980, CGCS2000 and WGS 84)");
}

int Zone3(double longitude) {
    // Keeps the conversion to int below within range and refuses NaN and infinities.
    if (!(std::fabs(longitude) <= 1e6)) {
        throw core::Error(core::ErrorKind::InvalidOperation, {}, core::kInvalidOperationText);
    }
    // Zones are centred on their meridians, hence the shift by half a width: 114° gives 115.5 / 3
    // = 38.5, zone 38. The border at 112.5° gives exactly 38 and so belongs to the eastern zone,
    // and 0° gives 0, which becomes zone 120.
    return RoundTheGlobe(static_cast<int>(std::floor((longitude + 1.5) / 3)), 120);
}

int Zone6(double longitude) {
    if (!(std::fabs(longitude) <= 1e6)) {
        throw core::Error(core::ErrorKind::InvalidOperation, {}, core::kInvalidOperationText);
    }
    // Zones start at multiples of 6°, so 114° gives 19 + 1 = 20, the zone from 114° to 120°. 180°
    // gives 31, and −180° gives −29, which wraps to 31 as well.
    return RoundTheGlobe(static_cast<int>(std::floor(longitude / 6)) + 1, 60);
}

bool OutsideItsZone(const Reference &reference, double longitude) {
    // A reference without a zone, or a longitude that the zone functions would refuse with an
    // exception, counts as not outside.
    if (reference.form != Form::Gk || reference.zoneWidth == 0 || !(std::fabs(longitude) <= 1e6)) {
        return false;
    }
    const int zone = reference.zoneWidth == 3 ? Zone3(longitude) : Zone6(longitude);
    // Stricter than the prefix test of GaussKruger: for gk3:38 a longitude of 116° belongs to zone
    // 39 and gives true here, although about 2° from the meridian y still lies within zone 38's
    // million for the usual false easting.
    return zone != reference.zone;
}

} // namespace geodesy
