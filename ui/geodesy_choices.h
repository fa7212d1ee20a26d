#pragma once

#include "geodesy/angle_text.h"
#include "geodesy/reference.h"
#include "geodesy/shift.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

// What the pickers of the geodetic conversion window choose, as the
// reference and shift texts the geodesy library reads.
namespace ui {

/// The ellipsoids the window offers, in the order of its list.
enum class EllipsoidChoice { Beijing1954, Xian1980, Cgcs2000, Wgs84, Custom };

/// How a Gauss–Krüger plane is given.
enum class ZoneChoice {
    Three,           ///< 3°带: zone N, central meridian 3N°
    Six,             ///< 6°带: zone N, central meridian 6N − 3°
    CentralMeridian, ///< 任意中央子午线: any central meridian, no zone prefix
};

/// A coordinate reference as chosen in the window.
struct ReferenceChoice {
    bool useEpsg = false; ///< the reference is the EPSG code alone
    QString epsgCode;     ///< "4490" or "EPSG:4490"
    EllipsoidChoice ellipsoid = EllipsoidChoice::Cgcs2000;
    QString customA;  ///< semi-major axis (m), for Custom
    QString customRf; ///< inverse flattening, for Custom
    geodesy::Form form = geodesy::Form::Blh;
    ZoneChoice zoneChoice = ZoneChoice::Three;
    int zone = 38;
    QString centralMeridian; ///< degrees, decimal or DMS, for CentralMeridian
    bool prefix = true;      ///< y carries the zone (3° and 6° zones only)
    QString k0;              ///< scale on the central meridian; empty: 1
    QString falseEasting;    ///< metres; empty: 500 000
    /// The name of a site whose local grid is the reference ("local:NAME"),
    /// or empty: the reference as the other fields give it.
    QString site;
};

/// The reference text of @p choice: "cgcs2000:blh", "xa80:gk3:38",
/// "bj54:gk6:20,noprefix", "a=6378245,rf=298.3:gk:114.5,k0=0.9996,fe=0",
/// "EPSG:2362", "local:NAME" for a site's local grid. Whether the library accepts it is
/// ParseReference's to say.
QString ReferenceChoiceText(const ReferenceChoice &choice);

/// @p choice as the window shows it: every field that does not decide
/// (greyed) shows what the conversion uses. A 3° or 6° zone shows its
/// central meridian (3N°, 6N − 3°); an EPSG code that reads shows its
/// ellipsoid, form, zone, central meridian, prefix, k0 and false easting.
/// A choice that does not read, and the fields that decide, stay as they
/// are.
ReferenceChoice ShownChoice(const ReferenceChoice &choice);

/// @p choice with its zone width changed to @p width: the zone is that of
/// @p firstLongitude (the first point's, when there is one) or else of the
/// central meridian @p choice used, so it is always a zone of the new
/// width; the central meridian follows (ShownChoice).
ReferenceChoice WithZoneWidth(const ReferenceChoice &choice, ZoneChoice width,
                              std::optional<double> firstLongitude);

/// The captions of the three coordinates of @p form: B L H, X Y Z, x y H.
QStringList AxisNames(geodesy::Form form);

/// How angles of format @p format are named in the table's headers: read
/// (@p reading) "十进制度" (which also takes degrees, minutes and seconds
/// with their marks) or "度.分秒"; written "十进制度", "度分秒" or "度.分秒".
QString AngleFormatName(geodesy::AngleFormat format, bool reading);

/// The datum shifts the window offers.
enum class ShiftKind { None, Seven, Three, Stored };

/// A datum shift as chosen in the window.
struct ShiftChoice {
    ShiftKind kind = ShiftKind::None;
    /// ΔX ΔY ΔZ (m), εx εy εz (″), m (ppm) as typed; three parameters use
    /// the first three.
    std::array<QString, 7> values;
    geodesy::RotationConvention convention = geodesy::RotationConvention::CoordinateFrame;
    bool exact = false;
    QString storedName; ///< the set of the parameter file, for Stored
};

/// The shift text of @p choice ("7p:…,cf", "3p:…", "@NAME"), or empty for
/// none.
QString ShiftChoiceText(const ShiftChoice &choice);

/// How a shift is applied, in words for the window: "七参数 布尔莎模型，坐标框架
/// 旋转 (cf)，小角度旋转矩阵", "三参数 平移". The convention is always named.
QString ShiftConventionCaption(const geodesy::Shift &shift);

/// One parameter of a datum shift as a surveyor reads it: "ΔX", "-15.415",
/// "m"; "εx", "0.312", "″"; "m", "-1.2", "ppm".
struct ShiftParameterText {
    QString name;
    QString value; ///< without trailing zeros
    QString unit;
};

/// The parameters of @p shift: seven, or the three translations of a
/// three-parameter set.
std::vector<ShiftParameterText> ShiftParameterTexts(const geodesy::Shift &shift);

/// Which way a set saved with its references is used, in words: "按参数组
/// “武汉”的方向使用（CGCS2000 → 西安80）" or, @p inverted, "按参数组“武汉”的反方向
/// 使用（逆变换：西安80 → CGCS2000）"; empty for a set without references.
QString ShiftDirectionCaption(const geodesy::Shift &shift, bool inverted);

/// The zone of a point at longitude @p longitude, offered for a Gauss–Krüger
/// target: "第一个点位于 3°带 第 38 带（中央子午线 114°），6°带 第 20 带（中央子午线 117°）".
QString ZoneOfferText(double longitude);

/// The window's name of one of the four named ellipsoids ("北京54",
/// "西安80", "CGCS2000", "WGS84"), or nothing for another.
std::optional<QString> NamedEllipsoid(const geodesy::Ellipsoid &ellipsoid);

} // namespace ui
