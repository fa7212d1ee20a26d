#pragma once

#include "site.h"
#include "site_file.h"

#include "geodesy/chain.h"
#include "geodesy/reference.h"
#include "geodesy/shift.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A site's local grid as one end of a conversion, so that points go to and
// from it like to and from any reference, and on beyond it.
namespace site {

/// The name in a text "local:NAME" (the prefix in any letter case, blanks
/// around the name dropped), or nothing for another text. The name may be
/// empty: "local:" names no site.
std::optional<std::string> LocalGridName(std::string_view text);

/// How a chain shows a site's local grid: coordinates x (north), y (east),
/// H in metres, read and written like those of a Gauss–Krüger plane (no
/// zone prefix), on the ellipsoid of the site's plane, marked as a local
/// grid (geodesy::Reference::localGrid): no coordinate reference of its own.
geodesy::Reference LocalGridReference(const Site &site);

/// One end of a conversion: a reference, or a site's local grid.
struct ChainEnd {
    /// The reference; for a site, LocalGridReference of it.
    geodesy::Reference reference;
    std::optional<StoredSite> site;
    /// Where given, a chain through the site counts here the points it
    /// converts beyond the site's calibrated area (SiteAreaCheck), so that
    /// the caller can name them; the test costs little for points inside.
    std::shared_ptr<AreaWatch> watch;
};

/// The end for @p reference.
ChainEnd ReferenceEnd(const geodesy::Reference &reference);
/// The end for the local grid of @p stored.
ChainEnd SiteEnd(const StoredSite &stored);

/// "local:NAME" for a site's end, else the reference's text.
std::string ChainEndText(const ChainEnd &end);

/// The conversion from @p from to @p to, where either end or both may be a
/// site's local grid.
///
/// A local grid joins the rest of the chain through its plane: local x y H
/// → x′ y′ h′ on the plane (the inverse of the site's four parameters and
/// height surface) → the other end, on the plane's ellipsoid or through
/// @p shift. Where no shift is given and the other end lies on the
/// ellipsoid of the site's source instead, the site's own shift takes the
/// point there, as the site was solved (local → its source reference → the
/// other end). Without a shift each end is joined through its plane where
/// the ellipsoids allow, else through its source.
///
/// @throws core::Error as geodesy::Chain when the ellipsoids that must meet
///         differ and @p shift is missing (ErrorKind::EllipsoidsDiffer, naming
///         the plane of a site), or a stored shift does not join them; as
///         SiteConverter for a site that cannot convert
geodesy::Chain SiteChain(const ChainEnd &from, const ChainEnd &to,
                         const std::optional<geodesy::Shift> &shift);

/// What a conversion through a site found beyond its calibrated areas, for
/// the warnings on standard error.
struct AreaFindings {
    std::size_t beyond = 0;       ///< points beyond the area of the plane points
    std::size_t heightBeyond = 0; ///< heights from the surface beyond its area
    /// The names of the first of them in the order of the input, as many as
    /// are known (none where the input cannot be read again).
    std::vector<std::string> names;
    std::vector<std::string> heightNames;
};

/// How many names a warning lists before "…".
inline constexpr std::size_t kNamesInWarning = 5;

/// The warnings (each one line, without its end) for @p findings of the
/// site @p stored: "warning: 3 points lie beyond the calibrated area of
/// site A by more than 250 m: P7, P9, P12", its heights named in the same
/// line where they were fitted over the same area ("…, their heights from
/// its quadratic height surface too: …"), else in a line of their own.
/// A lone unnamed point is "the point". Nothing for a site without an area
/// or findings of none.
std::vector<std::string> AreaWarnings(const StoredSite &stored, const AreaFindings &findings);

} // namespace site
