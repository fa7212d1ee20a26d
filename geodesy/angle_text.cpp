#include "angle_text.h"

#include "plain_text.h"

#include "core/ascii.h"
#include "core/error.h"
#include "core/number_text.h"

#include <GeographicLib/Constants.hpp>
#include <GeographicLib/DMS.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace geodesy {

namespace {

std::string_view KindName(AngleKind kind) {
    return kind == AngleKind::Latitude ? "latitude" : "longitude";
}

// What a reading of "度.分秒" found.
enum class DmsDotReading {
    Read,        ///< an angle
    NotDmsDot,   ///< no "度.分秒" text
    SixtyOrMore, ///< "度.分秒" digits, but minutes or seconds of 60 or more
};

// "度.分秒": sign, degrees, point, MM SS and the decimals of the second.
DmsDotReading ReadDmsDot(std::string_view text, double &degrees) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t degreeBegin = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    const std::size_t degreeDigits = i - degreeBegin;
    if (degreeDigits == 0 || degreeDigits > 3) {
        return DmsDotReading::NotDmsDot;
    }
    std::string fraction;
    if (i < text.size()) {
        if (text[i] != '.') {
            return DmsDotReading::NotDmsDot;
        }
        ++i;
        for (; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return DmsDotReading::NotDmsDot;
            }
            fraction += text[i];
        }
    }
    if (fraction.size() > 24) {
        return DmsDotReading::NotDmsDot;
    }
    while (fraction.size() < 4) {
        fraction += '0';
    }
    const int minutes = (fraction[0] - '0') * 10 + (fraction[1] - '0');
    const int seconds = (fraction[2] - '0') * 10 + (fraction[3] - '0');
    if (minutes >= 60 || seconds >= 60) {
        return DmsDotReading::SixtyOrMore;
    }
    // The seconds with their decimals, read as one decimal number.
    const std::string secondsText = fraction.substr(2, 2) + "." + fraction.substr(4) + "0";
    double secs = 0;
    std::from_chars(secondsText.data(), secondsText.data() + secondsText.size(), secs);
    int whole = 0;
    std::from_chars(text.data() + degreeBegin, text.data() + degreeBegin + degreeDigits, whole);
    const double value = whole + (minutes + secs / 60.0) / 60.0;
    degrees = negative ? -value : value;
    return DmsDotReading::Read;
}

// An optional sign, digits and at most one point, at most 400 characters
// (every double in fixed notation), with at least one digit.
bool IsPlainDecimal(std::string_view text) {
    if (text.empty() || text.size() > 400) {
        return false;
    }
    std::size_t i = text.front() == '-' || text.front() == '+' ? 1 : 0;
    bool digit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

// The ASCII mark DMS::Decode reads for an angle mark or sign outside
// ASCII: 'd' for the degrees (度, ° and its look-alikes), '\'' for the
// minutes (分, ′ and the quotes a keyboard puts in its place), '"' for the
// seconds (秒, ″ and the double quotes), '-' and '+' for the dashes and
// signs GeographicLib's own list takes as signs. 0 for any other character.
char AngleMark(char32_t code) {
    switch (code) {
    case U'度':
    case 0x00B0: // °
    case 0x00BA: // º masculine ordinal
    case 0x2070: // ⁰ superscript zero
    case 0x02DA: // ˚ ring above
    case 0x2218: // ∘ ring operator
        return 'd';
    case U'分':
    case 0x2032: // ′ prime
    case 0x2035: // ‵ reversed prime
    case 0x00B4: // ´ acute accent
    case 0x2018: // ‘ what a Chinese input method types for '
    case 0x2019: // ’
    case 0x201B: // ‛
    case 0x02B9: // ʹ modifier prime
    case 0x02CA: // ˊ
    case 0x02CB: // ˋ
        return '\'';
    case U'秒':
    case 0x2033: // ″ double prime
    case 0x2036: // ‶ reversed double prime
    case 0x02DD: // ˝ double acute accent
    case 0x201C: // “ what a Chinese input method types for "
    case 0x201D: // ”
    case 0x201F: // ‟
    case 0x02BA: // ʺ modifier double prime
        return '"';
    case 0x2010: // ‐ hyphen
    case 0x2011: // ‑ non-breaking hyphen
    case 0x2013: // – en dash
    case 0x2014: // — em dash
    case 0x2796: // ➖ heavy minus
        return '-';
    case 0x2795: // ➕ heavy plus
        return '+';
    default:
        return 0;
    }
}

// The text of an angle in the ASCII that DMS::Decode reads, into @p plain:
// full-width forms and the minus sign as PlainCharacter maps them, the
// marks of AngleMark, "m" for minutes as "'" and, after minutes so marked,
// the "s" that ends the seconds' digits as '"' (any other S is south).
// false for anything else: blanks of every kind (GeographicLib drops some
// of them, which would join "30 30" into 3030), letters but d D N S E W,
// bytes that are no UTF-8 (a lone Latin-1 0xB0, which GeographicLib reads
// as °), a sign after the first character, and a sign beside a hemisphere
// letter. GeographicLib adds up the pieces between inner signs: "30-30-30"
// would be 30 − 30 − 30, "30°-30'" 29.5°, and "-30.5S" +30.5.
bool PlainAngle(std::string_view text, std::string &plain) {
    plain.clear();
    bool minutesInLetters = false;
    bool hemisphere = false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        const std::size_t length = DecodeUtf8(text, i, code);
        if (length == 0) {
            return false;
        }
        i += length;
        char c = static_cast<char>(code);
        if (length > 1) {
            c = PlainCharacter(code);
            if (c == 0) {
                c = AngleMark(code);
            }
        }
        switch (c) {
        case 'm':
        case 'M':
            c = '\'';
            minutesInLetters = true;
            break;
        case 's':
        case 'S':
            if (minutesInLetters && !plain.empty() &&
                ((plain.back() >= '0' && plain.back() <= '9') || plain.back() == '.')) {
                c = '"';
                minutesInLetters = false;
            } else {
                hemisphere = true;
            }
            break;
        case 'N':
        case 'n':
        case 'E':
        case 'e':
        case 'W':
        case 'w':
            hemisphere = true;
            break;
        case '+':
        case '-':
            if (!plain.empty()) {
                return false;
            }
            break;
        case '.':
        case ':':
        case 'd':
        case 'D':
        case '*': // GeographicLib's degree mark of GRiD
        case '\'':
        case '`':
        case '"':
            break;
        default:
            if (c < '0' || c > '9') {
                return false;
            }
        }
        plain += c;
    }
    return !plain.empty() && !(hemisphere && (plain.front() == '-' || plain.front() == '+'));
}

// Degrees, minutes and seconds in the ASCII of PlainAngle, @p plain, read
// by DMS::Decode; @p is makes the error for text that is no angle of
// @p kind.
template <class MakeError>
double DecodeMarked(const std::string &plain, AngleKind kind, std::string_view what,
                    const MakeError &is) {
    using GeographicLib::DMS;
    DMS::flag hemisphere = DMS::NONE;
    double value = 0;
    try {
        value = DMS::Decode(plain, hemisphere);
    } catch (const GeographicLib::GeographicErr &) {
        throw is("no " + std::string(what), core::ErrorKind::NotAnAngle);
    }
    if (kind == AngleKind::Latitude && hemisphere == DMS::LONGITUDE) {
        throw is("a longitude (E or W), not a " + std::string(what),
                 core::ErrorKind::HemisphereMismatch);
    }
    if (kind == AngleKind::Longitude && hemisphere == DMS::LATITUDE) {
        throw is("a latitude (N or S), not a " + std::string(what),
                 core::ErrorKind::HemisphereMismatch);
    }
    return value;
}

double Read(std::string_view text, AngleKind kind, AngleFormat format, std::string_view what) {
    // The texts of the errors, built only for an error.
    const auto quoted = [text] { return "'" + std::string(text) + "'"; };
    const auto is = [&](std::string_view rest, core::ErrorKind kind = core::ErrorKind::NotAnAngle) {
        return core::Error(kind, {std::string(text), std::string(what)},
                           quoted() + " is " + std::string(rest));
    };
    double value = 0;
    std::string plain;
    // "度.分秒" is read first when asked for; a text that holds marks of
    // degrees, minutes or seconds (or colons) says what it is and is read as
    // in the other formats, as "30.3030" could not be.
    bool marked = false;
    if (format == AngleFormat::DmsDot) {
        // Full-width digits and point read as their ASCII forms.
        DmsDotReading reading = ReadDmsDot(text, value);
        if (reading == DmsDotReading::NotDmsDot && core::AsciiPrefixLength(text) != text.size()) {
            reading = ReadDmsDot(PlainField(text), value);
        }
        if (reading == DmsDotReading::SixtyOrMore) {
            throw core::Error(core::ErrorKind::MinutesOrSecondsOfSixty,
                              {std::string(text), std::string(what)},
                              quoted() + " has minutes or seconds of 60 or more: no " +
                                  std::string(what) + " in degrees.minutes-seconds (DD.MMSSsss)");
        }
        if (reading == DmsDotReading::NotDmsDot) {
            marked =
                PlainAngle(text, plain) && plain.find_first_of("dD*'`\":") != std::string::npos;
            if (!marked) {
                throw is("no " + std::string(what) + " in degrees.minutes-seconds (DD.MMSSsss)");
            }
        }
    }
    if (format == AngleFormat::DmsDot && !marked) {
        // Read above.
    } else if (marked) {
        value = DecodeMarked(plain, kind, what, is);
    } else if (core::ReadShortDecimal(text, value)) {
        // The common case, read directly.
    } else if (IsPlainDecimal(text)) {
        // Read directly too (correctly rounded, as DMS::Decode reads it)
        // without DMS::Decode's string work.
        std::from_chars(text.data() + (text.front() == '+' ? 1 : 0), text.data() + text.size(),
                        value);
    } else if (!PlainAngle(text, plain)) {
        throw is("no " + std::string(what));
    } else if (core::ReadShortDecimal(plain, value)) {
        // Decimal degrees typed in full-width forms.
    } else if (IsPlainDecimal(plain)) {
        std::from_chars(plain.data() + (plain.front() == '+' ? 1 : 0), plain.data() + plain.size(),
                        value);
    } else {
        value = DecodeMarked(plain, kind, what, is);
    }
    if (!std::isfinite(value)) {
        throw is("no " + std::string(what));
    }
    if (kind == AngleKind::Latitude && std::fabs(value) > 90) {
        throw core::Error(core::ErrorKind::LatitudeBeyondPole, {std::string(text)},
                          std::string(what) + " " + quoted() + " is beyond ±90°");
    }
    if (kind == AngleKind::Longitude && std::fabs(value) > 1e6) {
        throw core::Error(core::ErrorKind::OutOfRange, {std::string(text)},
                          std::string(what) + " " + quoted() + " is out of range");
    }
    return value;
}

} // namespace

double detail::ReadAngleText(std::string_view text, AngleKind kind, AngleFormat format) {
    return Read(text, kind, format, KindName(kind));
}

double ReadAngleOf(std::string_view text, std::string_view what, AngleFormat format) {
    return Read(text, AngleKind::Longitude, format, what);
}

void AppendAngle(std::string &out, double degrees, AngleFormat format) {
    if (!std::isfinite(degrees) || std::fabs(degrees) > 1e6) {
        throw core::Error(core::ErrorKind::InvalidOperation, {}, core::kInvalidOperationText);
    }
    char buffer[96];
    if (format == AngleFormat::Degrees) {
        // Ten decimals, correctly rounded from the binary value.
        auto result =
            std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::fixed, 10);
        std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
        if (text == "-0.0000000000") {
            text.remove_prefix(1);
        }
        out += text;
        return;
    }
    // Round once to 1e-5″, then split, so that 59.999996″ carries into the minute.
    const long double units =
        std::round(std::fabs(static_cast<long double>(degrees)) * 360000000.0L);
    const auto total = static_cast<std::int64_t>(units);
    const std::int64_t fraction = total % 100000;
    const std::int64_t wholeSeconds = total / 100000;
    const std::int64_t secs = wholeSeconds % 60;
    const std::int64_t minutes = wholeSeconds / 60 % 60;
    const std::int64_t whole = wholeSeconds / 3600;
    const char *sign = degrees < 0 && total != 0 ? "-" : "";
    if (format == AngleFormat::Dms) {
        std::snprintf(buffer, sizeof buffer, "%s%lld°%02lld′%02lld.%05lld″", sign,
                      static_cast<long long>(whole), static_cast<long long>(minutes),
                      static_cast<long long>(secs), static_cast<long long>(fraction));
    } else {
        std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld%02lld%05lld", sign,
                      static_cast<long long>(whole), static_cast<long long>(minutes),
                      static_cast<long long>(secs), static_cast<long long>(fraction));
    }
    out += buffer;
}

std::string FormatAngle(double degrees, AngleFormat format) {
    std::string out;
    AppendAngle(out, degrees, format);
    return out;
}

} // namespace geodesy
