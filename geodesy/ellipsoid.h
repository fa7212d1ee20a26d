#pragma once

#include <string>
#include <string_view>

// The reference ellipsoids of the geodetic references.
namespace geodesy {

/// An ellipsoid of revolution: semi-major axis a (metres) and inverse
/// flattening 1/f.
///
/// | name       | datum                         | a (m)   | 1/f           |
/// |------------|-------------------------------|---------|---------------|
/// | `bj54`     | Beijing 1954 (Krassovsky 1940) | 6378245 | 298.3         |
/// | `xa80`     | Xi'an 1980 (IAG 1975)          | 6378140 | 298.257       |
/// | `cgcs2000` | CGCS2000                      | 6378137 | 298.257222101 |
/// | `wgs84`    | WGS 84                        | 6378137 | 298.257223563 |
///
/// Any other ellipsoid is written `a=A,rf=RF`.
struct Ellipsoid {
    std::string name; ///< one of the names above, or empty for `a=…,rf=…`
    double a = 0;     ///< semi-major axis (metres)
    double rf = 0;    ///< inverse flattening 1/f

    double Flattening() const { return 1 / rf; }
    /// Two ellipsoids are the same when a and 1/f are: a conversion between
    /// them needs no datum shift.
    bool SameShape(const Ellipsoid &other) const { return a == other.a && rf == other.rf; }
};

/// The named ellipsoids, in the order of the table.
const Ellipsoid &Beijing1954();
const Ellipsoid &Xian1980();
const Ellipsoid &Cgcs2000();
const Ellipsoid &Wgs84();

/// Reads the ellipsoid part of a reference text.
///
/// Accepted: "bj54", "xa80", "cgcs2000", "wgs84" (any letter case),
/// "a=6378137,rf=298.257222101" (a between 6 000 000 and 7 000 000 m, 1/f
/// between 1 and 10⁹; a pair equal to a named ellipsoid is that ellipsoid).
/// Refused: "", "bj 54", "a=6378137", "a=1,rf=298", "rf=298,a=6378137x",
/// "a=6378137,rf=0".
/// @throws core::Error naming the text and what is accepted
Ellipsoid ParseEllipsoid(std::string_view text);

/// The text ParseEllipsoid reads back: the name, or "a=A,rf=RF" with the
/// shortest decimals that give the same doubles.
std::string EllipsoidText(const Ellipsoid &ellipsoid);

/// The shortest decimal text that reads back as @p value (point separator,
/// no exponent below 10¹⁵ in magnitude, "-" only for a negative value).
std::string ShortestText(double value);

} // namespace geodesy
