/*
 * Converts a point in one pass from source form to target form, passing through geocentric X, Y, Z
 * only where a shift or one of the two forms calls for it. The constructor settles everything that
 * depends on the references alone (direction of the shift, projections, geoid grids, whether
 * nothing needs doing), so that Convert only reads members. Convert runs the optional outer steps
 * around ConvertBetweenReferences, which does the geodetic work. Prepend and Append change
 * members, so they belong before the chain is shared between threads.
 */
#include "chain.h"

#include "core/error.h"
#include "core/least_squares.h"

#include <cmath>
#include <utility>

namespace geodesy {

namespace {

// Metres: anything beyond is no point on the Earth.
constexpr auto kMaxCoordinate = static_cast<double>(core::kMaxCoordinateMetres);

// The comparison is negated so that NaN, for which every comparison is false, lands in the error
// branch too. NaN and infinities are reported as an invalid operation, finite values beyond the
// limit as out of range with their text.
void CheckFinite(const Coordinates &point) {
    for (double c : point) {
        if (!(std::fabs(c) <= kMaxCoordinate)) {
            if (!std::isfinite(c)) {
                throw core::Error(core::ErrorKind::InvalidOperation, {},
                                  core::kInvalidOperationText);
            }
            throw core::Error(core::ErrorKind::OutOfRange, {ShortestText(c)},
                              "coordinate " + ShortestText(c) + " is out of range");
        }
    }
}

} // namespace

Chain::Chain(const Reference &from, const Reference &to, std::optional<Shift> shift)
    : m_from(from), m_to(to), m_shiftParameters(shift), m_fromGeocentric(from.ellipsoid),
      m_toGeocentric(to.ellipsoid) {
    if (shift) {
        m_shiftInverted = ShiftUsedInverted(*shift, from.ellipsoid, to.ellipsoid);
        m_shift.emplace(*shift);
    } else if (!from.ellipsoid.SameShape(to.ellipsoid)) {
        throw core::Error(
            core::ErrorKind::EllipsoidsDiffer,
            {EllipsoidText(from.ellipsoid), EllipsoidText(to.ellipsoid)},
            "the conversion from " + ReferenceText(from) + " to " + ReferenceText(to) +
                " needs a datum shift (7p:… or 3p:…): the ellipsoids " +
                EllipsoidText(from.ellipsoid) + " and " + EllipsoidText(to.ellipsoid) + " differ");
    }
    // The projections exist only for Gauss–Krüger ends; the switches in ConvertBetweenReferences
    // dereference them on the strength of the same form test.
    if (from.form == Form::Gk) {
        m_fromGk.emplace(from);
    }
    if (to.form == Form::Gk) {
        m_toGk.emplace(to);
    }
    if (!from.geoid.empty()) {
        m_fromGeoid = LoadGeoid(from.geoid);
    }
    if (!to.geoid.empty()) {
        m_toGeoid = LoadGeoid(to.geoid);
    }
    // One geoid on both sides of a chain on one ellipsoid cancels: B and L
    // are the same at both ends.
    if (!shift && from.geoid == to.geoid && to.form != Form::Xyz) {
        m_fromGeoid.reset();
        m_toGeoid.reset();
    }
    // Gauss–Krüger is left out because equal forms may still have different central meridians.
    // Without a shift the ellipsoids are known to have the same shape here, since the constructor
    // has thrown otherwise.
    m_identity = !shift && from.form == to.form && from.form != Form::Gk && from.geoid == to.geoid;
}

void Chain::Prepend(std::shared_ptr<const ChainStep> step, const Reference &outer) {
    m_before = std::move(step);
    m_outerFrom = outer;
}

void Chain::Append(std::shared_ptr<const ChainStep> step, const Reference &outer) {
    m_after = std::move(step);
    m_outerTo = outer;
}

bool Chain::UsesHeight() const {
    return m_shift.has_value() || m_to.form == Form::Xyz || (m_before && m_before->UsesHeight()) ||
           (m_after && m_after->UsesHeight());
}

Coordinates Chain::Convert(const Coordinates &point) const {
    if (!m_before && !m_after) {
        return ConvertBetweenReferences(point);
    }
    Coordinates current = point;
    if (m_before) {
        // The step gets only finite coordinates within the limit. Its result needs no check here,
        // as ConvertBetweenReferences begins with one.
        CheckFinite(current);
        current = m_before->Apply(current);
    }
    current = ConvertBetweenReferences(current);
    if (m_after) {
        current = m_after->Apply(current);
        CheckFinite(current);
    }
    return current;
}

Coordinates Chain::ConvertBetweenReferences(const Coordinates &point) const {
    // The checks come before the identity shortcut, so that a conversion that changes nothing
    // still refuses bad coordinates.
    CheckFinite(point);
    if (m_from.form == Form::Blh && !(std::fabs(point[0]) <= 90)) {
        throw core::Error(core::ErrorKind::LatitudeBeyondPole, {ShortestText(point[0])},
                          "latitude " + ShortestText(point[0]) + " is beyond ±90°");
    }
    if (m_identity) {
        return point;
    }
    // The point as B, L, H or as X, Y, Z on the source ellipsoid.
    double lat = 0, lon = 0, h = 0;
    double X = 0, Y = 0, Z = 0;
    // Tells which set of variables holds the point: X, Y, Z when true, lat, lon, h when false. The
    // other set may be zero or stale.
    bool geocentric = false;
    switch (m_from.form) {
    case Form::Blh:
        lat = point[0];
        lon = point[1];
        h = point[2];
        break;
    case Form::Xyz:
        X = point[0];
        Y = point[1];
        Z = point[2];
        geocentric = true;
        break;
    case Form::Gk:
        m_fromGk->Reverse(point[0], point[1], lat, lon);
        h = point[2];
        break;
    }
    // This must precede the shift, while B and L still refer to the source ellipsoid: H = 50 with
    // N = 10 goes on as h = 60.
    if (m_fromGeoid) {
        h += m_fromGeoid->Height(lat, lon);
    }
    if (m_shift) {
        if (!geocentric) {
            m_fromGeocentric.Forward(lat, lon, h, X, Y, Z);
        }
        const std::array<double, 3> shifted = m_shiftInverted
                                                  ? m_shift->ApplyInverseToDoubles(X, Y, Z)
                                                  : m_shift->ApplyToDoubles(X, Y, Z);
        X = shifted[0];
        Y = shifted[1];
        Z = shifted[2];
        // From here lat, lon and h are out of date, and the flag makes the target forms recompute
        // them from the shifted X, Y, Z.
        geocentric = true;
    }
    // Now on the target ellipsoid (the same as the source without a shift).
    Coordinates result{};
    switch (m_to.form) {
    case Form::Xyz:
        // Reached only without a shift, so B, L, H of the source hold on the target ellipsoid
        // unchanged.
        if (!geocentric) {
            m_toGeocentric.Forward(lat, lon, h, X, Y, Z);
        }
        result = {X, Y, Z};
        break;
    case Form::Blh:
        if (geocentric) {
            m_toGeocentric.Reverse(X, Y, Z, lat, lon, h);
        }
        // B and L are on the target ellipsoid by now, as its geoid model needs them.
        if (m_toGeoid) {
            h -= m_toGeoid->Height(lat, lon);
        }
        result = {lat, lon, h};
        break;
    case Form::Gk:
        if (geocentric) {
            m_toGeocentric.Reverse(X, Y, Z, lat, lon, h);
        }
        if (m_toGeoid) {
            h -= m_toGeoid->Height(lat, lon);
        }
        double x = 0;
        double y = 0;
        m_toGk->Forward(lat, lon, x, y);
        result = {x, y, h};
        break;
    }
    CheckFinite(result);
    return result;
}

} // namespace geodesy
