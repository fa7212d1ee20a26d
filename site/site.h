#pragma once

#include "site_area.h"

#include "geodesy/chain.h"
#include "geodesy/reference.h"
#include "geodesy/shift.h"

#include "core/four_parameter_transform.h"
#include "core/parameter_set.h"
#include "core/real.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// A site calibration (点校正): the relation between GNSS coordinates and a
// site's local grid (a city or construction grid) and its heights.
namespace site {

/// Local coordinates of a site: x (northing), y (easting), H (metres).
using LocalCoordinates = std::array<core::Real, 3>;

/// The surface fitted to the height anomaly ζ = h′ − H.
enum class HeightModel {
    None,      ///< ζ = 0: the ellipsoidal height h′ passes through
    Fixed,     ///< ζ = a₀
    Plane,     ///< ζ = a₀ + a₁u + a₂v
    Quadratic, ///< ζ = a₀ + a₁u + a₂v + a₃u² + a₄uv + a₅v²
};

/// The height model asked of a solve: one of the models, or Auto (fixed for
/// up to 3 points, plane for 4 to 6, quadratic for 7 and more).
enum class HeightRequest { None, Fixed, Plane, Quadratic, Auto };

/// How many coefficients @p model has: 0, 1, 3 or 6.
int CoefficientCount(HeightModel model);

/// "none", "fixed", "plane", "quadratic".
std::string_view HeightModelText(HeightModel model);

/// Reads "none", "fixed", "plane", "quadratic" or "auto" (any letter case).
/// @throws core::Error naming the text and the words accepted
HeightRequest ParseHeightRequest(std::string_view text);

/// A site, applied to a point in this order:
///
///  1. The source point goes through the shift (if any) onto the plane's
///     ellipsoid and is projected on the Gauss–Krüger plane: x′ (north),
///     y′ and h′, the ellipsoidal height on the plane's ellipsoid
///     (geodesy::Chain and geodesy::GaussKruger, in double).
///  2. x = a + c·x′ + d·y′, y = b + c·y′ − d·x′: the four-parameter
///     similarity of the plane, the very transformation of the
///     four-parameter sets (core::PreparedTransform, 80-bit), c = K·cosθ,
///     d = K·sinθ.
///  3. H = h′ − ζ(u, v), with u = (x′ − centreX)/1000 and
///     v = (y′ − centreY)/1000 in kilometres and ζ the height model.
///
/// The inverse undoes each step exactly: the four-parameter inverse,
/// h′ = H + ζ(u, v), the Gauss–Krüger inverse, the shift inverted (its
/// matrix inverted, not its parameters negated).
struct Site {
    geodesy::Reference source; ///< any reference
    /// The shift from the source's ellipsoid to the plane's; none when they
    /// are the same.
    std::optional<geodesy::Shift> shift;
    /// Whether the shift is applied inverted from the source to the plane
    /// (a set saved from the plane's ellipsoid to the source's, as
    /// geodesy::ShiftUsedInverted decides).
    bool shiftInverted = false;
    geodesy::Reference plane; ///< a Gauss–Krüger reference
    core::ParameterSet parameters;
    HeightModel height = HeightModel::None;
    /// a₀ … a₅ (metres, m/km, m/km²); those beyond the model are zero.
    std::array<core::Real, 6> coefficients{};
    core::Real centreX = 0; ///< x̄′, the centroid of the common points (m)
    core::Real centreY = 0; ///< ȳ′ (m)
    /// The calibrated area: the convex hull of the points that took part in
    /// the four parameters, on the plane x′ y′. Empty for a site saved
    /// before areas were kept: its conversions are then not checked.
    SiteArea area;
    /// The hull of the points that took part in the height surface, where
    /// they are not those of @ref area; else none, and @ref area serves.
    std::optional<SiteArea> heightArea;
};

/// The area the heights of @p site were fitted over: Site::heightArea, or
/// Site::area.
const SiteArea &HeightArea(const Site &site);

/// Refuses a plane that is no Gauss–Krüger form.
/// @param[in] plane the reference
/// @param[in] given the text it was given as, for the message
/// @throws core::Error "'cgcs2000:blh' is no Gauss–Krüger plane …"
void RequireGaussKrugerPlane(const geodesy::Reference &plane, std::string_view given);

/// ζ of @p site at plane point (@p xPrime, @p yPrime) (metres): the height
/// model evaluated at u, v in kilometres from the centre.
core::Real HeightAnomaly(const Site &site, core::Real xPrime, core::Real yPrime);

/// Where a plane point x′ y′ lies against a site's calibrated areas.
struct AreaOutcome {
    bool beyond = false;       ///< beyond Site::area by more than its margin
    bool heightBeyond = false; ///< beyond HeightArea by more than its margin, for a
                               ///< height plane or quadratic surface
};

/// The test of plane points against a site's calibrated areas (AreaCheck):
/// the area of the plane points, and that of the height points for a height
/// plane or quadratic surface (a fixed difference or none does not grow
/// away from its points). A site without an area marks no point. Const, so
/// one serves several threads.
class SiteAreaCheck {
public:
    explicit SiteAreaCheck(const Site &site);
    AreaOutcome Check(double xPrime, double yPrime) const {
        return {m_plane.Beyond(xPrime, yPrime), m_checkHeight && m_height.Beyond(xPrime, yPrime)};
    }
    /// The margins (m) beyond the two areas.
    core::Real Margin() const { return m_plane.Margin(); }
    core::Real HeightMargin() const { return m_height.Margin(); }
    /// Whether the heights are checked (a plane or quadratic surface over an
    /// area), and whether they are checked against an area of their own.
    bool ChecksHeight() const { return m_checkHeight; }
    bool SeparateHeightArea() const { return m_separate; }
    bool Empty() const { return m_plane.Empty(); }

private:
    AreaCheck m_plane;
    AreaCheck m_height;
    bool m_checkHeight = false;
    bool m_separate = false;
};

/// A site ready to convert any number of points both ways. Every method is
/// const and safe to call from several threads at once.
class SiteConverter {
public:
    /// @throws core::Error for a plane that is no Gauss–Krüger form, source
    ///         and plane on different ellipsoids without a shift, or a
    ///         four-parameter set with c = d = 0 (which has no inverse)
    explicit SiteConverter(const Site &site);

    /// Step 1 alone: the source point on the plane, x′ y′ h′.
    /// @throws core::Error as geodesy::Chain::Convert
    geodesy::Coordinates ToPlane(const geodesy::Coordinates &source) const;
    /// The inverse of step 1: plane point x′ y′ h′ to the source reference.
    geodesy::Coordinates FromPlane(const geodesy::Coordinates &plane) const;

    /// Steps 2 and 3 alone: plane point x′ y′ h′ to local x, y, H.
    /// @throws core::Error for a result out of range
    LocalCoordinates PlaneToLocal(const geodesy::Coordinates &plane) const;
    /// The inverse of steps 2 and 3: local x, y, H to x′ y′ h′ on the plane.
    /// @throws core::Error for a value or result out of range
    geodesy::Coordinates LocalToPlane(const LocalCoordinates &local) const;

    /// Source coordinates to local x, y, H.
    /// @throws core::Error as ToPlane, or for a result out of range
    LocalCoordinates Forward(const geodesy::Coordinates &source) const;
    /// Local x, y, H to source coordinates.
    /// @throws core::Error as FromPlane, or for a result out of range
    geodesy::Coordinates Inverse(const LocalCoordinates &local) const;

    const Site &Parameters() const { return m_site; }

private:
    Site m_site;
    // Without a shift one chain; with it, the source to its geocentric
    // coordinates and the plane's geocentric coordinates to the plane.
    std::optional<geodesy::Chain> m_direct;
    std::optional<geodesy::Chain> m_directBack;
    std::optional<geodesy::Chain> m_sourceToXyz;
    std::optional<geodesy::Chain> m_xyzToSource;
    std::optional<geodesy::Chain> m_planeXyzToPlane;
    std::optional<geodesy::Chain> m_planeToPlaneXyz;
    std::optional<geodesy::PreparedShift> m_shift;
    core::PreparedTransform m_forward;
    core::PreparedTransform m_inverse;
};

} // namespace site
