/*
 * Converts between the section text of a parameter file and named datum shifts. Reading runs from
 * core::ReadIniSections through FirstSections, which keeps one section per name, to ReadSection,
 * which checks the values and throws on a bad one. Saving turns a set into a single section edit,
 * applied to a string by UpdateShiftText or to a file by SaveShift. The two lookups add the
 * ellipsoids of the parsed references, so that a chain can tell in which direction a set applies.
 */
#include "shift_file.h"

#include "reference.h"

#include "core/ascii.h"
#include "core/atomic_file.h"
#include "core/error.h"
#include "core/ini_text.h"
#include "core/number_text.h"
#include "core/text_lines.h"

#include <array>
#include <cmath>

namespace geodesy {

namespace {

using core::TrimBlanks;

constexpr std::string_view kSevenHeader = "七参数";
constexpr std::string_view kThreeHeader = "三参数";

// The enumerators index kKeyNames and the values in ReadSection, so both lists must keep the same
// order, with kKeyCount last.
enum Key { Dx, Dy, Dz, Rx, Ry, Rz, Ppm, Convention, Rotation, From, To, kKeyCount };
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "dx", "dy", "dz", "rx", "ry", "rz", "ppm", "convention", "rotation", "from", "to"};

// Where this is false ShiftEdit removes the key, so a seven-parameter set saved again with three
// leaves no stale rx or ppm behind.
bool Applies(int key, bool seven) {
    return seven || key == Dx || key == Dy || key == Dz || key == From || key == To;
}

// A section header of a shift: its kind and name.
struct Header {
    bool isShift = false;
    bool seven = false;
    // A view into the text given to ParseHeader, valid only while that text lives.
    std::string_view name;
};

// The header of a section named @p section ("七参数 城区"): a shift when
// its kind, a blank and a name follow one another.
Header ParseHeader(std::string_view section) {
    Header header;
    for (const bool seven : {true, false}) {
        const std::string_view kind = seven ? kSevenHeader : kThreeHeader;
        // The size test must precede the index: a header of the kind alone has no character after
        // it. "七参数城区" has no blank there and is no shift.
        if (section.starts_with(kind) && section.size() > kind.size() &&
            core::IsBlank(section[kind.size()])) {
            header.name = TrimBlanks(section.substr(kind.size()));
            header.isShift = !header.name.empty();
            header.seven = seven;
            return header;
        }
    }
    return header;
}

// Saving rounds: a dx of 1.23456789 is stored as 1.234568, so a set read back can differ slightly
// from the one in memory.
std::string KeyValue(int key, const StoredShift &stored) {
    const Shift &s = stored.shift;
    switch (key) {
    case Dx:
        return FixedText(s.dx, 6);
    case Dy:
        return FixedText(s.dy, 6);
    case Dz:
        return FixedText(s.dz, 6);
    case Rx:
        return FixedText(s.rx, 9);
    case Ry:
        return FixedText(s.ry, 9);
    case Rz:
        return FixedText(s.rz, 9);
    case Ppm:
        return FixedText(s.ppm, 9);
    case Convention:
        return std::string(ConventionText(s.convention));
    case Rotation:
        return s.exact ? "exact" : "small";
    case From:
        return stored.from;
    case To:
        return stored.to;
    default:
        return {};
    }
}

std::string SectionName(const StoredShift &stored) {
    return std::string(stored.shift.sevenParameters ? kSevenHeader : kThreeHeader) + " " +
           stored.name;
}

// What a save writes for @p stored: the keys of its kind, in file order;
// the keys of the other kind go. Its section is the first of its name, of
// either kind.
core::IniSectionEdit ShiftEdit(const StoredShift &stored) {
    // Both ways of saving pass through here before they edit anything, so a bad name throws with
    // the text or file untouched.
    if (!IsValidShiftName(stored.name)) {
        throw core::Error(core::ErrorKind::InvalidShiftName, {stored.name},
                          "'" + stored.name +
                              "' cannot name a datum shift (no ']', no line break)");
    }
    core::IniSectionEdit edit;
    edit.name = SectionName(stored);
    // A seven-parameter set writes all 11 keys; a three-parameter set writes 5 (dx, dy, dz, from,
    // to) and removes the other 6.
    for (int k = 0; k < kKeyCount; ++k) {
        std::string name(kKeyNames[static_cast<std::size_t>(k)]);
        if (Applies(k, stored.shift.sevenParameters)) {
            edit.values.push_back({std::move(name), KeyValue(k, stored)});
        } else {
            edit.removed.push_back(std::move(name));
        }
    }
    // The name is captured by copy, so the matcher does not depend on the lifetime of the set.
    // Saving a seven-parameter "A" also matches "[三参数 a]".
    edit.matches = [name = stored.name](std::string_view section) {
        const Header header = ParseHeader(section);
        return header.isShift && SameShiftName(header.name, name);
    };
    return edit;
}

// Reads the set of @p section, whose header is @p parsed.
StoredShift ReadSection(const core::IniSection &section, const Header &parsed) {
    StoredShift stored;
    stored.name = std::string(parsed.name);
    stored.shift.sevenParameters = parsed.seven;
    std::array<std::optional<std::string_view>, kKeyCount> values;
    for (std::size_t k = 0; k < values.size(); ++k) {
        values[k] = section.Value(kKeyNames[k]);
    }
    // Throws on every call; the code below relies on that when it dereferences an optional after a
    // failed check.
    auto fail = [&](int key) {
        const std::string keyName(kKeyNames[static_cast<std::size_t>(key)]);
        throw core::Error(core::ErrorKind::InvalidStoredShiftKey, {stored.name, keyName},
                          "the datum shift '" + stored.name +
                              "' in the parameter file has no valid '" + keyName + "'");
    };
    auto number = [&](int key, core::Real limit) {
        core::Real value = 0;
        const auto &text = values[static_cast<std::size_t>(key)];
        // Written as a negated "<=" so that a NaN, which fails every comparison, is refused along
        // with values beyond the limit.
        if (!text || !core::ToNumber(*text, value) || !(std::fabs(value) <= limit)) {
            fail(key);
        }
        return value;
    };
    Shift &s = stored.shift;
    s.dx = number(Dx, 1e7L);
    s.dy = number(Dy, 1e7L);
    s.dz = number(Dz, 1e7L);
    if (parsed.seven) {
        s.rx = number(Rx, 1e6L);
        s.ry = number(Ry, 1e6L);
        s.rz = number(Rz, 1e6L);
        // Wider than the model limit of 10⁴ ppm: a stored ppm=20000 is read here, while ParseShift
        // refuses it in a "7p:" text.
        s.ppm = number(Ppm, 1e6L);
        const auto &convention = values[Convention];
        if (!convention || !(core::EqualsIgnoringAsciiCase(*convention, "cf") ||
                             core::EqualsIgnoringAsciiCase(*convention, "pv"))) {
            fail(Convention);
        }
        s.convention = core::EqualsIgnoringAsciiCase(*convention, "cf")
                           ? RotationConvention::CoordinateFrame
                           : RotationConvention::PositionVector;
        const auto &rotation = values[Rotation];
        // Unlike the convention, the rotation key may be missing; the set then uses the
        // small-angle matrix. Any other word than the two is an error.
        if (rotation && !(core::EqualsIgnoringAsciiCase(*rotation, "small") ||
                          core::EqualsIgnoringAsciiCase(*rotation, "exact"))) {
            fail(Rotation);
        }
        s.exact = rotation && core::EqualsIgnoringAsciiCase(*rotation, "exact");
    }
    // The references are kept as text without parsing, so an unreadable one does not stop the set
    // from loading.
    if (values[From]) {
        stored.from = std::string(*values[From]);
    }
    if (values[To]) {
        stored.to = std::string(*values[To]);
    }
    return stored;
}

// The first section of each shift name, with its header.
std::vector<std::pair<const core::IniSection *, Header>>
FirstSections(const std::vector<core::IniSection> &sections) {
    // The pointers refer to elements of the caller's vector, which must outlive the result and not
    // be resized meanwhile.
    std::vector<std::pair<const core::IniSection *, Header>> shifts;
    for (const core::IniSection &section : sections) {
        const Header header = ParseHeader(section.name);
        if (!header.isShift) {
            continue;
        }
        // Kind plays no part in the comparison: after "[七参数 A]", a later "[三参数 a]" is dropped.
        bool repeated = false;
        for (const auto &[seenSection, seen] : shifts) {
            repeated = repeated || SameShiftName(seen.name, header.name);
        }
        if (!repeated) {
            shifts.emplace_back(&section, header);
        }
    }
    return shifts;
}

} // namespace

bool IsValidShiftName(std::string_view name) {
    // The empty test comes first because front() and back() need a character. Blanks at the ends
    // are refused since ParseHeader trims them, and the saved name would no longer match.
    return !name.empty() && name.find_first_of("]\r\n") == std::string_view::npos &&
           !core::IsBlank(name.front()) && !core::IsBlank(name.back()) &&
           name.find('\0') == std::string_view::npos;
}

std::vector<StoredShift> LoadShifts(std::string_view text) {
    const std::vector<core::IniSection> sections = core::ReadIniSections(text);
    std::vector<StoredShift> shifts;
    for (const auto &[section, header] : FirstSections(sections)) {
        shifts.push_back(ReadSection(*section, header));
    }
    return shifts;
}

std::optional<StoredShift> FindShift(std::string_view text, std::string_view name) {
    const std::vector<core::IniSection> sections = core::ReadIniSections(text);
    for (const auto &[section, header] : FirstSections(sections)) {
        // Names are compared before any value is read, so a broken section of another name does
        // not fail this search.
        if (SameShiftName(header.name, name)) {
            return ReadSection(*section, header);
        }
    }
    return std::nullopt;
}

std::string UpdateShiftText(std::string_view existing, const StoredShift &stored) {
    const core::IniSectionEdit edit = ShiftEdit(stored);
    return core::EditIniText(existing, std::span(&edit, 1));
}

void SaveShift(const std::string &path, const StoredShift &stored) {
    const core::IniSectionEdit edit = ShiftEdit(stored);
    core::EditIniFile(path, std::span(&edit, 1));
}

namespace {

// The set of @p stored as a lookup returns it: with where it converts when
// both references read (a set saved without them is applied as given).
Shift LookedUp(const StoredShift &stored) {
    Shift shift = stored.shift;
    // Both references must parse, or neither counts: an error from either one clears the field,
    // including a value the stored shift already carried.
    try {
        shift.saved = SavedShiftEnds{stored.name, stored.from, stored.to,
                                     ParseReference(stored.from).ellipsoid,
                                     ParseReference(stored.to).ellipsoid};
    } catch (const core::Error &) {
        shift.saved.reset();
    }
    return shift;
}

} // namespace

bool SameShiftName(std::string_view a, std::string_view b) {
    return core::EqualsIgnoringAsciiCase(a, b);
}

ShiftLookup ShiftLookupFromFile(std::string path) {
    return [path = std::move(path)](std::string_view name) -> std::optional<Shift> {
        // The file is read anew on each call, so a lookup sees sets saved after it was created.
        const std::optional<StoredShift> found = FindShift(core::ReadIniFile(path), name);
        if (!found) {
            return std::nullopt;
        }
        return LookedUp(*found);
    };
}

// The lookup owns its sets and does not follow later changes to the file; if two names match, the
// first in the vector wins.
ShiftLookup ShiftLookupFromSets(std::vector<StoredShift> sets) {
    return [sets = std::move(sets)](std::string_view name) -> std::optional<Shift> {
        for (const StoredShift &stored : sets) {
            if (SameShiftName(stored.name, name)) {
                return LookedUp(stored);
            }
        }
        return std::nullopt;
    };
}

} // namespace geodesy
