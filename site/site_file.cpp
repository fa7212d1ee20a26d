/*
 * Converts calibrated sites to sections of an INI-style parameter file and back. Reading goes from
 * the whole text through the section splitter and FirstSections, which picks out the site
 * sections, to ReadSection, which checks key after key and throws at the first bad one. Writing
 * starts in SiteEdit, which checks the site and builds one section edit for the text or file
 * editor to apply. The two directions share key names and text formats, so a change to one needs
 * the same change in the other. No state is kept between calls.
 */
#include "site_file.h"

#include "calibration/parameter_solver.h"
#include "geodesy/reference.h"
#include "geodesy/shift.h"

#include "core/ascii.h"
#include "core/error.h"
#include "core/ini_text.h"
#include "core/least_squares.h"
#include "core/number_text.h"
#include "core/text_lines.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace site {

namespace {

using core::Real;

// SiteNameOf recognises site sections by this word and SectionName writes it, so with another word
// the sites already stored would no longer be found.
constexpr std::string_view kHeader = "点校正";

// Indexed by coefficient number: the height model's CoefficientCount tells how many leading keys
// are read or written, and a save removes the others.
constexpr std::array<std::string_view, 6> kCoefficientKeys = {"a0", "a1", "a2", "a3", "a4", "a5"};

// The name of a section that holds a site ("点校正 城区" → "城区"), or
// nothing.
std::optional<std::string_view> SiteNameOf(std::string_view section) {
    // The blank after the header word is required, so "点校正城区" is not a site section. The size test
    // must stay ahead of the index it guards.
    if (section.starts_with(kHeader) && section.size() > kHeader.size() &&
        core::IsBlank(section[kHeader.size()])) {
        const std::string_view name = core::TrimBlanks(section.substr(kHeader.size()));
        // A header of the word and blanks alone names no site and is passed over, not refused.
        if (!name.empty()) {
            return name;
        }
    }
    return std::nullopt;
}

std::string SectionName(std::string_view name) {
    return std::string(kHeader) + " " + std::string(name);
}

// The text of an area: its vertices "x′,y′" separated by ";".
std::string AreaText(const SiteArea &area) {
    std::string text;
    for (const PlanePosition &v : area.vertices) {
        if (!text.empty()) {
            text += ';';
        }
        text += core::ExactNumberText(v[0]) + "," + core::ExactNumberText(v[1]);
    }
    return text;
}

// Reads an area written by AreaText; false for a text that is not one.
bool ReadArea(std::string_view text, SiteArea &area) {
    // After a failure the area holds the vertices read so far; ReadSection throws then, so they
    // are not used.
    area.vertices.clear();
    while (!text.empty()) {
        // Without a further ';' find gives npos, which min turns into the length, so the last
        // vertex is the rest of the text.
        const std::size_t end = std::min(text.find(';'), text.size());
        const std::string_view vertex = text.substr(0, end);
        // A trailing ';' leaves nothing and ends the loop: "1,2;" is one vertex. In "1,2;;3,4" the
        // empty middle piece has no comma, and the whole area is refused.
        text = end < text.size() ? text.substr(end + 1) : std::string_view();
        const std::size_t comma = vertex.find(',');
        if (comma == std::string_view::npos) {
            return false;
        }
        PlanePosition v{};
        // The same range is checked in SiteEdit before an area is written.
        if (!core::ToIniNumber(core::TrimBlanks(vertex.substr(0, comma)), v[0]) ||
            !core::ToIniNumber(core::TrimBlanks(vertex.substr(comma + 1)), v[1]) ||
            !(core::InCoordinateRange(v[0]) && core::InCoordinateRange(v[1]))) {
            return false;
        }
        area.vertices.push_back(v);
    }
    // An empty value is refused. A site without an area has no key at all, which is why SiteEdit
    // removes the key instead of writing it empty.
    return !area.vertices.empty();
}

// Reads the site of @p section, named @p name.
StoredSite ReadSection(const core::IniSection &section, std::string_view name) {
    StoredSite stored;
    stored.name = std::string(name);
    Site &site = stored.site;
    // Always throws. The lambdas below rely on that: text dereferences its value right after the
    // call for a missing key.
    auto fail = [&](std::string_view key, const std::string &why = {}) {
        const std::string keyName(key);
        throw core::Error(core::ErrorKind::InvalidStoredSiteKey, {stored.name, keyName},
                          "the site '" + stored.name + "' (section [" + SectionName(stored.name) +
                              "]) in the parameter file has no valid '" + keyName + "'" +
                              (why.empty() ? "" : ": " + why));
    };
    auto text = [&](std::string_view key) {
        const std::optional<std::string_view> value = section.Value(key);
        if (!value) {
            fail(key, "the key is missing");
        }
        return *value;
    };
    auto number = [&](std::string_view key) {
        Real value = 0;
        if (!core::ToIniNumber(text(key), value)) {
            // The second conversion only picks the message: a text that ToNumber accepts and
            // ToIniNumber does not, such as "1e400", is a number out of range.
            fail(key, "'" + std::string(text(key)) + "' is " +
                          (core::ToNumber(text(key), value) ? "beyond ±1e308" : "no number"));
        }
        return value;
    };
    auto reference = [&](std::string_view key) {
        try {
            return geodesy::ParseReference(text(key));
        } catch (const core::Error &e) {
            fail(key, e.what());
        }
        // Not reached, since fail throws; it gives the lambda a value on every path.
        return geodesy::Reference{};
    };

    site.source = reference("source");
    site.plane = reference("plane");
    try {
        // A requirement beyond being a readable reference. Its error is thrown again through fail
        // so that the message names the site and the key.
        RequireGaussKrugerPlane(site.plane, text("plane"));
    } catch (const core::Error &e) {
        fail("plane", e.what());
    }
    const std::string_view shift = text("shift");
    // The key must be present even when no shift is used. An empty value passes only if both
    // ellipsoids have the same shape, as otherwise a shift is needed between them.
    if (!shift.empty()) {
        try {
            site.shift = geodesy::ParseShift(shift);
        } catch (const core::Error &e) {
            fail("shift", e.what());
        }
    } else if (!site.source.ellipsoid.SameShape(site.plane.ellipsoid)) {
        fail("shift", "the source and the plane lie on different ellipsoids");
    }
    const std::string_view direction = text("shiftdirection");
    if (core::EqualsIgnoringAsciiCase(direction, "inverse")) {
        site.shiftInverted = true;
    } else if (!core::EqualsIgnoringAsciiCase(direction, "forward")) {
        fail("shiftdirection", "use forward or inverse");
    }
    site.parameters.a = number("a");
    site.parameters.b = number("b");
    site.parameters.c = number("c");
    site.parameters.d = number("d");
    // With c = d = 0 the formulas give x = a and y = b for every point. The error is filed under
    // 'c', though d takes part as well.
    if (!calibration::HasScale(site.parameters)) {
        fail("c", "the scale K = √(c² + d²) is zero (below 1e-9), so the site would map "
                  "every point onto one");
    }
    const std::string_view height = text("height");
    bool known = false;
    // Compared with the same HeightModelText that SiteEdit writes, so the spellings stay in step.
    // A new model can be loaded only once it is in this list.
    for (const HeightModel model :
         {HeightModel::None, HeightModel::Fixed, HeightModel::Plane, HeightModel::Quadratic}) {
        if (core::EqualsIgnoringAsciiCase(height, HeightModelText(model))) {
            site.height = model;
            known = true;
        }
    }
    if (!known) {
        fail("height", "use none, fixed, plane or quadratic");
    }
    // Only the model's own coefficients are required; a leftover key beyond them is ignored.
    for (int k = 0; k < CoefficientCount(site.height); ++k) {
        site.coefficients[static_cast<std::size_t>(k)] =
            number(kCoefficientKeys[static_cast<std::size_t>(k)]);
    }
    site.centreX = number("centrex");
    site.centreY = number("centrey");
    // A site saved before areas were kept has none: its conversions go
    // unchecked.
    if (const std::optional<std::string_view> area = section.Value("area")) {
        if (!ReadArea(*area, site.area)) {
            fail("area", "use the vertices x′,y′ of the calibrated area separated by ';'");
        }
    }
    if (const std::optional<std::string_view> area = section.Value("heightarea")) {
        // ReadArea fills an existing area, so the optional gets its object first. Without the key
        // it stays empty.
        site.heightArea.emplace();
        if (!ReadArea(*area, *site.heightArea)) {
            fail("heightarea", "use the vertices x′,y′ of the area separated by ';'");
        }
    }
    return stored;
}

// What a site name given twice does.
enum class Repeats { Refused, Skipped };

// The first section of each site name, with the name. With
// Repeats::Refused, a second section of a name (one its header spells
// otherwise, such as [点校正  a] after [点校正 A]) is refused.
std::vector<std::pair<const core::IniSection *, std::string_view>>
FirstSections(const std::vector<core::IniSection> &sections, Repeats repeats) {
    // The pairs point into the sections given, so the caller has to keep that vector alive and
    // unchanged while it uses the result.
    std::vector<std::pair<const core::IniSection *, std::string_view>> sites;
    for (const core::IniSection &section : sections) {
        const std::optional<std::string_view> name = SiteNameOf(section.name);
        if (!name) {
            continue;
        }
        const auto first = std::find_if(sites.begin(), sites.end(), [&](const auto &site) {
            return SameSiteName(site.second, *name);
        });
        if (first == sites.end()) {
            sites.emplace_back(&section, *name);
        } else if (repeats == Repeats::Refused) {
            throw core::Error(core::ErrorKind::RepeatedIniSection, {"", std::string(section.name)},
                              "the parameter file holds the site '" + std::string(first->second) +
                                  "' twice, in the sections [" + std::string(first->first->name) +
                                  "] and [" + std::string(section.name) + "]; keep one of them");
        }
    }
    return sites;
}

// The sections of a parameter file's text, refused when it gives a section
// or a key twice.
std::vector<core::IniSection> DistinctSections(std::string_view text) {
    // Catches repeated sections and keys; two headers that spell one site differently are left to
    // FirstSections.
    core::RequireDistinctIniNames(text);
    return core::ReadIniSections(text);
}

// What a save writes for @p stored.
core::IniSectionEdit SiteEdit(const StoredSite &stored) {
    // A ']' or a line break would cut the section header short, and blanks at the ends would be
    // trimmed on loading and yield another name.
    if (!IsValidSiteName(stored.name)) {
        throw core::Error("'" + stored.name +
                          "' cannot name a site (no ']', no line break, no blanks at either end)");
    }
    const Site &site = stored.site;
    // What the file would refuse when loaded is not written.
    if (!calibration::HasScale(site.parameters)) {
        throw core::Error(core::ErrorKind::ZeroScale, {},
                          "the site '" + stored.name +
                              "' cannot be saved: its scale K = √(c² + d²) is zero (below 1e-9) "
                              "or not finite, so it would map every point onto one");
    }
    core::IniSectionEdit edit;
    edit.name = SectionName(stored.name);
    auto add = [&](std::string_view key, std::string value) {
        edit.values.push_back({std::string(key), std::move(value)});
    };
    auto addNumber = [&](std::string_view key, Real value) {
        // Written as a negated <= because every comparison with NaN is false: NaN is refused
        // together with infinities and values too large.
        if (!(std::fabs(value) <= core::kLargestIniNumber)) {
            throw core::Error("the site '" + stored.name + "' cannot be saved: its '" +
                              std::string(key) + "' is not finite or beyond ±1e308");
        }
        add(key, core::ExactNumberText(value));
    };
    add("source", geodesy::ReferenceText(site.source));
    add("plane", geodesy::ReferenceText(site.plane));
    add("shift", site.shift ? geodesy::ExactShiftText(*site.shift) : std::string());
    add("shiftdirection", site.shiftInverted ? "inverse" : "forward");
    addNumber("a", site.parameters.a);
    addNumber("b", site.parameters.b);
    addNumber("c", site.parameters.c);
    addNumber("d", site.parameters.d);
    add("height", std::string(HeightModelText(site.height)));
    const int count = CoefficientCount(site.height);
    // Runs over all six keys, so that a site saved first as quadratic and then as a plane does not
    // keep its old a3 to a5.
    for (int k = 0; k < 6; ++k) {
        const auto index = static_cast<std::size_t>(k);
        if (k < count) {
            addNumber(kCoefficientKeys[index], site.coefficients[index]);
        } else {
            edit.removed.emplace_back(kCoefficientKeys[index]);
        }
    }
    addNumber("centrex", site.centreX);
    addNumber("centrey", site.centreY);
    // The pointer lets a missing height area and an empty area take the same path, removal of the
    // key.
    const auto addArea = [&](std::string_view key, const SiteArea *area) {
        if (area == nullptr || area->vertices.empty()) {
            edit.removed.emplace_back(key);
            return;
        }
        for (const PlanePosition &v : area->vertices) {
            if (!(core::InCoordinateRange(v[0]) && core::InCoordinateRange(v[1]))) {
                throw core::Error("the site '" + stored.name + "' cannot be saved: its '" +
                                  std::string(key) + "' has a vertex out of range");
            }
        }
        add(key, AreaText(*area));
    };
    addArea("area", &site.area);
    addArea("heightarea", site.heightArea ? &*site.heightArea : nullptr);
    // Matches by site name, not by header text: saving A rewrites a section headed [点校正  a]. The
    // name is captured as a copy, so the predicate does not depend on the lifetime of stored.
    edit.matches = [name = stored.name](std::string_view section) {
        const std::optional<std::string_view> found = SiteNameOf(section);
        return found && SameSiteName(*found, name);
    };
    return edit;
}

} // namespace

bool IsValidSiteName(std::string_view name) {
    // NUL needs a search of its own, as it would end the character list given to find_first_of.
    // The empty test comes first because front and back need a character.
    return !name.empty() && name.find_first_of("]\r\n") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && !core::IsBlank(name.front()) &&
           !core::IsBlank(name.back());
}

bool SameSiteName(std::string_view a, std::string_view b) {
    return core::EqualsIgnoringAsciiCase(a, b);
}

std::vector<StoredSite> LoadSites(std::string_view text) {
    const std::vector<core::IniSection> sections = DistinctSections(text);
    std::vector<StoredSite> sites;
    for (const auto &[section, name] : FirstSections(sections, Repeats::Refused)) {
        // One unreadable site makes the whole load fail.
        sites.push_back(ReadSection(*section, name));
    }
    return sites;
}

std::vector<std::string> SiteNames(std::string_view text) {
    // Skips the check for distinct names, so names can be listed even from a text that LoadSites
    // refuses.
    const std::vector<core::IniSection> sections = core::ReadIniSections(text);
    std::vector<std::string> names;
    for (const auto &[section, name] : FirstSections(sections, Repeats::Skipped)) {
        names.emplace_back(name);
    }
    return names;
}

std::optional<StoredSite> FindSite(std::string_view text, std::string_view name) {
    const std::vector<core::IniSection> sections = DistinctSections(text);
    for (const auto &[section, found] : FirstSections(sections, Repeats::Refused)) {
        if (SameSiteName(found, name)) {
            // Passes the spelling found in the file, so the returned name may differ in letter
            // case from the one asked for.
            return ReadSection(*section, found);
        }
    }
    return std::nullopt;
}

std::string UpdateSiteText(std::string_view existing, const StoredSite &stored) {
    const core::IniSectionEdit edit = SiteEdit(stored);
    return core::EditIniText(existing, std::span(&edit, 1));
}

void SaveSite(const std::string &path, const StoredSite &stored) {
    // Built before the file editor is called, so a site that cannot be saved throws with the file
    // untouched.
    const core::IniSectionEdit edit = SiteEdit(stored);
    core::EditIniFile(path, std::span(&edit, 1));
}

} // namespace site
