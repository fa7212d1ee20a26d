/*
 * Turns a datum shift, three translations with optional rotations and a scale, from text into a
 * pair of matrices that move geocentric coordinates. Parsing splits the text at commas,
 * range-checks the numbers, then checks the whole set against the limits of the rotation model, so
 * a refusal can quote the text as typed. A PreparedShift computes the matrix and its inverse once,
 * in its constructor, and converting a point afterwards is a subtraction and a multiplication. The
 * text writers follow the grammar the parser reads, so a change to one side has to be made on the
 * other.
 */
#include "shift.h"

#include "core/ascii.h"
#include "core/error.h"
#include "core/number_text.h"

#include <GeographicLib/Math.hpp>

#include <charconv>
#include <cmath>
#include <vector>

namespace geodesy {

// One arc second is about 4.848·10⁻⁶ rad. The rotations of a Shift are kept in arc seconds and
// multiplied by this just before the matrix is built.
const core::Real kRadiansPerArcSecond = GeographicLib::Math::pi<core::Real>() / (180.0L * 3600.0L);

namespace {

using core::Real;
using Matrix = std::array<std::array<Real, 3>, 3>;

// Empty fields are kept: "1,,2" gives three parts and an empty text gives one empty part, so a
// missing value is refused later instead of moving its neighbours up. The parts are views into the
// caller's characters and must not outlive them.
std::vector<std::string_view> SplitCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t comma = text.find(',');
        parts.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(comma + 1);
    }
}

// Refuses an empty, unreadable or non-finite field as NotANumber before testing its size, so
// OutOfRange means a real number that is too large. The limit itself is accepted, with either
// sign. `quoted` is the whole shift text, put in front of the message.
Real ReadParameter(std::string_view text, std::string_view name, Real limit,
                   const std::string &quoted) {
    Real value = 0;
    if (text.empty() || !core::ToNumber(text, value) || !std::isfinite(value)) {
        throw core::Error(core::ErrorKind::NotANumber, {std::string(text)},
                          quoted + ": " + std::string(name) + " '" + std::string(text) +
                              "' is no number");
    }
    if (!(std::fabs(value) <= limit)) {
        throw core::Error(core::ErrorKind::OutOfRange, {std::string(text)},
                          quoted + ": " + std::string(name) + " '" + std::string(text) +
                              "' is out of range");
    }
    return value;
}

} // namespace

Shift ParseShift(std::string_view text, const ShiftLookup &lookup) {
    const std::string quoted = "'" + std::string(text) + "'";
    // Everything after '@' is the name, commas included: "@site,exact" looks up "site,exact", so
    // options cannot be added to a saved set here. The set is returned just as the lookup gives
    // it.
    if (text.starts_with('@')) {
        const std::string_view name = text.substr(1);
        if (name.empty()) {
            throw core::Error(core::ErrorKind::NotAShift, {std::string(text)},
                              quoted + ": a saved set is named after '@' (@NAME)");
        }
        std::optional<Shift> found;
        // A caller may pass no lookup at all; the name then counts as not found instead of an
        // empty function being called.
        if (lookup) {
            found = lookup(name);
        }
        if (!found) {
            throw core::Error(core::ErrorKind::NoSuchShift, {std::string(name)},
                              "no datum shift named '" + std::string(name) +
                                  "' in the parameter file");
        }
        return *found;
    }
    // substr(0, 3) is valid on a shorter text too and simply fails to match. A match proves at
    // least three characters, which the substr(3) below relies on.
    const bool seven = core::EqualsIgnoringAsciiCase(text.substr(0, 3), "7p:");
    const bool three = core::EqualsIgnoringAsciiCase(text.substr(0, 3), "3p:");
    if (!seven && !three) {
        throw core::Error(core::ErrorKind::NotAShift, {std::string(text)},
                          quoted +
                              " is no datum shift (use 7p:DX,DY,DZ,RX,RY,RZ,PPM[,cf|pv][,exact], "
                              "3p:DX,DY,DZ or @NAME)");
    }
    const std::vector<std::string_view> parts = SplitCommas(text.substr(3));
    Shift shift;
    shift.sevenParameters = seven;
    const std::size_t values = seven ? 7 : 3;
    // The count has to be checked before parts[0] to parts[6] are indexed. "7p:" alone is reported
    // as one value given, because the split yields one empty part.
    if (parts.size() < values) {
        throw core::Error(core::ErrorKind::NotAShift, {std::string(text)},
                          quoted + ": " + std::string(seven ? "seven" : "three") +
                              " values are needed, " + std::to_string(parts.size()) + " given");
    }
    if (three && parts.size() > 3) {
        throw core::Error(core::ErrorKind::NotAShift, {std::string(text)},
                          quoted + ": a three-parameter set has three values and no options");
    }
    shift.dx = ReadParameter(parts[0], "DX", 1e7L, quoted);
    shift.dy = ReadParameter(parts[1], "DY", 1e7L, quoted);
    shift.dz = ReadParameter(parts[2], "DZ", 1e7L, quoted);
    // These limits are coarse, 10⁶″ being about 278°. The tighter model limits wait until the
    // options are read, since 'exact' lifts the one on rotations.
    if (seven) {
        shift.rx = ReadParameter(parts[3], "RX", 1e6L, quoted);
        shift.ry = ReadParameter(parts[4], "RY", 1e6L, quoted);
        shift.rz = ReadParameter(parts[5], "RZ", 1e6L, quoted);
        shift.ppm = ReadParameter(parts[6], "PPM", 1e6L, quoted);
        bool conventionSeen = false;
        bool exactSeen = false;
        // Options may come in either order, but the convention and 'exact' at most once each:
        // "cf,pv" is refused just like "cf,cf". With no convention given, the default of Shift
        // stands. A trailing comma leaves an empty option, which is refused as unknown.
        for (std::size_t i = 7; i < parts.size(); ++i) {
            const std::string_view option = parts[i];
            if (core::EqualsIgnoringAsciiCase(option, "cf") ||
                core::EqualsIgnoringAsciiCase(option, "pv")) {
                if (conventionSeen) {
                    throw core::Error(core::ErrorKind::NotAShift, {std::string(text)},
                                      quoted + ": the convention is given twice");
                }
                conventionSeen = true;
                shift.convention = core::EqualsIgnoringAsciiCase(option, "cf")
                                       ? RotationConvention::CoordinateFrame
                                       : RotationConvention::PositionVector;
            } else if (core::EqualsIgnoringAsciiCase(option, "exact")) {
                if (exactSeen) {
                    throw core::Error(core::ErrorKind::NotAShift, {std::string(text)},
                                      quoted + ": 'exact' is given twice");
                }
                exactSeen = true;
                shift.exact = true;
            } else {
                throw core::Error(core::ErrorKind::NotAShift, {std::string(text)},
                                  quoted + ": '" + std::string(option) +
                                      "' is no option (use cf, pv or exact)");
            }
        }
        // Picks the field as the user typed it, so the message shows that text and not a
        // reformatted number. PPM can be the fallback because the search returns no names but RX,
        // RY, RZ and PPM. The empty last argument leaves out the advice about common points.
        if (const auto beyond = FindParameterBeyondModel(shift)) {
            const std::string given(beyond->name == "RX"   ? parts[3]
                                    : beyond->name == "RY" ? parts[4]
                                    : beyond->name == "RZ" ? parts[5]
                                                           : parts[6]);
            RefuseBeyondModel(*beyond, quoted + ": " + beyond->name + " '" + given + "'", given,
                              {});
        }
    }
    return shift;
}

// Reports the first parameter over its limit, in the order RX, RY, RZ, PPM, or nothing. A
// three-parameter set has none to test. With `exact` the rotations are skipped, while the scale is
// still held to its limit.
std::optional<ParameterBeyondModel> FindParameterBeyondModel(const Shift &shift) {
    if (!shift.sevenParameters) {
        return std::nullopt;
    }
    if (!shift.exact) {
        const std::pair<const char *, Real> rotations[] = {
            {"RX", shift.rx}, {"RY", shift.ry}, {"RZ", shift.rz}};
        for (const auto &[name, value] : rotations) {
            // Written as a negated "<=" so that NaN, which fails every comparison, counts as
            // beyond the limit.
            if (!(std::fabs(value) <= kMaxSmallAngleArcSeconds)) {
                return ParameterBeyondModel{name, value, kMaxSmallAngleArcSeconds};
            }
        }
    }
    if (!(std::fabs(shift.ppm) <= kMaxScalePpm)) {
        return ParameterBeyondModel{"PPM", shift.ppm, kMaxScalePpm};
    }
    return std::nullopt;
}

// Always throws. `value` is text, so the caller decides how the number is shown. A non-empty
// `point` is for a shift derived from common points: it adds the hint to check them, beginning
// with that point.
void RefuseBeyondModel(const ParameterBeyondModel &beyond, const std::string &what,
                       const std::string &value, const std::string &point) {
    const std::string limit = FixedText(beyond.limit, 0);
    std::string text = beyond.name == "PPM"
                           ? what + " is beyond ±" + limit + " ppm"
                           : what + " is beyond ±" + limit +
                                 "″, more than the small-angle rotation matrix can mean (the "
                                 "exact matrix, 'exact', takes larger rotations)";
    if (!point.empty()) {
        text += "; the common points do not fit a datum shift: check them, first the point " +
                point + " with the largest residual";
    }
    throw core::Error(core::ErrorKind::ShiftBeyondModel, {beyond.name, value, limit, point}, text);
}

std::string_view ConventionText(RotationConvention convention) {
    return convention == RotationConvention::CoordinateFrame ? "cf" : "pv";
}

// Writes a fixed number of decimals with a '.' whatever the locale, and throws for NaN and
// infinity so that neither gets into a shift text.
std::string FixedText(Real value, int decimals) {
    if (!std::isfinite(value)) {
        throw core::Error(core::ErrorKind::InvalidOperation, {}, core::kInvalidOperationText);
    }
    char buffer[128];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, result.ptr);
    // Drops the sign of a value that rounds to zero: −0.0000001 at six decimals would read
    // "-0.000000" and becomes "0.000000". One other digit, as in "-0.000001", keeps the sign.
    if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) {
        text.erase(0, 1);
    }
    return text;
}

// Rounds the translations to 10⁻⁶ m and the rotations and scale to nine decimals, so reading the
// text back can give slightly different values. The convention is always written, which keeps the
// text independent of the default. A saved set is written by its values, without its name.
std::string ShiftText(const Shift &shift) {
    std::string text = shift.sevenParameters ? "7p:" : "3p:";
    text += FixedText(shift.dx, 6) + "," + FixedText(shift.dy, 6) + "," + FixedText(shift.dz, 6);
    if (shift.sevenParameters) {
        text += "," + FixedText(shift.rx, 9) + "," + FixedText(shift.ry, 9) + "," +
                FixedText(shift.rz, 9) + "," + FixedText(shift.ppm, 9) + "," +
                std::string(ConventionText(shift.convention));
        if (shift.exact) {
            text += ",exact";
        }
    }
    return text;
}

// Has the same layout as ShiftText, but leaves the digits to ExactNumberText instead of rounding
// to fixed decimals. The two must stay in step.
std::string ExactShiftText(const Shift &shift) {
    using core::ExactNumberText;
    std::string text = shift.sevenParameters ? "7p:" : "3p:";
    text += ExactNumberText(shift.dx) + "," + ExactNumberText(shift.dy) + "," +
            ExactNumberText(shift.dz);
    if (shift.sevenParameters) {
        text += "," + ExactNumberText(shift.rx) + "," + ExactNumberText(shift.ry) + "," +
                ExactNumberText(shift.rz) + "," + ExactNumberText(shift.ppm) + "," +
                std::string(ConventionText(shift.convention));
        if (shift.exact) {
            text += ",exact";
        }
    }
    return text;
}

// Takes radians. Both branches build the coordinate-frame matrix, and the position-vector one is
// its transpose, which in the small-angle form equals reversing the sign of all three angles.
Matrix RotationMatrix(Real rx, Real ry, Real rz, RotationConvention convention, bool exact) {
    Matrix r{};
    if (exact) {
        // The product of the three rotations, as PROJ's helmert builds it.
        const Real cf = std::cos(rx), sf = std::sin(rx);
        const Real ct = std::cos(ry), st = std::sin(ry);
        const Real cp = std::cos(rz), sp = std::sin(rz);
        r[0] = {ct * cp, cf * sp + sf * st * cp, sf * sp - cf * st * cp};
        r[1] = {-ct * sp, cf * cp - sf * st * sp, sf * cp + cf * st * sp};
        r[2] = {st, -sf * ct, cf * ct};
    } else {
        // Takes cos a as 1 and sin a as a, and drops products of angles. For two rotations of 10″
        // the dropped product is about 2.4·10⁻⁹, or 15 mm at the Earth's radius. The result is not
        // quite orthogonal, so its transpose is not its exact inverse.
        r[0] = {1, rz, -ry};
        r[1] = {-rz, 1, rx};
        r[2] = {ry, -rx, 1};
    }
    if (convention == RotationConvention::PositionVector) {
        for (int i = 0; i < 3; ++i) {
            // Starting at i + 1 swaps each pair once; running over the full range would swap every
            // pair back.
            for (int j = i + 1; j < 3; ++j) {
                std::swap(r[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)],
                          r[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)]);
            }
        }
    }
    return r;
}

PreparedShift::PreparedShift(const Shift &shift) : m_shift(shift) {
    if (!shift.sevenParameters) {
        m_matrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        m_inverse = m_matrix;
        return;
    }
    const Matrix r =
        RotationMatrix(shift.rx * kRadiansPerArcSecond, shift.ry * kRadiansPerArcSecond,
                       shift.rz * kRadiansPerArcSecond, shift.convention, shift.exact);
    // A scale of −4.2 ppm gives the factor 0.9999958. It multiplies the rotation matrix but not
    // the translations.
    const Real scale = 1 + shift.ppm * 1e-6L;
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            m_matrix[i][j] = scale * r[i][j];
        }
    }
    // The inverse by cofactors; the matrix is near the identity (or a
    // scaled rotation), so its determinant is far from zero unless the
    // scale is −10⁶ ppm.
    const Matrix &m = m_matrix;
    const Real det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // With an exact rotation the determinant is the cube of the scale, so a factor of about 10⁻⁴
    // or less is refused as well as zero. The test must come before the divisions below.
    if (!(std::fabs(det) > 1e-12L) || !std::isfinite(det)) {
        throw core::Error(core::ErrorKind::ShiftSingular, {ShiftText(shift)},
                          "the datum shift " + ShiftText(shift) +
                              " maps every point onto one (its scale 1 + PPM·10⁻⁶ is zero), so "
                              "it converts in neither direction");
    }
    // Each entry is a cofactor of the transposed matrix over the determinant, hence the swapped
    // indices.
    m_inverse[0] = {(m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det,
                    (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det,
                    (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det};
    m_inverse[1] = {(m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det,
                    (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det,
                    (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det};
    m_inverse[2] = {(m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det,
                    (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det,
                    (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det};
}

// Calculates in Real and rounds to double once, at the end.
std::array<double, 3> PreparedShift::ApplyInverseToDoubles(double x, double y, double z) const {
    const Xyz back = ApplyInverse({x, y, z});
    return {static_cast<double>(back[0]), static_cast<double>(back[1]),
            static_cast<double>(back[2])};
}

// Tells whether a saved set has to be run backwards to get from `from` to `to`. Ellipsoids are
// compared by shape, not by name. A set that was not saved has no recorded ends and is used as
// given; a saved one that fits neither way throws.
bool ShiftUsedInverted(const Shift &shift, const Ellipsoid &from, const Ellipsoid &to) {
    if (!shift.saved) {
        return false;
    }
    const SavedShiftEnds &saved = *shift.saved;
    // The forward direction is tested first, so when both ends have the same shape and either
    // direction would match, the set is used as stored.
    if (saved.fromEllipsoid.SameShape(from) && saved.toEllipsoid.SameShape(to)) {
        return false;
    }
    if (saved.fromEllipsoid.SameShape(to) && saved.toEllipsoid.SameShape(from)) {
        return true;
    }
    throw core::Error(core::ErrorKind::StoredShiftDirection,
                      {saved.name, saved.from, saved.to, EllipsoidText(from), EllipsoidText(to)},
                      "the datum shift '" + saved.name + "' converts from " + saved.from + " to " +
                          saved.to + ", not between the ellipsoids " + EllipsoidText(from) +
                          " and " + EllipsoidText(to));
}

// Undoes "matrix times point plus translation" in reverse order, so the translation must come off
// before the inverse matrix is applied. For a three-parameter set with DX = 100, x = 1100 goes
// back to 1000.
Xyz PreparedShift::ApplyInverse(const Xyz &p) const {
    const Matrix &m = m_inverse;
    const Real x = p[0] - m_shift.dx;
    const Real y = p[1] - m_shift.dy;
    const Real z = p[2] - m_shift.dz;
    return {m[0][0] * x + m[0][1] * y + m[0][2] * z, m[1][0] * x + m[1][1] * y + m[1][2] * z,
            m[2][0] * x + m[2][1] * y + m[2][2] * z};
}

} // namespace geodesy
