#include "site_file.h"

#include "geodesy/reference.h"
#include "geodesy/shift.h"

#include "core/ascii.h"
#include "core/error.h"
#include "core/ini_text.h"
#include "core/number_text.h"
#include "core/text_lines.h"

#include <array>
#include <cmath>

namespace site {

namespace {

using core::Real;

constexpr std::string_view kHeader = "点校正";

constexpr std::array<std::string_view, 6> kCoefficientKeys = {"a0", "a1", "a2", "a3", "a4", "a5"};

// The name of a section that holds a site ("点校正 城区" → "城区"), or
// nothing.
std::optional<std::string_view> SiteNameOf(std::string_view section) {
    if (section.starts_with(kHeader) && section.size() > kHeader.size() &&
        core::IsBlank(section[kHeader.size()])) {
        const std::string_view name = core::TrimBlanks(section.substr(kHeader.size()));
        if (!name.empty()) {
            return name;
        }
    }
    return std::nullopt;
}

std::string SectionName(std::string_view name) {
    return std::string(kHeader) + " " + std::string(name);
}

// Reads the site of @p section, named @p name.
StoredSite ReadSection(const core::IniSection &section, std::string_view name) {
    StoredSite stored;
    stored.name = std::string(name);
    Site &site = stored.site;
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
        if (!core::ToNumber(text(key), value) || !std::isfinite(value)) {
            fail(key, "'" + std::string(text(key)) + "' is no number");
        }
        return value;
    };
    auto reference = [&](std::string_view key) {
        try {
            return geodesy::ParseReference(text(key));
        } catch (const core::Error &e) {
            fail(key, e.what());
        }
        return geodesy::Reference{};
    };

    site.source = reference("source");
    site.plane = reference("plane");
    try {
        RequireGaussKrugerPlane(site.plane, text("plane"));
    } catch (const core::Error &e) {
        fail("plane", e.what());
    }
    const std::string_view shift = text("shift");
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
    if (site.parameters.c == 0 && site.parameters.d == 0) {
        fail("c", "c and d are both zero");
    }
    const std::string_view height = text("height");
    bool known = false;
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
    for (int k = 0; k < CoefficientCount(site.height); ++k) {
        site.coefficients[static_cast<std::size_t>(k)] =
            number(kCoefficientKeys[static_cast<std::size_t>(k)]);
    }
    site.centreX = number("centrex");
    site.centreY = number("centrey");
    return stored;
}

// The first section of each site name, with the name.
std::vector<std::pair<const core::IniSection *, std::string_view>>
FirstSections(const std::vector<core::IniSection> &sections) {
    std::vector<std::pair<const core::IniSection *, std::string_view>> sites;
    for (const core::IniSection &section : sections) {
        const std::optional<std::string_view> name = SiteNameOf(section.name);
        if (!name) {
            continue;
        }
        bool repeated = false;
        for (const auto &[seenSection, seen] : sites) {
            repeated = repeated || SameSiteName(seen, *name);
        }
        if (!repeated) {
            sites.emplace_back(&section, *name);
        }
    }
    return sites;
}

// What a save writes for @p stored.
core::IniSectionEdit SiteEdit(const StoredSite &stored) {
    if (!IsValidSiteName(stored.name)) {
        throw core::Error("'" + stored.name +
                          "' cannot name a site (no ']', no line break, no blanks at either end)");
    }
    const Site &site = stored.site;
    core::IniSectionEdit edit;
    edit.name = SectionName(stored.name);
    auto add = [&](std::string_view key, std::string value) {
        edit.values.push_back({std::string(key), std::move(value)});
    };
    add("source", geodesy::ReferenceText(site.source));
    add("plane", geodesy::ReferenceText(site.plane));
    add("shift", site.shift ? geodesy::ExactShiftText(*site.shift) : std::string());
    add("shiftdirection", site.shiftInverted ? "inverse" : "forward");
    add("a", core::ExactNumberText(site.parameters.a));
    add("b", core::ExactNumberText(site.parameters.b));
    add("c", core::ExactNumberText(site.parameters.c));
    add("d", core::ExactNumberText(site.parameters.d));
    add("height", std::string(HeightModelText(site.height)));
    const int count = CoefficientCount(site.height);
    for (int k = 0; k < 6; ++k) {
        const auto index = static_cast<std::size_t>(k);
        if (k < count) {
            add(kCoefficientKeys[index], core::ExactNumberText(site.coefficients[index]));
        } else {
            edit.removed.emplace_back(kCoefficientKeys[index]);
        }
    }
    add("centrex", core::ExactNumberText(site.centreX));
    add("centrey", core::ExactNumberText(site.centreY));
    edit.matches = [name = stored.name](std::string_view section) {
        const std::optional<std::string_view> found = SiteNameOf(section);
        return found && SameSiteName(*found, name);
    };
    return edit;
}

} // namespace

bool IsValidSiteName(std::string_view name) {
    return !name.empty() && name.find_first_of("]\r\n") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && !core::IsBlank(name.front()) &&
           !core::IsBlank(name.back());
}

bool SameSiteName(std::string_view a, std::string_view b) {
    return core::EqualsIgnoringAsciiCase(a, b);
}

std::vector<StoredSite> LoadSites(std::string_view text) {
    const std::vector<core::IniSection> sections = core::ReadIniSections(text);
    std::vector<StoredSite> sites;
    for (const auto &[section, name] : FirstSections(sections)) {
        sites.push_back(ReadSection(*section, name));
    }
    return sites;
}

std::vector<std::string> SiteNames(std::string_view text) {
    const std::vector<core::IniSection> sections = core::ReadIniSections(text);
    std::vector<std::string> names;
    for (const auto &[section, name] : FirstSections(sections)) {
        names.emplace_back(name);
    }
    return names;
}

std::optional<StoredSite> FindSite(std::string_view text, std::string_view name) {
    const std::vector<core::IniSection> sections = core::ReadIniSections(text);
    for (const auto &[section, found] : FirstSections(sections)) {
        if (SameSiteName(found, name)) {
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
    const core::IniSectionEdit edit = SiteEdit(stored);
    core::EditIniFile(path, std::span(&edit, 1));
}

} // namespace site
