#pragma once

#include "site.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Sites in the parameter file: sections of their own beside the
// four-parameter sets and the datum shifts.
//
//   [点校正 NAME]
//   source=cgcs2000:blh              the source reference
//   plane=cgcs2000:gk:114            the Gauss–Krüger plane
//   shift=7p:…,cf                    the shift text; empty for none
//   shiftdirection=forward           or inverse: applied inverted from source to plane
//   a=…  b=…  c=…  d=…               x = a + c·x′ + d·y′, y = b + c·y′ − d·x′
//   height=quadratic                 none, fixed, plane or quadratic
//   a0=…  …  a5=…                    the height coefficients the model has
//   centrex=…  centrey=…             x̄′ ȳ′ (m), the centre of u and v
//   area=x′,y′;x′,y′;…               the calibrated area: the vertices of the
//                                    convex hull of the points in the solve
//   heightarea=x′,y′;…               that of the height points, where they
//                                    differ from those of the plane
//
// A site without "area" (saved before the calibrated area was kept) loads
// as before, and its conversions are not checked against an area.
//
// Every number is written in core::ExactNumberText and reads back to the
// same 80-bit value; the shift in geodesy::ExactShiftText. The file is read
// and edited through core/ini_text.h like every other section: section and
// key names match without regard to ASCII letter case and blanks around
// them, and a save keeps every other line as it stands.
namespace site {

/// A site under a name.
struct StoredSite {
    std::string name;
    Site site;
};

/// Whether @p name can name a site: not empty, no "]", no line break or
/// NUL, no blanks at either end.
bool IsValidSiteName(std::string_view name);

/// Whether @p a and @p b name the same site: equal but for ASCII letter case.
bool SameSiteName(std::string_view a, std::string_view b);

/// The sites of a parameter file's text, in file order.
///
/// A site is refused when a number of it does not read, is beyond ±10^308
/// (core::ToIniNumber: "1e400", "inf"), or when its scale K = √(c² + d²)
/// is zero (calibration::HasScale). The whole text is refused when it gives a section or a
/// key twice (core::RequireDistinctIniNames), or two sections to one site
/// ([点校正 A] and [点校正  a]): which one was meant cannot be told.
/// @throws core::Error naming the section and the key of a site that is
///         missing or cannot be read ("the site 'A' (section [点校正 A]) in
///         the parameter file has no valid 'c'", ErrorKind::
///         InvalidStoredSiteKey), or the name given twice (ErrorKind::
///         RepeatedIniSection, RepeatedIniKey)
std::vector<StoredSite> LoadSites(std::string_view text);

/// The names of the sites of a parameter file's text, in file order, each
/// once (as LoadSites would load them, without reading their keys; a name
/// given twice is listed once, not refused).
std::vector<std::string> SiteNames(std::string_view text);

/// The site named @p name in @p text, or nothing.
/// @throws core::Error as LoadSites: for the keys of that site only, for a
///         name given twice anywhere in the text
std::optional<StoredSite> FindSite(std::string_view text, std::string_view name);

/// @p existing with @p stored written into it: the first section of its name
/// is rewritten in place (keys replaced where they stand, coefficients the
/// model no longer has removed, missing keys added after its last line that
/// is neither blank nor a comment), or a section is added at the end. Every
/// other line stays with its own line end, as core::EditIniText keeps it.
/// @throws core::Error for an invalid name, a site whose numbers are not
///         finite or beyond ±10^308, a site whose scale K is zero
///         (ErrorKind::ZeroScale: LoadSites would refuse it), or a text
///         holding NUL bytes
std::string UpdateSiteText(std::string_view existing, const StoredSite &stored);

/// Writes @p stored into the parameter file at @p path (created when
/// missing) as UpdateSiteText does, through core::EditIniFile: the file is
/// wholly replaced or left as it was, and locked from the read to the
/// rename, so that sites saved into one file at once are all kept.
/// @throws core::Error as UpdateSiteText, or naming the file when it cannot
///         be read or written or gives a section or a key twice
void SaveSite(const std::string &path, const StoredSite &stored);

} // namespace site
