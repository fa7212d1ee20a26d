/*
 * Turns ellipsoid texts into parameters and back, and writes the doubles that texts and error
 * messages show. ParseEllipsoid tries the names first, then the a=…,rf=… form, and swaps a pair
 * equal to a named ellipsoid for that one, so EllipsoidText gives its name.
 */
#include "ellipsoid.h"

#include "core/ascii.h"
#include "core/error.h"
#include "core/number_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace geodesy {

namespace {

// Built on first use, so it is ready even for callers that run during static initialisation. The
// four accessors below index it by position: reordering the entries would change what they return.
const std::array<Ellipsoid, 4> &Named() {
    static const std::array<Ellipsoid, 4> named = {
        Ellipsoid{"bj54", 6378245.0, 298.3},
        Ellipsoid{"xa80", 6378140.0, 298.257},
        Ellipsoid{"cgcs2000", 6378137.0, 298.257222101},
        Ellipsoid{"wgs84", 6378137.0, 298.257223563},
    };
    return named;
}

// A number of the ellipsoid or option texts: core::ToNumber, finite as a double.
bool ReadDouble(std::string_view text, double &value) {
    core::Real real = 0;
    if (text.empty() || !core::ToNumber(text, real)) {
        return false;
    }
    // A number that fits core::Real may overflow to infinity as a double; it is refused, and the
    // caller's value stays untouched.
    const auto d = static_cast<double>(real);
    if (!std::isfinite(d)) {
        return false;
    }
    value = d;
    return true;
}

[[noreturn]] void Refuse(std::string_view text) {
    throw core::Error(core::ErrorKind::NotAnEllipsoid, {std::string(text)},
                      "'" + std::string(text) +
                          "' is no ellipsoid (use bj54, xa80, cgcs2000, wgs84 or a=A,rf=RF)");
}

} // namespace

const Ellipsoid &Beijing1954() {
    return Named()[0];
}
const Ellipsoid &Xian1980() {
    return Named()[1];
}
const Ellipsoid &Cgcs2000() {
    return Named()[2];
}
const Ellipsoid &Wgs84() {
    return Named()[3];
}

Ellipsoid ParseEllipsoid(std::string_view text) {
    for (const Ellipsoid &e : Named()) {
        if (core::EqualsIgnoringAsciiCase(text, e.name)) {
            return e;
        }
    }
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        Refuse(text);
    }
    const std::string_view first = text.substr(0, comma);
    const std::string_view second = text.substr(comma + 1);
    // A substr length past the end is cut short, so a brief text such as "a," simply fails the
    // comparison. A second comma stays in the rf part and is left to the number reader.
    if (!core::EqualsIgnoringAsciiCase(first.substr(0, 2), "a=") ||
        !core::EqualsIgnoringAsciiCase(second.substr(0, 3), "rf=")) {
        Refuse(text);
    }
    Ellipsoid e;
    if (!ReadDouble(first.substr(2), e.a) || !ReadDouble(second.substr(3), e.rf)) {
        Refuse(text);
    }
    if (!(e.a >= 6.0e6 && e.a <= 7.0e6)) {
        throw core::Error(core::ErrorKind::EllipsoidOutOfRange, {std::string(text)},
                          "the semi-major axis in '" + std::string(text) +
                              "' must lie between 6000000 and 7000000 m");
    }
    // At 1/f = 1 the flattening would be 1 and the polar axis zero, hence the strict lower bound.
    if (!(e.rf > 1 && e.rf <= 1e9)) {
        throw core::Error(core::ErrorKind::EllipsoidOutOfRange, {std::string(text)},
                          "the inverse flattening in '" + std::string(text) +
                              "' must lie between 1 and 1000000000");
    }
    // "a=6378140,rf=298.257" comes back as xa80. The match is exact on both numbers: cgcs2000 and
    // wgs84 share a and differ only in rf.
    for (const Ellipsoid &named : Named()) {
        if (named.SameShape(e)) {
            return named;
        }
    }
    return e;
}

std::string EllipsoidText(const Ellipsoid &ellipsoid) {
    if (!ellipsoid.name.empty()) {
        return ellipsoid.name;
    }
    return "a=" + ShortestText(ellipsoid.a) + ",rf=" + ShortestText(ellipsoid.rf);
}

std::string ShortestText(double value) {
    // Negative zero equals zero too, so it loses its sign here.
    if (value == 0) {
        return "0";
    }
    char buffer[64];
    // Fixed notation is kept to magnitudes where it stays short enough for the buffer: 0.000001 is
    // written out, while 1e-7 becomes "1e-07".
    const auto result =
        std::fabs(value) < 1e15 && std::fabs(value) >= 1e-6
            ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
            : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace geodesy
