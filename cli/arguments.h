#pragma once

#include "core/conversion_route.h"
#include "core/coordinate_system.h"
#include "geodesy/angle_text.h"
#include "geodesy/reference.h"
#include "geodesy/shift.h"
#include "site/site_chain.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace cli {

/// A command line that does not follow a command's usage (exit status 2).
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string &text) : std::runtime_error(text) {}
};

/// An option a command accepts: "--name VALUE" (or "--name=VALUE") when it
/// takes a value, "--name" alone otherwise.
struct OptionSpec {
    std::string_view name; ///< with its leading "--"
    bool takesValue;
};

/// A command line as the parser left it: the options given and the
/// positional arguments.
struct ParsedArguments {
    std::map<std::string, std::string, std::less<>> values; ///< options with a value
    std::vector<std::string> flags;                         ///< options without one
    std::vector<std::string> positionals;

    /// The value of @p name, if given.
    std::optional<std::string> Value(std::string_view name) const;
    /// Whether the flag @p name was given.
    bool Has(std::string_view name) const;
};

/// The system named by a command-line word: "54", "80", "CJ", "M" or "N" in
/// any letter case, or a system's exact caption ("1954北京坐标").
std::optional<core::CoordinateSystem> SystemFromArgument(std::string_view text);

/// The system of the required option @p name (such as "--from").
/// @throws UsageError when it is missing or names no system
core::CoordinateSystem RequiredSystem(const ParsedArguments &parsed, std::string_view name);

/// The conversion from @p source to @p target.
/// @throws core::Error "there is no conversion from CAPTION to CAPTION"
core::Route RequiredRoute(core::CoordinateSystem source, core::CoordinateSystem target);

/// What "--from" or "--to" names: one of the five plane systems (as
/// SystemFromArgument reads it), or a geodetic reference
/// (geodesy::ParseReference: "cgcs2000:blh", "xa80:gk3:38", "EPSG:4490").
using SystemOrReference = std::variant<core::CoordinateSystem, geodesy::Reference>;

/// The system or reference of the required option @p name.
/// @throws UsageError when it is missing, or is neither a system nor a
///         reference (naming the option and why the reference is refused)
SystemOrReference RequiredSystemOrReference(const ParsedArguments &parsed, std::string_view name);

/// The ends "--from" and "--to" name when both are geodetic: a reference,
/// or "local:NAME", the local grid of the site NAME saved in the parameter
/// file of "--params FILE"; nothing when both name plane systems.
/// @throws UsageError when one names a plane system and the other a
///         reference or site, for "local:" without a name or without
///         "--params", or for either as RequiredSystemOrReference;
///         core::Error when the parameter file cannot be read, holds no
///         site of that name or a site it cannot read (naming the option,
///         the file and the site)
std::optional<std::pair<site::ChainEnd, site::ChainEnd>>
GeodeticEnds(const ParsedArguments &parsed);

/// The angle format of "--angles deg|dms|dmsdot" (Degrees when not given).
/// @throws UsageError for another word
geodesy::AngleFormat AnglesFromOptions(const ParsedArguments &parsed);

/// The datum shift of "--shift SHIFT" when given: "7p:…", "3p:…", or
/// "@NAME", a set saved in the parameter file of "--params FILE".
/// @throws UsageError for a text that is no shift, or "@NAME" without
///         "--params"; core::Error when the file cannot be read or holds no
///         set of that name (all naming "--shift")
std::optional<geodesy::Shift> ShiftFromOptions(const ParsedArguments &parsed);

/// Refuses the options that only geodetic references take ("--shift",
/// "--angles" and those in @p more) for a conversion between plane systems.
/// @throws UsageError naming the first one given
void RefuseGeodeticOptions(const ParsedArguments &parsed,
                           std::initializer_list<std::string_view> more = {});

} // namespace cli
