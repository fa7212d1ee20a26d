#pragma once

#include "core/number_text.h"

#include <cmath>
#include <string>
#include <string_view>

// The text of latitudes, longitudes and central meridians.
namespace geodesy {

/// How angles are written (and, for DmsDot, read).
enum class AngleFormat {
    /// Decimal degrees with ten decimals: "30.5084722222". Reading also
    /// takes degrees, minutes and seconds (see ReadAngle).
    Degrees,
    /// Degrees, minutes and seconds with five decimals of the second:
    /// "30°30′30.50000″". Reading as Degrees.
    Dms,
    /// "度.分秒": degrees, a point, two digits of minutes, two of seconds and
    /// the decimals of the second: "30.303050000" for 30°30′30.5″. Only
    /// read when asked for, as it can't be told from decimal degrees.
    DmsDot,
};

/// What an angle is, for the checks and the hemisphere letters.
enum class AngleKind {
    Latitude,  ///< within ±90°; "N" and "S" allowed, "E" and "W" refused
    Longitude, ///< any finite value; "E" and "W" allowed, "N" and "S" refused
};

/// Reads an angle (degrees).
///
/// In Degrees and Dms format the text is decimal degrees, or degrees,
/// minutes and seconds as GeographicLib's DMS::Decode reads them: the marks
/// ° ′ ″ (or d ' ", or their look-alikes), or colons between the parts
/// ("114:20:10"), and a hemisphere letter N S E W (either case) before or
/// after. Further forms, read as these:
/// - what a Chinese keyboard types: full-width digits, point, colon,
///   letters and signs ("３０．５", "－１１４"), the minus sign "−", and the
///   marks 度 分 秒 ("30度30分30.5秒");
/// - m for the minutes, and then s for the seconds: "30d30m30.5s" (an s
///   right after the digits of the seconds is their mark, not south; a
///   southern latitude is then "30d30m30.5sS" or "S30d30m30.5s");
/// - the quotes an input method types for ' and " (‘ ’ “ ”).
///
/// A sign goes at the very start only and never with a hemisphere letter:
/// a sign anywhere else would be summed by DMS::Decode ("30-30-30" as
/// 30 − 30 − 30 = −30, "30°-30'" as 29.5, "-30.5S" as +30.5), so it is
/// refused rather than guessed at. "-30°30′" is −(30°30′).
///
/// Accepted: "30.5", "-114.25", "30°30′30.5″", "30d30'30.5\"N",
/// "S30d30'30.5\"", "114:20:10E", "３０．５", "−30°30′", "30度30分30.5秒",
/// "30d30m30.5s", "30d30m30.5sS". Refused: "", "30 30 30" (blanks of any
/// kind, U+3000 and no-break spaces too), "abc", "91" as a latitude, "30N"
/// as a longitude, "30-30-30", "30°-30'", "-30.5S", "N-30", "+30N",
/// "7.0E+1", a byte that is no UTF-8 ("30\xB0" in Latin-1).
///
/// In DmsDot format: an optional sign, degrees, a point and the digits
/// MMSSsss… (fewer digits are completed with zeros: "30.3" is 30°30′);
/// minutes and seconds below 60; full-width digits, point and signs read
/// as ASCII. A text with marks of degrees, minutes or seconds (° ′ ″ ' "
/// d m s 度 分 秒 and the look-alikes above) or colons says what it is and
/// is read as in Degrees format. Accepted: "30.303050000", "-114.2",
/// "114", "３０．３０３０", "30°30′30.5″", "30度30分30.5秒", "30:30:30.5".
/// Refused: "30.6000" (60 minutes) and "30.3060" (60 seconds) as
/// core::ErrorKind::MinutesOrSecondsOfSixty, "1e2", "30.3030N", "".
///
/// @param[in] text the text, without blanks around it
/// @param[in] kind latitude or longitude
/// @param[in] format how the text is written
/// @return the angle in degrees, finite; a latitude within ±90°
/// @throws core::Error "latitude '…' is beyond ±90°", "'…' has minutes or
///         seconds of 60 or more…", "'…' is no latitude" (or longitude) for
///         anything else refused
inline double ReadAngle(std::string_view text, AngleKind kind, AngleFormat format);

/// Reads an angle of any kind (a central meridian, say): as ReadAngle for a
/// longitude, whose message names @p what instead.
double ReadAngleOf(std::string_view text, std::string_view what, AngleFormat format);

/// Writes an angle in degrees: ten decimals in Degrees format, five
/// decimals of the second in Dms and DmsDot; the last digit rounded to
/// nearest, carrying into minutes and degrees ("29°59′59.999999″" gives
/// "30°00′00.00000″"). Minutes and seconds always take two digits. No "-"
/// for a value that rounds to zero.
/// @throws core::Error for NaN, an infinity or a magnitude beyond 10⁶°
std::string FormatAngle(double degrees, AngleFormat format);

/// Appends FormatAngle(degrees, format) to @p out.
void AppendAngle(std::string &out, double degrees, AngleFormat format);

namespace detail {

/// ReadAngle for every text.
double ReadAngleText(std::string_view text, AngleKind kind, AngleFormat format);

} // namespace detail

/// The fast path of ReadAngle for its common case: a short decimal of
/// degrees (core::ReadShortDecimal) in range into @p value, read without a
/// call. false for any other text, which ReadAngle then reads or refuses.
inline bool ReadShortDecimalAngle(std::string_view text, AngleKind kind, AngleFormat format,
                                  double &value) {
    // "度.分秒" text is no decimal of degrees.
    return format != AngleFormat::DmsDot && core::ReadShortDecimal(text, value) &&
           std::fabs(value) <= (kind == AngleKind::Latitude ? 90.0 : 1e6);
}

inline double ReadAngle(std::string_view text, AngleKind kind, AngleFormat format) {
    double value = 0;
    if (ReadShortDecimalAngle(text, kind, format, value)) {
        return value;
    }
    return detail::ReadAngleText(text, kind, format);
}

} // namespace geodesy
