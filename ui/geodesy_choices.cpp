/*
 * Translates between the fields a user fills in and the text form of references and shifts that
 * the geodesy library reads, and words the captions shown around them. ReferenceChoiceText is the
 * one writer of reference text; ShownChoice and WithZoneWidth send its result through
 * geodesy::ParseReference and copy the parsed values back into the fields. A reference that does
 * not parse leaves the fields it would have filled as they were. No state is kept: each function
 * works on its arguments and returns a new value.
 */
#include "ui/geodesy_choices.h"

#include "core/error.h"
#include "geodesy/ellipsoid.h"

namespace ui {
namespace {

QString EllipsoidText(const ReferenceChoice &choice) {
    switch (choice.ellipsoid) {
    case EllipsoidChoice::Beijing1954:
        return QStringLiteral("bj54");
    case EllipsoidChoice::Xian1980:
        return QStringLiteral("xa80");
    case EllipsoidChoice::Cgcs2000:
        return QStringLiteral("cgcs2000");
    case EllipsoidChoice::Wgs84:
        return QStringLiteral("wgs84");
    case EllipsoidChoice::Custom:
        break;
    }
    // Custom values are passed on unchecked, so blank fields give "a=,rf=". Both go into one arg
    // call, which keeps a "%2" typed into the first field from being taken as a place for the
    // second.
    return QStringLiteral("a=%1,rf=%2").arg(choice.customA.trimmed(), choice.customRf.trimmed());
}

} // namespace

// The first match decides: a site hides everything else, then an EPSG code hides the ellipsoid and
// the plane fields. Otherwise the text is built from left to right: CGCS2000 in 3° zone 39 without
// prefix, with k0 "1" and a false easting of "500000", gives "cgcs2000:gk3:39,noprefix".
QString ReferenceChoiceText(const ReferenceChoice &choice) {
    if (!choice.site.isEmpty()) {
        return QStringLiteral("local:") + choice.site;
    }
    if (choice.useEpsg) {
        QString code = choice.epsgCode.trimmed();
        // A prefix typed in any letter case is kept as typed; a bare "4490" becomes "EPSG:4490".
        if (!code.startsWith(QStringLiteral("epsg:"), Qt::CaseInsensitive)) {
            code.prepend(QStringLiteral("EPSG:"));
        }
        return code;
    }
    QString text = EllipsoidText(choice);
    switch (choice.form) {
    case geodesy::Form::Blh:
        return text + QStringLiteral(":blh");
    case geodesy::Form::Xyz:
        return text + QStringLiteral(":xyz");
    case geodesy::Form::Gk:
        // Only the plane form goes on; the other two have returned, so their text never carries a
        // zone, a scale or a false easting.
        break;
    }
    switch (choice.zoneChoice) {
    case ZoneChoice::Three:
        text += QStringLiteral(":gk3:%1").arg(choice.zone);
        break;
    case ZoneChoice::Six:
        text += QStringLiteral(":gk6:%1").arg(choice.zone);
        break;
    case ZoneChoice::CentralMeridian:
        text += QStringLiteral(":gk:") + choice.centralMeridian.trimmed();
        break;
    }
    if (choice.zoneChoice != ZoneChoice::CentralMeridian && !choice.prefix) {
        text += QStringLiteral(",noprefix");
    }
    const QString k0 = choice.k0.trimmed();
    // The default is recognised as text, not as a number: "1" and a blank field add nothing, while
    // "1.0" is written out as ",k0=1.0". The false easting below works the same way.
    if (!k0.isEmpty() && k0 != QStringLiteral("1")) {
        text += QStringLiteral(",k0=") + k0;
    }
    const QString fe = choice.falseEasting.trimmed();
    if (!fe.isEmpty() && fe != QStringLiteral("500000")) {
        text += QStringLiteral(",fe=") + fe;
    }
    return text;
}

namespace {

QString Shortest(double value) {
    return QString::fromStdString(geodesy::ShortestText(value));
}

// The central meridian @p choice uses, when it reads.
std::optional<double> CentralMeridianOf(const ReferenceChoice &choice) {
    // The form is forced to Gk because the text of the other two forms leaves the zone out, and
    // the meridian could then not be read from it.
    ReferenceChoice plane = choice;
    plane.form = geodesy::Form::Gk;
    try {
        return geodesy::ParseReference(ReferenceChoiceText(plane).toStdString()).centralMeridian;
    } catch (const core::Error &) {
        return std::nullopt;
    }
}

} // namespace

// Without an EPSG code only the central meridian is filled in, from the zone: 3° zone 39 shows
// 117. With a code, the fields are overwritten by what the code stands for, while the code itself
// and useEpsg stay set.
ReferenceChoice ShownChoice(const ReferenceChoice &choice) {
    ReferenceChoice shown = choice;
    if (!choice.useEpsg) {
        // When the meridian is itself the choice, its field holds the user's input and must not be
        // rewritten.
        if (choice.zoneChoice != ZoneChoice::CentralMeridian) {
            if (const std::optional<double> meridian = CentralMeridianOf(choice)) {
                shown.centralMeridian = Shortest(*meridian);
            }
        }
        return shown;
    }
    geodesy::Reference reference;
    try {
        reference = geodesy::ParseReference(ReferenceChoiceText(choice).toStdString());
    } catch (const core::Error &) {
        return shown;
    }
    const std::pair<const geodesy::Ellipsoid &, EllipsoidChoice> named[] = {
        {geodesy::Beijing1954(), EllipsoidChoice::Beijing1954},
        {geodesy::Xian1980(), EllipsoidChoice::Xian1980},
        {geodesy::Cgcs2000(), EllipsoidChoice::Cgcs2000},
        {geodesy::Wgs84(), EllipsoidChoice::Wgs84}};
    // Custom stands unless a known ellipsoid has the same shape; the two custom fields are filled
    // in either case.
    shown.ellipsoid = EllipsoidChoice::Custom;
    for (const auto &[ellipsoid, name] : named) {
        if (ellipsoid.SameShape(reference.ellipsoid)) {
            shown.ellipsoid = name;
        }
    }
    shown.customA = Shortest(reference.ellipsoid.a);
    shown.customRf = Shortest(reference.ellipsoid.rf);
    shown.form = reference.form;
    // For a code that is not a plane reference, the zone fields keep their earlier values, ready
    // for a return to the plane form.
    if (reference.form == geodesy::Form::Gk) {
        shown.zoneChoice = reference.zoneWidth == 3   ? ZoneChoice::Three
                           : reference.zoneWidth == 6 ? ZoneChoice::Six
                                                      : ZoneChoice::CentralMeridian;
        // A width of 0 means that no zone belongs to the reference, so the earlier zone number is
        // kept.
        if (reference.zoneWidth != 0) {
            shown.zone = reference.zone;
        }
        shown.centralMeridian = Shortest(reference.centralMeridian);
        shown.prefix = reference.prefix;
        shown.k0 = Shortest(reference.k0);
        shown.falseEasting = Shortest(reference.falseEasting);
    }
    return shown;
}

// Changes the width and carries the position over. To a central meridian, it takes the meridian of
// the old zone; to a zone, it finds the one that holds the first longitude or, without one, the
// old meridian: 3° zone 39 (117°) becomes 6° zone 20.
ReferenceChoice WithZoneWidth(const ReferenceChoice &choice, ZoneChoice width,
                              std::optional<double> firstLongitude) {
    ReferenceChoice changed = choice;
    changed.zoneChoice = width;
    if (width == ZoneChoice::CentralMeridian) {
        // This must read the old choice: in the changed one the width is already CentralMeridian,
        // so its text would carry the old meridian field instead of the zone.
        if (const std::optional<double> meridian = CentralMeridianOf(choice)) {
            changed.centralMeridian = Shortest(*meridian);
        }
        return changed;
    }
    // A point decides better than the meridian when zones get narrower: at 114.5° in 6° zone 20 it
    // gives 3° zone 38, where the meridian 117° would give 39.
    const std::optional<double> longitude =
        firstLongitude ? firstLongitude : CentralMeridianOf(choice);
    if (longitude) {
        try {
            changed.zone =
                width == ZoneChoice::Six ? geodesy::Zone6(*longitude) : geodesy::Zone3(*longitude);
        } catch (const core::Error &) {
            // No zone holds it: the zone stays for the library to refuse.
        }
    }
    // The meridian field still belongs to the old zone here; ShownChoice refreshes it from the new
    // one.
    return ShownChoice(changed);
}

QStringList AxisNames(geodesy::Form form) {
    switch (form) {
    case geodesy::Form::Blh:
        return {QStringLiteral("B"), QStringLiteral("L"), QStringLiteral("H")};
    case geodesy::Form::Xyz:
        return {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")};
    case geodesy::Form::Gk:
        break;
    }
    return {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("H")};
}

QString AngleFormatName(geodesy::AngleFormat format, bool reading) {
    switch (format) {
    case geodesy::AngleFormat::DmsDot:
        return QStringLiteral("度.分秒");
    case geodesy::AngleFormat::Dms:
        // When reading, Dms shares the caption of decimal degrees, so a caption alone does not
        // tell these two formats apart.
        if (!reading) {
            return QStringLiteral("度分秒");
        }
        break;
    case geodesy::AngleFormat::Degrees:
        break;
    }
    return QStringLiteral("十进制度");
}

// No shift gives an empty text and a stored one "@" with its name. Three values "12", "" and " -5
// " give "3p:12,0,-5"; seven values are always followed by their rotation convention.
QString ShiftChoiceText(const ShiftChoice &choice) {
    switch (choice.kind) {
    case ShiftKind::None:
        return {};
    case ShiftKind::Stored:
        return QStringLiteral("@") + choice.storedName;
    case ShiftKind::Three:
    case ShiftKind::Seven:
        break;
    }
    const bool seven = choice.kind == ShiftKind::Seven;
    QStringList values;
    // With three parameters the last four values are ignored, even when they are filled in.
    for (std::size_t i = 0; i < (seven ? 7U : 3U); ++i) {
        const QString value = choice.values[i].trimmed();
        values << (value.isEmpty() ? QStringLiteral("0") : value);
    }
    QString text = (seven ? QStringLiteral("7p:") : QStringLiteral("3p:")) + values.join(u',');
    if (seven) {
        text += choice.convention == geodesy::RotationConvention::CoordinateFrame
                    ? QStringLiteral(",cf")
                    : QStringLiteral(",pv");
        if (choice.exact) {
            text += QStringLiteral(",exact");
        }
    }
    return text;
}

QString ShiftConventionCaption(const geodesy::Shift &shift) {
    // Translations alone involve no rotation, so convention and exact are left unmentioned.
    if (!shift.sevenParameters) {
        return QStringLiteral("三参数：只有平移 ΔX ΔY ΔZ");
    }
    QString text = QStringLiteral("七参数 布尔莎模型 X₂ = T + (1 + m·10⁻⁶)·R·X₁，");
    text += shift.convention == geodesy::RotationConvention::CoordinateFrame
                ? QStringLiteral("坐标框架旋转 (cf，EPSG 1032)")
                : QStringLiteral("位置矢量旋转 (pv，EPSG 1033)");
    text += shift.exact ? QStringLiteral("，严密旋转矩阵") : QStringLiteral("，小角度旋转矩阵");
    return text;
}

namespace {

// @p value with @p decimals decimals and no trailing zeros: "-15.415", "0".
QString TrimmedFixed(core::Real value, int decimals) {
    QString text = QString::fromStdString(geodesy::FixedText(value, decimals));
    // Without this check a whole number would lose digits that count: "100" would become "1". With
    // a point present the loop stops there at the latest, and "0.000000" ends as "0".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) {
            text.chop(1);
        }
        if (text.endsWith(u'.')) {
            text.chop(1);
        }
    }
    return text;
}

// The window's short name of @p ellipsoid.
QString ShortEllipsoidName(const geodesy::Ellipsoid &ellipsoid) {
    return NamedEllipsoid(ellipsoid).value_or(QStringLiteral("自定义椭球"));
}

} // namespace

// Matches by shape, so an ellipsoid entered by its values gets the known name too. Without a match
// the result is empty, which ShortEllipsoidName turns into its word for a custom ellipsoid.
std::optional<QString> NamedEllipsoid(const geodesy::Ellipsoid &ellipsoid) {
    const std::pair<const geodesy::Ellipsoid &, const char *> named[] = {
        {geodesy::Beijing1954(), "北京54"},
        {geodesy::Xian1980(), "西安80"},
        {geodesy::Cgcs2000(), "CGCS2000"},
        {geodesy::Wgs84(), "WGS84"}};
    for (const auto &[known, name] : named) {
        if (known.SameShape(ellipsoid)) {
            return QString::fromUtf8(name);
        }
    }
    return std::nullopt;
}

// Translations are rounded to 6 decimals, rotations and scale to 9, before trailing zeros go; a
// smaller value shows as zero though the shift still holds it.
std::vector<ShiftParameterText> ShiftParameterTexts(const geodesy::Shift &shift) {
    std::vector<ShiftParameterText> texts = {
        {QStringLiteral("ΔX"), TrimmedFixed(shift.dx, 6), QStringLiteral("m")},
        {QStringLiteral("ΔY"), TrimmedFixed(shift.dy, 6), QStringLiteral("m")},
        {QStringLiteral("ΔZ"), TrimmedFixed(shift.dz, 6), QStringLiteral("m")}};
    if (shift.sevenParameters) {
        texts.push_back({QStringLiteral("εx"), TrimmedFixed(shift.rx, 9), QStringLiteral("″")});
        texts.push_back({QStringLiteral("εy"), TrimmedFixed(shift.ry, 9), QStringLiteral("″")});
        texts.push_back({QStringLiteral("εz"), TrimmedFixed(shift.rz, 9), QStringLiteral("″")});
        texts.push_back({QStringLiteral("m"), TrimmedFixed(shift.ppm, 9), QStringLiteral("ppm")});
    }
    return texts;
}

QString ShiftDirectionCaption(const geodesy::Shift &shift, bool inverted) {
    if (!shift.saved) {
        return {};
    }
    const geodesy::SavedShiftEnds &saved = *shift.saved;
    const QString name = QString::fromStdString(saved.name);
    const QString from = ShortEllipsoidName(saved.fromEllipsoid);
    const QString to = ShortEllipsoidName(saved.toEllipsoid);
    // The arrow follows the direction of use, so the ends swap when inverted: a set saved from
    // 北京54 to CGCS2000 reads CGCS2000 → 北京54. A single arg call keeps a "%2" inside the set's name
    // as it is.
    return inverted
               ? QStringLiteral("按参数组“%1”的反方向使用（逆变换：%2 → %3）").arg(name, to, from)
               : QStringLiteral("按参数组“%1”的方向使用（%2 → %3）").arg(name, from, to);
}

// The meridians follow from the zone numbers: 116.4° lies in 3° zone 39 (3 · 39 = 117) and in 6°
// zone 20 (6 · 20 - 3 = 117). A core::Error for a longitude outside the zones is not caught here,
// unlike in WithZoneWidth, and reaches the caller.
QString ZoneOfferText(double longitude) {
    const int zone3 = geodesy::Zone3(longitude);
    const int zone6 = geodesy::Zone6(longitude);
    return QStringLiteral(
               "第一个点位于 3°带 第 %1 带（中央子午线 %2°），6°带 第 %3 带（中央子午线 %4°）")
        .arg(zone3)
        .arg(3 * zone3)
        .arg(zone6)
        .arg(6 * zone6 - 3);
}

} // namespace ui
