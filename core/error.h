#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace core {

/// What an Error is about, for a caller that words the message itself (the
/// window writes Chinese). The values an error of each kind carries are
/// listed with it, in order; Error::Value(i) gives them.
enum class ErrorKind {
    Unspecified,        ///< only the text
    InvalidOperation,   ///< a computation gave no finite value; no values
    NotANumber,         ///< the text
    NotAnAngle,         ///< the text; what was to be read (latitude, longitude, central meridian)
    HemisphereMismatch, ///< the text; what was to be read
    /// "度.分秒" digits whose minutes or seconds are 60 or more: the text;
    /// what was to be read
    MinutesOrSecondsOfSixty,
    OutOfRange,         ///< the text
    LatitudeBeyondPole, ///< the latitude (degrees)
    FarFromMeridian,    ///< the point (text of two coordinates); the central meridian
    ZonePrefixMismatch, ///< y; the zone
    OutsideZone, ///< the point (text of B and L); the zone; the zone width (3, 6); the zone it lies
                 ///< in
    BeyondPole,  ///< the point (text of two coordinates)
    OutsideProjection,     ///< the point (text of two coordinates)
    NoGeodeticCoordinates, ///< the point (text of three coordinates)
    MissingCoordinate,     ///< none: a coordinate of a point is not given
    MissingHeight,         ///< none: geocentric coordinates need X, Y and Z
    NotAnEllipsoid,        ///< the text
    EllipsoidOutOfRange,   ///< the text
    NotAReference,         ///< the text (any fault of its form or options)
    NotAnEpsgCode,         ///< the text
    UnsupportedEpsgCode,   ///< the code
    MeridianOutOfRange,    ///< the reference text
    ZoneOutOfRange,        ///< the reference text; the highest zone
    ScaleOutOfRange,       ///< the reference text
    NotAShift,             ///< the text (any fault of its form or options)
    NoSuchShift,           ///< the name
    ShiftSingular,         ///< the shift text: its scale is −10⁶ ppm, it converts no way
    /// a parameter beyond what the set's model means: its name (RX, RY, RZ,
    /// PPM); its value; the limit; for a solved set the point with the
    /// largest residual, else empty
    ShiftBeyondModel,
    EllipsoidsDiffer,      ///< the two ellipsoid texts
    StoredShiftDirection,  ///< the set's name; its two references; the two ellipsoid texts used
    InvalidShiftName,      ///< the name
    InvalidStoredShiftKey, ///< the set's name; the key of the parameter file ("rx")
    TooFewCommonPoints,    ///< the number of parameters (7, 3); the points needed; the points given
    CommonPointOutOfRange, ///< the point's name
    CommonPointsCoincide,  ///< the two points' names
    CommonPointsOnALine,   ///< the number of parameters (7, 3)
    ShiftSolveDiverges,    ///< none: the iteration of the solve does not converge
    FileUnreadable,        ///< the file's path; the system's error number (errno)
    FileUnwritable,        ///< the file's path; the system's error number (errno)
    NotATextFile,          ///< the file's path: it holds a NUL byte, so its lines cannot be kept
    NotARegularFile,       ///< the file's path: a device, a pipe or a socket
    FileTooLarge,          ///< the file's path; the largest size read, in MiB
    Utf16Text,             ///< the file's name (ByteSource::Name): it is UTF-16, which is not read
    /// the reference text: a site's plane must be a Gauss–Krüger form
    NotAGaussKrugerPlane,
    /// too few common points for a site: what needs them ("4p" for the four
    /// plane parameters, else the height model: fixed, plane, quadratic); the
    /// points needed; the points given
    SiteTooFewPoints,
    /// the common points do not determine the height model (plane,
    /// quadratic): they lie on a line (or a conic)
    SitePointsOnALine,
    /// the site's name; the key of the parameter file ("c")
    InvalidStoredSiteKey,
    /// two sections of one name in a parameter file (letter case aside, or
    /// two headers naming one site): the file's path, empty for a text not
    /// read from a file; the section's name as its second header has it
    RepeatedIniSection,
    /// a key given twice in one section of a parameter file: the file's
    /// path (or empty, as above); the section's name; the key
    RepeatedIniKey,
    /// a solved four-parameter set or site whose scale K = √(c² + d²) is
    /// zero (or not finite): it maps every point onto one and cannot be
    /// inverted; no values
    ZeroScale,
    /// a point outside a geoid model's grid, or next to a node without a
    /// value: the model's name ("EGM96" or the quoted path); the point's
    /// "B …, L …"
    GeoidOutsideGrid,
};

/// The one exception type of the libraries. Its text is shown to the user as
/// it stands (the window adds a full stop), so it is a complete, plain message.
/// An error may also carry a kind and its values, from which a caller can
/// write a message of its own in another language; the text stays the
/// command line's.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string &text) : std::runtime_error(text) {}
    Error(ErrorKind kind, std::initializer_list<std::string> values, const std::string &text)
        : std::runtime_error(text), m_kind(kind), m_values(values) {}

    ErrorKind Kind() const { return m_kind; }

    /// This error with @p prefix before its text and its kind and values
    /// kept: how a caller says where it happened ("line 3: …") without the
    /// window losing what it can say in its own words.
    Error WithPrefix(std::string_view prefix) const {
        Error prefixed(std::string(prefix) + what());
        prefixed.m_kind = m_kind;
        prefixed.m_values = m_values;
        return prefixed;
    }
    /// Value @p index of the kind (see ErrorKind), empty when there is none.
    std::string Value(std::size_t index) const {
        return index < m_values.size() ? m_values[index] : std::string();
    }

private:
    ErrorKind m_kind = ErrorKind::Unspecified;
    std::vector<std::string> m_values;
};

/// @p text in double quotes, as messages name files and separators:
/// `Cannot open file "a.csv"`.
inline std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

/// Texts of the floating-point faults, as the user sees them.
inline constexpr const char *kInvalidOperationText = "Invalid floating point operation";
inline constexpr const char *kOverflowText = "Floating point overflow";
inline constexpr const char *kDivisionByZeroText = "Floating point division by zero";

} // namespace core
