/*
 * Turns the options of a parsed command line into what a command works with: plane systems,
 * routes, geodetic ends, angle formats and datum shifts. The option readers share one
 * ParsedArguments and never change it, so they can be called in any order. A word is tried as a
 * plane system before it is tried as a reference, and GeodeticEnds looks for the local:NAME form
 * ahead of both. A badly worded option raises UsageError; a missing route, or trouble with a
 * parameter file or what it holds, raises core::Error.
 */
#include "arguments.h"

#include "core/ascii.h"
#include "core/atomic_file.h"
#include "core/error.h"
#include "geodesy/shift_file.h"
#include "site/site_file.h"

#include <algorithm>
#include <variant>

namespace cli {

// The map's transparent comparator (std::less<>) takes the string_view as it is. An option given
// with an empty value comes back as an empty string, which is not the same as nullopt for one not
// given.
std::optional<std::string> ParsedArguments::Value(std::string_view name) const {
    const auto it = values.find(name);
    if (it == values.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Looks among the flags alone: an option that carries a value is never found here, however it was
// given.
bool ParsedArguments::Has(std::string_view name) const {
    return std::find(flags.begin(), flags.end(), name) != flags.end();
}

// Short names match in any letter case, so "cj" gives CJ; a text that matches none of them is then
// compared as a caption.
std::optional<core::CoordinateSystem> SystemFromArgument(std::string_view text) {
    for (core::CoordinateSystem system : core::kAllSystems) {
        if (core::EqualsIgnoringAsciiCase(text, core::ShortName(system))) {
            return system;
        }
    }
    return core::SystemFromCaption(text);
}

core::CoordinateSystem RequiredSystem(const ParsedArguments &parsed, std::string_view name) {
    const std::optional<std::string> value = parsed.Value(name);
    if (!value) {
        throw UsageError("option '" + std::string(name) + "' is required");
    }
    const std::optional<core::CoordinateSystem> system = SystemFromArgument(*value);
    if (!system) {
        throw UsageError("'" + *value + "' is no coordinate system (use 54, 80, CJ, M or N)");
    }
    return *system;
}

core::Route RequiredRoute(core::CoordinateSystem source, core::CoordinateSystem target) {
    const std::optional<core::Route> route = core::ConversionRoute(source, target);
    // Both systems are valid by now and only the pair has no route, hence core::Error instead of
    // UsageError.
    if (!route) {
        throw core::Error("there is no conversion from " + std::string(core::Caption(source)) +
                          " to " + std::string(core::Caption(target)));
    }
    return *route;
}

SystemOrReference RequiredSystemOrReference(const ParsedArguments &parsed, std::string_view name) {
    const std::optional<std::string> value = parsed.Value(name);
    if (!value) {
        throw UsageError("option '" + std::string(name) + "' is required");
    }
    // A word that names a plane system returns here and never reaches ParseReference.
    if (const std::optional<core::CoordinateSystem> system = SystemFromArgument(*value)) {
        return *system;
    }
    try {
        return geodesy::ParseReference(*value);
    } catch (const core::Error &e) {
        // The parser's core::Error becomes a UsageError, because the fault lies in the option's
        // wording; the parser's own reason closes the message.
        throw UsageError(std::string(name) + ": '" + *value +
                         "' is no coordinate system (use 54, 80, CJ, M or N) and no reference "
                         "(such as cgcs2000:blh, xa80:gk3:38, EPSG:4490): " +
                         e.what());
    }
}

namespace {

// The site of "local:NAME" given with option @p option.
site::ChainEnd LocalGridEnd(const ParsedArguments &parsed, std::string_view option,
                            const std::string &name) {
    const std::string given = "local:" + name;
    // Tested before --params, so a bare "local:" is told about the missing name even when the
    // parameter file is missing too.
    if (name.empty()) {
        throw UsageError(std::string(option) +
                         ": 'local:' names no site (local:NAME, a site saved in the "
                         "parameter file of --params)");
    }
    const std::optional<std::string> path = parsed.Value("--params");
    if (!path) {
        throw UsageError(std::string(option) + ": " + given +
                         " is a site saved in a parameter file: give --params FILE");
    }
    const std::string where = " (parameter file " + core::Quoted(*path) + ")";
    // Declared outside the try block because the site names are taken from the same text further
    // down when the search finds nothing.
    std::string text;
    std::optional<site::StoredSite> found;
    try {
        text = core::ReadWholeFile(*path);
        found = site::FindSite(text, name);
    } catch (const core::Error &e) {
        throw core::Error(std::string(option) + ": " + e.what() + where);
    }
    if (found) {
        return site::SiteEnd(*found);
    }
    // The names of the sites the file holds, to show what it offers; a
    // site that cannot be read is not one of them.
    std::string held;
    // Builds a comma-separated list: sites A and B give "its sites are A, B". An empty list
    // selects the message that the file holds no site.
    for (const std::string &other : site::SiteNames(text)) {
        held += (held.empty() ? "" : ", ") + other;
    }
    throw core::Error(std::string(option) + ": there is no site '" + name + "'" + where +
                      (held.empty() ? "; the file holds no site" : "; its sites are " + held));
}

// What option @p name names among the geodetic ends: a plane system, a
// reference or a site.
std::variant<core::CoordinateSystem, site::ChainEnd> EndOf(const ParsedArguments &parsed,
                                                           std::string_view name) {
    // A missing option is not refused here: it falls through to RequiredSystemOrReference, which
    // raises the "is required" error.
    if (const std::optional<std::string> value = parsed.Value(name)) {
        if (const std::optional<std::string> site = site::LocalGridName(*value)) {
            return LocalGridEnd(parsed, name, *site);
        }
    }
    const SystemOrReference end = RequiredSystemOrReference(parsed, name);
    if (const auto *system = std::get_if<core::CoordinateSystem>(&end)) {
        return *system;
    }
    return site::ReferenceEnd(std::get<geodesy::Reference>(end));
}

} // namespace

std::optional<std::pair<site::ChainEnd, site::ChainEnd>>
GeodeticEnds(const ParsedArguments &parsed) {
    // Both are read before either is judged, so that a bad --to is named
    // even when --from names a plane system.
    const auto from = EndOf(parsed, "--from");
    const auto to = EndOf(parsed, "--to");
    // A null pointer stands for a plane system. Two nulls return nullopt, which tells the caller
    // to go on with plane systems; exactly one null is a mixed pair and is refused.
    const auto *fromEnd = std::get_if<site::ChainEnd>(&from);
    const auto *toEnd = std::get_if<site::ChainEnd>(&to);
    if (fromEnd == nullptr && toEnd == nullptr) {
        return std::nullopt;
    }
    if (fromEnd == nullptr || toEnd == nullptr) {
        // The side with the null pointer is the plane one. For --from 54 --to cgcs2000:blh the
        // message reads "--from names a plane system and --to a geodetic reference".
        const std::string plane = fromEnd == nullptr ? "--from" : "--to";
        throw UsageError(plane + " names a plane system and " +
                         (fromEnd == nullptr ? "--to" : "--from") +
                         " a geodetic reference: give two plane systems or two references");
    }
    // Copies the ends, since the pointers refer to local variants that end with this call.
    return std::make_pair(*fromEnd, *toEnd);
}

geodesy::AngleFormat AnglesFromOptions(const ParsedArguments &parsed) {
    const std::optional<std::string> angles = parsed.Value("--angles");
    // The words are compared exactly, so "DMS" is refused although "dms" is accepted.
    if (!angles || *angles == "deg") {
        return geodesy::AngleFormat::Degrees;
    }
    if (*angles == "dms") {
        return geodesy::AngleFormat::Dms;
    }
    if (*angles == "dmsdot") {
        return geodesy::AngleFormat::DmsDot;
    }
    throw UsageError("--angles: '" + *angles + "' is no angle format (use deg, dms or dmsdot)");
}

std::optional<geodesy::Shift> ShiftFromOptions(const ParsedArguments &parsed) {
    const std::optional<std::string> text = parsed.Value("--shift");
    if (!text) {
        return std::nullopt;
    }
    // Anything but "@" followed by a name is parsed without a file, and a bare "@" goes the same
    // way because it names no set. Errors here concern the option's text, hence UsageError.
    if (!text->starts_with('@') || *text == "@") {
        try {
            return geodesy::ParseShift(*text);
        } catch (const core::Error &e) {
            throw UsageError(std::string("--shift: ") + e.what());
        }
    }
    const std::optional<std::string> path = parsed.Value("--params");
    if (!path) {
        throw UsageError("--shift: a saved set (" + *text +
                         ") is read from the parameter file given with --params FILE");
    }
    try {
        // The lookup is created inside the try block, so a failure in creating it also gets the
        // option and the file name added.
        return geodesy::ParseShift(*text, geodesy::ShiftLookupFromFile(*path));
    } catch (const core::Error &e) {
        throw core::Error(std::string("--shift: ") + e.what() + " (parameter file " +
                          core::Quoted(*path) + ")");
    }
}

void RefuseGeodeticOptions(const ParsedArguments &parsed,
                           std::initializer_list<std::string_view> more) {
    const auto refuse = [&](std::string_view option) {
        // Both places are asked because the caller's list may mix options with a value, such as
        // --model, and flags, such as --exact.
        if (parsed.Value(option) || parsed.Has(option)) {
            throw UsageError(std::string(option) +
                             " applies to geodetic references, not to plane systems");
        }
    };
    // The order of these checks, not the order on the command line, decides which option is named
    // when several are given.
    refuse("--shift");
    refuse("--angles");
    for (std::string_view option : more) {
        refuse(option);
    }
}

} // namespace cli
