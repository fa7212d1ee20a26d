#include "arguments.h"

#include "core/ascii.h"
#include "core/error.h"
#include "geodesy/shift_file.h"

#include <algorithm>

namespace cli {

std::optional<std::string> ParsedArguments::Value(std::string_view name) const {
    const auto it = values.find(name);
    if (it == values.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool ParsedArguments::Has(std::string_view name) const {
    return std::find(flags.begin(), flags.end(), name) != flags.end();
}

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
    if (const std::optional<core::CoordinateSystem> system = SystemFromArgument(*value)) {
        return *system;
    }
    try {
        return geodesy::ParseReference(*value);
    } catch (const core::Error &e) {
        throw UsageError(std::string(name) + ": '" + *value +
                         "' is no coordinate system (use 54, 80, CJ, M or N) and no reference "
                         "(such as cgcs2000:blh, xa80:gk3:38, EPSG:4490): " +
                         e.what());
    }
}

std::optional<std::pair<geodesy::Reference, geodesy::Reference>>
GeodeticEnds(const ParsedArguments &parsed) {
    const SystemOrReference from = RequiredSystemOrReference(parsed, "--from");
    const SystemOrReference to = RequiredSystemOrReference(parsed, "--to");
    const auto *fromReference = std::get_if<geodesy::Reference>(&from);
    const auto *toReference = std::get_if<geodesy::Reference>(&to);
    if (fromReference == nullptr && toReference == nullptr) {
        return std::nullopt;
    }
    if (fromReference == nullptr || toReference == nullptr) {
        const std::string plane = fromReference == nullptr ? "--from" : "--to";
        throw UsageError(plane + " names a plane system and " +
                         (fromReference == nullptr ? "--to" : "--from") +
                         " a geodetic reference: give two plane systems or two references");
    }
    return std::make_pair(*fromReference, *toReference);
}

geodesy::AngleFormat AnglesFromOptions(const ParsedArguments &parsed) {
    const std::optional<std::string> angles = parsed.Value("--angles");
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
        return geodesy::ParseShift(*text, geodesy::ShiftLookupFromFile(*path));
    } catch (const core::Error &e) {
        throw core::Error(std::string("--shift: ") + e.what() + " (parameter file " +
                          core::Quoted(*path) + ")");
    }
}

void RefuseGeodeticOptions(const ParsedArguments &parsed,
                           std::initializer_list<std::string_view> more) {
    const auto refuse = [&](std::string_view option) {
        if (parsed.Value(option) || parsed.Has(option)) {
            throw UsageError(std::string(option) +
                             " applies to geodetic references, not to plane systems");
        }
    };
    refuse("--shift");
    refuse("--angles");
    for (std::string_view option : more) {
        refuse(option);
    }
}

} // namespace cli
