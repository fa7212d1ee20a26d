/*
 * Holds the table of points behind the conversion window and keeps its results in step with the
 * settings, converting in the background. ApplySettings turns the chosen texts into a chain, and
 * Recompute hands a copy of the rows to a one-thread pool that posts slices back to ApplySlice. A
 * shared generation counter ties the slices to the table they were computed from: a new Recompute
 * raises it, and work of an older generation is dropped. Pasted text and opened files pass through
 * ParseGeodesyRows, and saving is refused until every row has a result without a problem. Code
 * that changes the input rows calls Remember first, so that Undo can restore them.
 */
#include "ui/geodesy_controller.h"

#include "core/atomic_file.h"
#include "core/byte_order_mark.h"
#include "core/error.h"
#include "core/text_encoding.h"
#include "core/text_lines.h"
#include "exchange/point_file.h"
#include "geodesy/geodetic_lines.h"
#include "geodesy/point_table.h"
#include "site/site_chain.h"
#include "ui/geodesy_choices.h"
#include "ui/geodesy_site_area.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSemaphore>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <exception>
#include <string>
#include <utility>

namespace ui {
namespace {

std::string Utf8(const QString &text) {
    return text.toStdString();
}

QString FromUtf8(const std::string &text) {
    return QString::fromStdString(text);
}

// The length is passed explicitly because a view into a longer buffer has no terminating NUL of
// its own. The result is a copy, so it may outlive the buffer.
QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What a reading of an angle was to read, in the window's words.
QString AngleName(const std::string &what) {
    if (what == "latitude") {
        return QStringLiteral("纬度");
    }
    if (what == "longitude") {
        return QStringLiteral("经度");
    }
    if (what == "central meridian") {
        return QStringLiteral("中央子午线");
    }
    // Any other word falls back to the general "angle", so a new kind of angle still gives a
    // readable message.
    return QStringLiteral("角度");
}

// The window's name of the ellipsoid of text @p text.
QString EllipsoidName(const std::string &text) {
    try {
        const geodesy::Ellipsoid ellipsoid = geodesy::ParseEllipsoid(text);
        if (const std::optional<QString> name = NamedEllipsoid(ellipsoid)) {
            return *name;
        }
        return QStringLiteral("自定义椭球（a = %1，1/f = %2）")
            .arg(FromUtf8(geodesy::ShortestText(ellipsoid.a)),
                 FromUtf8(geodesy::ShortestText(ellipsoid.rf)));
    } catch (const core::Error &) {
        // This runs while an error message is being built, so a text that does not parse is shown
        // as it stands. Letting the exception out would replace the message the user should see.
        return FromUtf8(text);
    }
}

// The window's caption of reference text @p text.
QString ReferenceName(const std::string &text) {
    try {
        return FromUtf8(geodesy::ReferenceCaption(geodesy::ParseReference(text)));
    } catch (const core::Error &) {
        return FromUtf8(text);
    }
}

// Why the text of coordinate cell @p index cannot be read, in the window's
// words.
QString CellProblem(const QStringList &axes, int index, const core::Error &error) {
    // Read before the switch, so index must be a valid position in axes even for kinds that carry
    // no value. ConvertGeodesyPoint calls this only for a problem coordinate of 0 or more.
    const QString &axis = axes[index];
    switch (error.Kind()) {
    case core::ErrorKind::MissingCoordinate:
    case core::ErrorKind::MissingHeight:
        return QStringLiteral("缺少 ") + axis;
    case core::ErrorKind::NotAnAngle:
    case core::ErrorKind::HemisphereMismatch:
        // Value(0) is the text that was typed and Value(1) the English word for what it should
        // have been, which AngleName translates.
        return QStringLiteral("%1「%2」不是%3")
            .arg(axis, FromUtf8(error.Value(0)), AngleName(error.Value(1)));
    case core::ErrorKind::MinutesOrSecondsOfSixty:
        return QStringLiteral("%1「%2」分或秒不小于 60，不是度.分秒")
            .arg(axis, FromUtf8(error.Value(0)));
    case core::ErrorKind::NotANumber:
        return QStringLiteral("%1「%2」不是数").arg(axis, FromUtf8(error.Value(0)));
    case core::ErrorKind::OutOfRange:
    case core::ErrorKind::LatitudeBeyondPole:
        return QStringLiteral("%1「%2」超出范围").arg(axis, FromUtf8(error.Value(0)));
    default:
        // Kinds without wording of their own here get the general text with the axis in front, so
        // the user still learns which cell to look at.
        return axis + QStringLiteral("：") + GeodesyErrorText(error);
    }
}

// Only the three text formats need a separator. SaveTo sends the formats of other programs to
// SaveOtherFile before it asks, so the blank returned at the end serves FileFormat::Blank.
std::string SeparatorOf(GeodesyController::FileFormat format) {
    switch (format) {
    case GeodesyController::FileFormat::Comma:
        return ",";
    case GeodesyController::FileFormat::Tab:
        return "\t";
    default:
        break;
    }
    return " ";
}

// The file of another program that @p format stands for, or none for text.
std::optional<exchange::FileFormat> ExchangeFormatOf(GeodesyController::FileFormat format) {
    using Format = GeodesyController::FileFormat;
    switch (format) {
    case Format::Blank:
    case Format::Comma:
    case Format::Tab:
        return std::nullopt;
    case Format::Xlsx:
        return exchange::FileFormat::Xlsx;
    case Format::Kml:
        return exchange::FileFormat::Kml;
    case Format::Kmz:
        return exchange::FileFormat::Kmz;
    case Format::Dxf:
        return exchange::FileFormat::Dxf;
    case Format::GeoPackage:
        return exchange::FileFormat::GeoPackage;
    case Format::Shapefile:
        return exchange::FileFormat::Shapefile;
    case Format::GeoJson:
        return exchange::FileFormat::GeoJson;
    case Format::CassDat:
        return exchange::FileFormat::CassDat;
    }
    return std::nullopt;
}

// Why a file of @p format cannot hold the converted points, said as the
// window speaks, or empty when it can (exchange::CheckTarget's rule).
QString RefusedTarget(exchange::FileFormat format, const geodesy::Reference &target) {
    try {
        exchange::CheckTarget(format, target);
    } catch (const core::Error &) {
        // The exception says only that the format refuses the reference, so the wording is picked
        // by format. Whatever is refused and is not DXF gets the KML text, so a further format
        // that CheckTarget refuses needs a branch of its own here.
        if (format == exchange::FileFormat::Dxf) {
            return QStringLiteral("DXF 图形只保存平面坐标（CAD 的 X 为东、Y 为北）：请把转换后的"
                                  "坐标形式选为高斯平面坐标");
        }
        return QStringLiteral("KML 只保存 WGS84 经纬度：请把转换后的坐标选为 CGCS2000 或 WGS84 "
                              "的大地坐标（由其他椭球转换时须给出转换参数）");
    }
    // Asked separately, after CheckTarget has raised no objection: a CASS file needs a reference
    // that IsCassReference accepts.
    if (format == exchange::FileFormat::CassDat && !exchange::IsCassReference(target)) {
        return QStringLiteral("CASS 坐标文件只保存平面坐标（点名,编码,东,北,高）：请把转换后的"
                              "坐标形式选为高斯平面坐标，或保存为文本文件");
    }
    return {};
}

// "七" or "三" for the number of parameters of a shift ("7", "3").
QString ParameterCountName(const std::string &count) {
    // Everything but "7" reads as three, so a count other than 7 or 3 must not be passed in.
    return count == "7" ? QStringLiteral("七") : QStringLiteral("三");
}

// What a site's refusal is about: its four plane parameters or a height model.
QString SiteModelName(const std::string &model) {
    if (model == "4p") {
        return QStringLiteral("平面四参数");
    }
    if (model == "fixed") {
        return QStringLiteral("固定差高程拟合");
    }
    if (model == "plane") {
        return QStringLiteral("平面高程拟合");
    }
    return QStringLiteral("二次曲面高程拟合");
}

const QString kOpenTitle = QStringLiteral("打开坐标文件");
// The file dialogs' filters; patterns within an entry are separated by
// blanks, the only separator Qt's dialogs read.
const QString kCoordinateFileFilter = QStringLiteral(
    "坐标文件(*.txt *.csv *.dat *.prn *.xlsx *.kml *.kmz *.gpkg *.shp *.geojson)|"
    "*.txt *.csv *.dat *.prn *.xlsx *.kml *.kmz *.gpkg *.shp *.geojson|"
    "文本文件(*.txt *.csv *.dat *.prn)|*.txt *.csv *.dat *.prn|Excel 工作簿(*.xlsx)|*.xlsx|"
    "KML(*.kml *.kmz)|*.kml *.kmz|GIS 图层(*.gpkg *.shp *.geojson)|*.gpkg *.shp *.geojson|"
    "所有文件(*.*)|*.*");
// The order matters: the dialog reports the chosen entry by index, and ResultFileTarget looks it
// up in kEntries. The eleven formats take indices 0 to 10. The last entry, for all files, is index
// 11 and has no row there, so a new format goes before it in both lists.
const QString kResultFileFilter =
    QStringLiteral("空格分隔(*.txt)|*.txt|逗号分隔(*.csv)|*.csv|制表符分隔(*.txt)|*.txt|"
                   "Excel 工作簿(*.xlsx)|*.xlsx|KML(*.kml)|*.kml|KMZ(*.kmz)|*.kmz|"
                   "DXF 图形(*.dxf)|*.dxf|GeoPackage(*.gpkg)|*.gpkg|Shapefile(*.shp)|*.shp|"
                   "GeoJSON(*.geojson)|*.geojson|CASS 坐标(*.dat)|*.dat|所有文件(*.*)|*.*");
const QString kSaveTitle = QStringLiteral("保存转换结果");

} // namespace

// Decides the format and the final path from the typed name and the chosen filter entry. A
// recognised extension of another program wins over the entry, then the entry decides, and with an
// index outside the table the name alone does. Only the entry's branch can change the path.
GeodesyController::SaveTarget ResultFileTarget(const QString &path, int filterIndex) {
    using Format = GeodesyController::FileFormat;
    struct Entry {
        Format format;
        const char *extension;
    };
    // The entries of the save dialog's filter, in its order.
    static constexpr Entry kEntries[] = {
        {Format::Blank, "txt"},       {Format::Comma, "csv"},       {Format::Tab, "txt"},
        {Format::Xlsx, "xlsx"},       {Format::Kml, "kml"},         {Format::Kmz, "kmz"},
        {Format::Dxf, "dxf"},         {Format::GeoPackage, "gpkg"}, {Format::Shapefile, "shp"},
        {Format::GeoJson, "geojson"}, {Format::CassDat, "dat"}};
    GeodesyController::SaveTarget target{path, Format::Blank};
    // A name ending in the extension of another program's file is written
    // as that file whatever the entry: as text it would not open there.
    const QString suffix = QFileInfo(path).suffix();
    // Covers indices 3 to 9, xlsx to geojson. The first three are text formats whose extension
    // does not settle the separator, and the last, dat, is left out because that extension is also
    // used for plain text. For example, "out.KML" saved under entry 0 becomes a KML file.
    for (std::size_t i = 3; i + 1 < std::size(kEntries); ++i) {
        if (suffix.compare(QLatin1String(kEntries[i].extension), Qt::CaseInsensitive) == 0) {
            target.format = kEntries[i].format;
            return target;
        }
    }
    if (filterIndex >= 0 && filterIndex < static_cast<int>(std::size(kEntries))) {
        const Entry &entry = kEntries[filterIndex];
        target.format = entry.format;
        // An extension is added only where the name has none: "points" under entry 1 becomes
        // "points.csv", while "points.txt" keeps its name and is still written with commas. What
        // follows the last dot counts as a suffix, so "site.1" gets nothing added.
        if (QFileInfo(path).suffix().isEmpty()) {
            target.path += u'.' + QLatin1String(entry.extension);
        }
        return target;
    }
    // "所有文件": the name's own extension tells, as on the command line.
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
        target.format = Format::Comma;
        return target;
    }
    return target; // .dat included: a CASS file is chosen by its entry
}

namespace {

// Why the system refused a file, from its error number.
QString SystemErrorName(const std::string &number) {
    int code = 0;
    // A text that is not a number leaves code at 0, which no case below matches, so the message
    // then ends in "系统错误 0" instead of failing.
    std::from_chars(number.data(), number.data() + number.size(), code);
    switch (code) {
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case EROFS:
        return QStringLiteral("只读的磁盘");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘已满");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case ENOTDIR:
        return QStringLiteral("路径中有一部分不是文件夹");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EIO:
        return QStringLiteral("读写出错");
    default:
        break;
    }
    return QStringLiteral("系统错误 %1").arg(code);
}

} // namespace

// Builds the window's sentence from the error's kind and its numbered values. What each value
// holds depends on the kind, so the indices in a case must match the code that raises it.
// Unspecified and kinds without a case show the error's own what() text.
QString GeodesyErrorText(const core::Error &error) {
    const auto value = [&error](std::size_t index) { return FromUtf8(error.Value(index)); };
    switch (error.Kind()) {
    case core::ErrorKind::Unspecified:
        break;
    case core::ErrorKind::InvalidOperation:
        return QStringLiteral("计算结果无效（浮点运算出错）");
    case core::ErrorKind::NotANumber:
        return QStringLiteral("「%1」不是数").arg(value(0));
    case core::ErrorKind::NotAnAngle:
    case core::ErrorKind::HemisphereMismatch:
        return QStringLiteral("「%1」不是%2").arg(value(0), AngleName(error.Value(1)));
    case core::ErrorKind::MinutesOrSecondsOfSixty:
        return QStringLiteral("「%1」分或秒不小于 60，不是度.分秒").arg(value(0));
    case core::ErrorKind::OutOfRange:
        return QStringLiteral("「%1」超出范围").arg(value(0));
    case core::ErrorKind::LatitudeBeyondPole:
        return QStringLiteral("纬度 %1 超出 ±90°").arg(value(0));
    case core::ErrorKind::FarFromMeridian:
        return QStringLiteral("点（%1）离中央子午线 %2° 太远，超出高斯投影的范围")
            .arg(value(0), value(1));
    case core::ErrorKind::ZonePrefixMismatch:
        return QStringLiteral("y %1 的带号不是 %2").arg(value(0), value(1));
    case core::ErrorKind::OutsideZone:
        // The values arrive as point, zone, zone width and actual zone, but the sentence names the
        // width before the zone, hence value(2) ahead of value(1). %3 stands twice in the text,
        // and both places receive the zone.
        return QStringLiteral("点（%1）超出 %2°带第 %3 带（y 坐标带不上带号 %3），该点在第 %4 带")
            .arg(value(0), value(2), value(1), value(3));
    case core::ErrorKind::BeyondPole:
        return QStringLiteral("点（%1）越过了极点").arg(value(0));
    case core::ErrorKind::OutsideProjection:
        return QStringLiteral("点（%1）在高斯投影的范围之外").arg(value(0));
    case core::ErrorKind::NoGeodeticCoordinates:
        return QStringLiteral("点（%1）求不出大地坐标").arg(value(0));
    case core::ErrorKind::MissingCoordinate:
        return QStringLiteral("缺少坐标");
    case core::ErrorKind::MissingHeight:
        return QStringLiteral("空间直角坐标须有 X、Y、Z 三个值");
    case core::ErrorKind::NotAnEllipsoid:
        return QStringLiteral("「%1」不是椭球").arg(value(0));
    case core::ErrorKind::EllipsoidOutOfRange:
        return QStringLiteral("椭球的长半轴须在 6000000 至 7000000 米之间，扁率倒数须在 1 至 "
                              "1000000000 之间");
    case core::ErrorKind::NotAReference:
        return QStringLiteral("「%1」不是可用的坐标系").arg(value(0));
    case core::ErrorKind::NotAnEpsgCode:
        return QStringLiteral("「%1」不是 EPSG 代码").arg(value(0));
    case core::ErrorKind::UnsupportedEpsgCode:
        return QStringLiteral("不支持 EPSG:%1（只支持北京54、西安80、CGCS2000、WGS84 的大地坐标、"
                              "空间直角坐标和高斯平面坐标）")
            .arg(value(0));
    case core::ErrorKind::MeridianOutOfRange:
        return QStringLiteral("中央子午线须在 -180° 至 360° 之间");
    case core::ErrorKind::ZoneOutOfRange:
        return QStringLiteral("带号须在 1 至 %1 之间").arg(value(1));
    case core::ErrorKind::ScaleOutOfRange:
        return QStringLiteral("中央子午线的比例因子须在 0.5 至 2 之间");
    case core::ErrorKind::NotAShift:
        return QStringLiteral("「%1」不是七参数或三参数").arg(value(0));
    case core::ErrorKind::NoSuchShift:
        return QStringLiteral("参数文件中没有名为“%1”的转换参数").arg(value(0));
    case core::ErrorKind::ShiftSingular:
        return QStringLiteral("转换参数无效：尺度因子为零，任何方向都不能转换");
    case core::ErrorKind::ShiftBeyondModel: {
        // The parameters as the report names them: εx, εy, εz and m.
        const std::string name = error.Value(0);
        // For "PPM" this picks εz, which goes unused, since the scale's sentence below names no
        // rotation.
        const QString rotation = name == "RX"   ? QStringLiteral("εx")
                                 : name == "RY" ? QStringLiteral("εy")
                                                : QStringLiteral("εz");
        QString text =
            name == "PPM"
                ? QStringLiteral("尺度参数 m = %1 超出 ±%2（单位 10⁻⁶）").arg(value(1), value(2))
                : QStringLiteral("旋转参数 %1 = %2″ 超出小角度旋转矩阵适用的 ±%3″"
                                 "（更大的旋转须用严密旋转矩阵）")
                      .arg(rotation, value(1), value(2));
        // A fourth value is the name of the point with the largest residual. Where it is empty,
        // the sentence ends without the advice to check that point.
        if (!error.Value(3).empty()) {
            text += QStringLiteral("：公共点可能有误（如坐标输错），请先检查残差最大的点“%1”")
                        .arg(value(3));
        }
        return text;
    }
    case core::ErrorKind::EllipsoidsDiffer:
        return QStringLiteral("两个坐标系的椭球不同（%1、%2），须给出七参数或三参数")
            .arg(EllipsoidName(error.Value(0)), EllipsoidName(error.Value(1)));
    case core::ErrorKind::StoredShiftDirection:
        // The values are of two kinds: 1 and 2 are reference texts, 3 and 4 ellipsoid texts, so
        // each pair goes through its own naming helper.
        return QStringLiteral("转换参数“%1”是从 %2 到 %3 的，不能用于 %4 与 %5 之间")
            .arg(value(0), ReferenceName(error.Value(1)), ReferenceName(error.Value(2)),
                 EllipsoidName(error.Value(3)), EllipsoidName(error.Value(4)));
    case core::ErrorKind::InvalidShiftName:
        return QStringLiteral("参数组名称“%1”无效").arg(value(0));
    case core::ErrorKind::InvalidStoredShiftKey:
        return QStringLiteral("参数文件中转换参数“%1”的「%2」缺失或无效").arg(value(0), value(1));
    case core::ErrorKind::TooFewCommonPoints:
        return QStringLiteral("%1参数至少需要 %2 个公共点，现有 %3 个")
            .arg(ParameterCountName(error.Value(0)), value(1), value(2));
    case core::ErrorKind::CommonPointOutOfRange:
        return QStringLiteral("公共点“%1”的坐标超出范围").arg(value(0));
    case core::ErrorKind::CommonPointsCoincide:
        return QStringLiteral("公共点“%1”与“%2”重合").arg(value(0), value(1));
    case core::ErrorKind::CommonPointsOnALine:
        return QStringLiteral("公共点在一条直线上（或相距太近），解算不出%1参数")
            .arg(ParameterCountName(error.Value(0)));
    case core::ErrorKind::ShiftSolveDiverges:
        return QStringLiteral("转换参数的解算不收敛");
    case core::ErrorKind::NotAGaussKrugerPlane:
        return QStringLiteral("%1不是高斯平面坐标，点校正须在高斯投影面上进行")
            .arg(ReferenceName(error.Value(0)));
    case core::ErrorKind::SiteTooFewPoints:
        return QStringLiteral("%1至少需要 %2 个公共点，现有 %3 个")
            .arg(SiteModelName(error.Value(0)), value(1), value(2));
    case core::ErrorKind::SitePointsOnALine:
        return QStringLiteral(
                   "公共点在一条直线上（或相距太近），定不出%1，请改用较低的高程拟合模型")
            .arg(SiteModelName(error.Value(0)));
    case core::ErrorKind::InvalidStoredSiteKey:
        return QStringLiteral("参数文件中点校正“%1”的「%2」缺失或无效").arg(value(0), value(1));
    case core::ErrorKind::RepeatedIniSection:
    case core::ErrorKind::RepeatedIniKey: {
        // An empty file name is replaced by the general word for a parameter file, so the sentence
        // does not show empty quotation marks.
        const QString file = error.Value(0).empty() ? QStringLiteral("参数文件")
                                                    : QStringLiteral("参数文件“%1”").arg(value(0));
        return error.Kind() == core::ErrorKind::RepeatedIniSection
                   ? QStringLiteral("%1中有两节同名的 [%2]（不分大小写），不知该用哪一节，"
                                    "请删去其一")
                         .arg(file, value(1))
                   : QStringLiteral("%1的 [%2] 节中「%3」出现了两次，不知该用哪一个，请删去其一")
                         .arg(file, value(1), value(2));
    }
    case core::ErrorKind::ZeroScale:
        return QStringLiteral("尺度 K 为零（c、d 都是零）或不是有限值：所有点都会变换到同一点，"
                              "也无法反算；公共点的目标坐标是否都相同？");
    case core::ErrorKind::GeoidOutsideGrid:
        return QStringLiteral("%2 处的点在大地水准面模型 %1 的范围之外").arg(value(0), value(1));
    case core::ErrorKind::FileUnreadable:
        return QStringLiteral("无法读取文件“%1”：%2")
            .arg(value(0), SystemErrorName(error.Value(1)));
    case core::ErrorKind::FileUnwritable:
        return QStringLiteral("无法写入文件“%1”：%2")
            .arg(value(0), SystemErrorName(error.Value(1)));
    case core::ErrorKind::NotATextFile:
        return QStringLiteral("文件“%1”不是文本文件（含有 NUL 字节），未作改动").arg(value(0));
    case core::ErrorKind::NotARegularFile:
        return QStringLiteral("“%1”不是普通文件（是设备、管道等），不能读写").arg(value(0));
    case core::ErrorKind::FileTooLarge:
        return QStringLiteral("文件“%1”超过 %2 兆字节，不能读取").arg(value(0), value(1));
    case core::ErrorKind::Utf16Text:
        return QStringLiteral("文件%1是 UTF-16 编码，请另存为 UTF-8 或 GBK 后再打开").arg(value(0));
    }
    return FromUtf8(error.what());
}

namespace {

// Which column header cell @p cell names: −1 the name, 0 to 2 a coordinate,
// or nothing.
std::optional<int> HeaderColumn(QString cell) {
    // "B（度.分秒）", "x (m)": the name before the remark.
    const qsizetype remark = cell.indexOf(QRegularExpression(QStringLiteral("[（(]")));
    // Without a bracket indexOf gives -1, and left with a negative length returns the whole
    // string, so a plain name passes unchanged. Lower-casing lets "Lat" or "B" match, and it means
    // the names in the table below must be written in lower case.
    cell = cell.left(remark).trimmed().toLower();
    static const std::pair<const char16_t *, int> kNames[] = {
        {u"点名", -1},     {u"点号", -1},    {u"name", -1}, {u"b", 0},      {u"纬度", 0},
        {u"lat", 0},       {u"latitude", 0}, {u"l", 1},     {u"经度", 1},   {u"lon", 1},
        {u"longitude", 1}, {u"h", 2},        {u"高程", 2},  {u"height", 2}, {u"x", 0},
        {u"北", 0},        {u"北坐标", 0},   {u"y", 1},     {u"东", 1},     {u"东坐标", 1},
        {u"z", 2},
    };
    for (const auto &[name, column] : kNames) {
        if (cell == QStringView(name)) {
            return column;
        }
    }
    return std::nullopt;
}

// Where header @p cells puts the name and the three coordinates (−1: not
// given), or nothing when they are not all column names or do not name
// the first two coordinates.
std::optional<std::array<int, 4>> HeaderColumns(const std::vector<std::string_view> &cells) {
    // Each entry is the index of a cell. Since HeaderColumn numbers the name -1 and the
    // coordinates 0 to 2, the slot is its result plus one. The header "点名,L,B,H" gives {0, 2, 1,
    // 3}: B stands in cell 2 and L in cell 1.
    std::array<int, 4> where = {-1, -1, -1, -1}; // name, coordinates
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].empty()) {
            continue;
        }
        const std::optional<int> column = HeaderColumn(FromView(cells[i]));
        // One cell that is no column name, or a column named twice, means the line is not taken as
        // a header. A data line such as "P1 30.5 114.3" fails at its first cell.
        if (!column || where[static_cast<std::size_t>(*column + 1)] >= 0) {
            return std::nullopt;
        }
        where[static_cast<std::size_t>(*column + 1)] = static_cast<int>(i);
    }
    // The name and the third coordinate may be missing from a header; the first two coordinates
    // may not.
    if (where[1] < 0 || where[2] < 0) {
        return std::nullopt;
    }
    return where;
}

// A name cell's text: a quoted cell without its quotes, "" read as one.
QString NameText(std::string_view cell) {
    QString text = FromView(cell);
    // The size test keeps a lone quotation mark, which both starts and ends with one, from being
    // cut. The cell "a""b" within outer quotes comes out as a"b.
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) {
        text = text.mid(1, text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }
    return text;
}

bool IsBlankOrComment(std::string_view line) {
    const std::string_view trimmed = core::TrimBlanks(line);
    return trimmed.empty() || trimmed.front() == '#';
}

// Whether @p text reads as coordinate @p index of @p reference.
bool ReadsAs(std::string_view text, const geodesy::Reference &reference, int index,
             geodesy::AngleFormat angles) {
    // The value read is thrown away; only whether the reading throws matters. Errors other than
    // core::Error pass through to the caller.
    try {
        geodesy::ReadCoordinateField(text, reference, index, angles);
        return true;
    } catch (const core::Error &) {
        return false;
    }
}

} // namespace

// Turns pasted or loaded text into rows by one of two paths. A header in an unusual order, or rows
// of bare coordinates, are split here by column; everything else goes to geodesy::ReadPointTable,
// which sees the whole text again. Both paths then share the numbering of unnamed rows and the
// test for swapped B and L. A null reference is allowed and is treated as geographic for the tests
// made here.
GeodesyParsedRows ParseGeodesyRows(const QString &text, const geodesy::Reference *reference,
                                   geodesy::AngleFormat angles, int firstNumber) {
    static const geodesy::Reference kAnyGeographic = geodesy::ParseReference("wgs84:blh");
    const geodesy::Reference &known = reference != nullptr ? *reference : kAnyGeographic;
    // The cells collected in lines are views into this string, so it must stay alive and unchanged
    // until the rows have been copied out.
    const std::string bytes = Utf8(text);
    std::vector<std::vector<std::string_view>> lines;
    for (const std::string_view line : core::SplitLines(bytes)) {
        if (!IsBlankOrComment(line)) {
            lines.push_back(geodesy::RowCells(line));
        }
    }
    GeodesyParsedRows parsed;
    std::optional<std::array<int, 4>> columns =
        lines.empty() ? std::nullopt : HeaderColumns(lines.front());
    // True for name, first, second and, if given, third coordinate in cells 0 to 3. Resetting
    // columns sends such text to ReadPointTable: the header line is still the first of lines, and
    // its name cell keeps the rows from counting as nameless below.
    if (columns && (*columns)[0] == 0 && (*columns)[1] == 1 && (*columns)[2] == 2 &&
        ((*columns)[3] == 3 || (*columns)[3] < 0)) {
        // The columns stand where the file converter takes them anyway.
        columns.reset();
    }
    if (!columns && !lines.empty()) {
        // Rows of coordinates alone: no row has a fourth cell, and every
        // row's first cell reads as a coordinate (as a longitude, so that
        // B and L swapped still count).
        const bool nameless = std::all_of(lines.begin(), lines.end(), [&](const auto &cells) {
            // Three cells at most, since a fourth would have to be a name. Coordinate 1 is the
            // longitude when the reference is geographic, and its range is the wider one, so a
            // first cell of 114.5 still counts as a coordinate.
            return cells.size() <= 3 && ReadsAs(cells.front(), known, 1, angles);
        });
        if (nameless) {
            columns = std::array<int, 4>{-1, 0, 1, 2};
            lines.insert(lines.begin(), std::vector<std::string_view>{}); // no header
        }
    }
    if (columns) {
        parsed.header = !lines.front().empty();
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::vector<std::string_view> &cells = lines[i];
            // Gives an empty cell both for a column the header lacks (-1) and for a row shorter
            // than the header, so short rows are kept and their missing values show up when they
            // are converted.
            const auto cell = [&cells](int at) {
                return at >= 0 && static_cast<std::size_t>(at) < cells.size()
                           ? cells[static_cast<std::size_t>(at)]
                           : std::string_view();
            };
            GeodesyInputRow row;
            row.name = NameText(cell((*columns)[0]));
            for (std::size_t k = 0; k < 3; ++k) {
                row.coordinates[k] = FromView(cell((*columns)[k + 1]));
            }
            parsed.rows.push_back(std::move(row));
        }
    } else {
        const geodesy::PointTable table = geodesy::ReadPointTable(bytes, reference, angles);
        parsed.header = table.header;
        parsed.rows.reserve(table.points.size());
        for (const geodesy::TablePoint &point : table.points) {
            GeodesyInputRow row;
            row.name = FromView(point.name);
            for (std::size_t i = 0; i < 3; ++i) {
                row.coordinates[i] = FromView(point.coordinates[i]);
            }
            parsed.rows.push_back(std::move(row));
        }
    }
    // Counts rows, not unnamed rows: number goes up for a named row too. With firstNumber 5 and
    // three rows of which the second has no name, that one is called "6", its place in the table.
    int number = firstNumber;
    std::size_t beyond = 0;
    bool longitudesWithin = true;
    for (GeodesyInputRow &row : parsed.rows) {
        if (row.name.isEmpty()) {
            row.name = QString::number(number);
        }
        ++number;
        // Looks for B and L given in the wrong order. A row counts as beyond when its B fails as a
        // latitude but reads as a longitude, and one L that is not empty and does not read as a
        // latitude rules the suspicion out. B 114.5 with L 30.5 raises it; another row with L 120
        // in the same text cancels it.
        if (known.form == geodesy::Form::Blh) {
            const std::string b = Utf8(row.coordinates[0]);
            const std::string l = Utf8(row.coordinates[1]);
            if (!ReadsAs(b, known, 0, angles) && ReadsAs(b, known, 1, angles)) {
                ++beyond;
            }
            if (!l.empty() && !ReadsAs(l, known, 0, angles)) {
                longitudesWithin = false;
            }
        }
    }
    // At least one row has to prove the point. Without that, points whose B and L both lie within
    // ±90° would raise the question although nothing speaks for a swap.
    parsed.latitudeLongitudeSwapped = beyond > 0 && longitudesWithin;
    return parsed;
}

// Converts one row and puts any problem into the result instead of throwing it. It uses nothing of
// the controller, so the worker in Recompute and ConvertRow on the controller's thread share it.
// heightAssumed is only ever switched on, so one flag can gather a whole slice if the caller
// starts it at false. The last two pointers may be null where there is no zone or site area to
// watch.
GeodesyResultRow ConvertGeodesyPoint(const geodesy::Chain &chain, const GeodesyInputRow &point,
                                     geodesy::AngleFormat inputAngles,
                                     geodesy::AngleFormat outputAngles, bool &heightAssumed,
                                     const geodesy::Chain *targetToGeographic,
                                     const site::AreaWatch *areaWatch) {
    // These strings own the bytes that the call below takes as views, so they have to be named
    // variables that live past it.
    const std::array<std::string, 3> texts = {
        Utf8(point.coordinates[0]), Utf8(point.coordinates[1]), Utf8(point.coordinates[2])};
    // Taken before the conversion, so that AddAreaNote can be given the state from before this
    // point beside the watch as it stands afterwards.
    const AreaCounts areaBefore = ReadAreaWatch(areaWatch);
    const geodesy::PointConversion conversion = geodesy::ConvertPointTexts(
        chain, {texts[0], texts[1], texts[2]}, inputAngles, outputAngles);
    GeodesyResultRow result;
    result.done = true;
    if (conversion.problem) {
        // A problem tied to one coordinate names its cell and marks the column, where column 0 is
        // the name and the coordinates begin at 1. A negative index means the point as a whole
        // could not be converted, and no column is marked.
        if (conversion.problemCoordinate >= 0) {
            result.problem = CellProblem(AxisNames(chain.From().form), conversion.problemCoordinate,
                                         *conversion.problem);
            result.badColumn = conversion.problemCoordinate + 1;
        } else {
            result.problem = QStringLiteral("无法转换：") + GeodesyErrorText(*conversion.problem);
        }
        return result;
    }
    heightAssumed = heightAssumed || conversion.heightAssumed;
    // Slots beyond written stay empty, and the table text and the saved files leave empty values
    // out. That is how a conversion that writes two values gives two columns.
    for (int i = 0; i < conversion.written; ++i) {
        result.values[static_cast<std::size_t>(i)] =
            FromUtf8(conversion.texts[static_cast<std::size_t>(i)]);
    }
    // Takes the converted point back to longitude to see whether it left the zone of the target.
    // The numbers are used, not the written texts. Leaving the zone adds a remark and is no
    // problem: the result stands. In the 3° zone 38, with central meridian 114°, the zone runs
    // from 112.5° to 115.5°.
    if (targetToGeographic != nullptr) {
        const geodesy::Reference &zone = targetToGeographic->From();
        try {
            const geodesy::Coordinates blh = targetToGeographic->Convert(conversion.values);
            if (geodesy::OutsideItsZone(zone, blh[1])) {
                result.note = zone.zoneWidth == 3 ? QStringLiteral("超出本带（±1.5°）")
                                                  : QStringLiteral("超出本带（±3°）");
            }
        } catch (const core::Error &) {
            // Written, so it reads back; nothing to remark otherwise.
        }
    }
    AddAreaNote(result.note, areaWatch, areaBefore);
    return result;
}

QString TargetHeightKind(const geodesy::Reference &from, const geodesy::Reference &to,
                         bool shifted) {
    // X Y Z has no height among its coordinates, so there is no kind to name.
    if (to.form == geodesy::Form::Xyz) {
        return {};
    }
    // A plane source's H is passed through unless a shift takes it through
    // geocentric coordinates as a height above the ellipsoid.
    return from.form == geodesy::Form::Gk && !shifted ? QStringLiteral("同转换前")
                                                      : QStringLiteral("大地高");
}

// The comparison is exact: a single parameter of 0.0001 makes the set count as entered.
bool IsZeroShift(const geodesy::Shift &shift) {
    const core::Real values[] = {shift.dx, shift.dy, shift.dz, shift.rx,
                                 shift.ry, shift.rz, shift.ppm};
    return std::all_of(std::begin(values), std::end(values),
                       [](core::Real value) { return value == 0; });
}

GeodesyController::GeodesyController(Prompts &prompts, QObject *parent)
    : QObject(parent), m_prompts(prompts), m_generation(std::make_shared<std::atomic<quint64>>(0)) {
    // With a single thread a newer job starts only after the older one has returned, so
    // conversions do not overlap. The older one notices the raised generation and gives up early.
    m_pool.setMaxThreadCount(1);
    // Remember has to be tied to the signal sent before the edit, because it copies the rows as
    // they stand. ConvertRow follows the edit and reads the new text.
    connect(&m_model, &GeodesyPointsModel::pointAboutToChange, this, &GeodesyController::Remember);
    connect(&m_model, &GeodesyPointsModel::pointEdited, this, &GeodesyController::ConvertRow);
}

GeodesyController::~GeodesyController() {
    // Raised before waiting, so that a running job stops at its next check. This thread is the one
    // that would release the job's semaphore, and it is about to block, so without the raise a job
    // waiting for a free slot would hold waitForDone up for good. The wait itself is needed
    // because the job uses this.
    ++*m_generation;
    m_pool.waitForDone();
}

// Rebuilds everything that depends on the settings and converts the table again. All derived
// members are cleared first, then the source, the target, the shift and the chain are made in that
// order, a failure skipping the steps that need what is missing. The returned text is empty on
// success and is also what StatusText shows. Stored shifts and sites are looked up as they are at
// this moment, so they must be loaded beforehand.
QString GeodesyController::ApplySettings(const GeodesySettings &settings) {
    m_settings = settings;
    m_settingsProblem.clear();
    m_shiftProblem.clear();
    m_chain.reset();
    m_targetToGeographic.reset();
    m_areaWatch.reset();
    m_shift.reset();
    m_shiftInverted = false;
    m_from.reset();
    m_fromEnd.reset();
    std::optional<geodesy::Reference> to;
    std::optional<site::ChainEnd> fromEnd;
    std::optional<site::ChainEnd> toEnd;
    // A reference, or the local grid of a site the window holds: the ends
    // the command line's chains are built from.
    const auto end = [this](const QString &text) {
        if (const std::optional<std::string> name = site::LocalGridName(Utf8(text))) {
            for (const site::StoredSite &stored : m_storedSites) {
                if (site::SameSiteName(stored.name, *name)) {
                    return site::SiteEnd(stored);
                }
            }
            // Thrown rather than returned, so that the catch blocks below put the side concerned,
            // source or target, in front of the message.
            throw core::Error(QStringLiteral("没有点校正“%1”：请先载入参数文件或在“点校正”页解算")
                                  .arg(FromUtf8(*name))
                                  .toStdString());
        }
        return site::ReferenceEnd(geodesy::ParseReference(Utf8(text)));
    };
    try {
        fromEnd = end(settings.from);
        // Kept even if a later step fails: pasting and opening files need only the source
        // reference to read rows, so they go on working while the target or the shift is still
        // wrong.
        m_from = fromEnd->reference;
        m_fromEnd = fromEnd;
    } catch (const core::Error &e) {
        m_settingsProblem = QStringLiteral("转换前坐标系有误：") + GeodesyErrorText(e);
    }
    if (m_settingsProblem.isEmpty()) {
        try {
            toEnd = end(settings.to);
            to = toEnd->reference;
        } catch (const core::Error &e) {
            m_settingsProblem = QStringLiteral("转换后坐标系有误：") + GeodesyErrorText(e);
        }
    }
    const QString shiftText = settings.shift.trimmed();
    // The lookup finds a set named "@NAME" among m_storedShifts. If parsing throws, m_shift stays
    // empty.
    if (m_settingsProblem.isEmpty() && !shiftText.isEmpty()) {
        try {
            m_shift =
                geodesy::ParseShift(Utf8(shiftText), geodesy::ShiftLookupFromSets(m_storedShifts));
        } catch (const core::Error &e) {
            m_shiftProblem = QStringLiteral("转换参数有误：") + GeodesyErrorText(e);
        }
        // A set typed as zeros is a set not yet entered: it would convert
        // as the two ellipsoids swapped and nothing else.
        if (m_shift && !shiftText.startsWith(u'@') && IsZeroShift(*m_shift) &&
            !settings.zeroShiftConfirmed) {
            // m_shift remains set here, and it is the problem text that keeps the chain from being
            // built. A stored set of zeros, written with "@", does not come this way and needs no
            // confirmation.
            m_shiftProblem = m_shift->sevenParameters
                                 ? QStringLiteral("七参数全为 0：请输入参数，或确认使用零参数")
                                 : QStringLiteral("三参数全为 0：请输入参数，或确认使用零参数");
        }
    }
    if (m_settingsProblem.isEmpty() && m_shiftProblem.isEmpty()) {
        try {
            // Both ends hold a value here: m_settingsProblem is empty only when neither reading
            // failed. The dereferences below, including the one of to, depend on that.
            m_areaWatch = WatchSiteAreas(fromEnd, toEnd);
            m_chain =
                std::make_shared<const geodesy::Chain>(site::SiteChain(*fromEnd, *toEnd, m_shift));
            m_shiftInverted =
                m_shift && geodesy::ShiftUsedInverted(*m_shift, m_from->ellipsoid, to->ellipsoid);
        } catch (const core::Error &e) {
            // Needed for an error raised after m_chain was assigned. Without it a usable chain
            // would stand beside a problem text, and the table would convert under settings
            // reported as wrong.
            m_chain.reset();
            m_shiftProblem = e.Kind() == core::ErrorKind::EllipsoidsDiffer
                                 ? QStringLiteral("两个坐标系的椭球不同，须给出七参数或三参数")
                                 : QStringLiteral("转换参数有误：") + GeodesyErrorText(e);
        }
    }
    // From here on one member carries the message, whichever step failed. A problem with a
    // reference comes first, since the shift was not tried in that case.
    if (m_settingsProblem.isEmpty()) {
        m_settingsProblem = m_shiftProblem;
    }
    // Only a target with a zone width can be left by a point. A plane given by its central
    // meridian alone has width 0, so no check chain is built and no zone remark is made.
    if (m_chain && to->form == geodesy::Form::Gk && to->zoneWidth != 0) {
        m_targetToGeographic = std::make_shared<const geodesy::Chain>(
            *to, geodesy::ReferenceOf(to->ellipsoid, geodesy::Form::Blh));
    }
    m_model.SetAngleNames(AngleFormatName(settings.inputAngles, true),
                          AngleFormatName(settings.outputAngles, false));
    // With an unreadable target the table keeps its former target names, while the source columns
    // already follow the new source.
    if (m_from) {
        m_model.SetAxisNames(AxisNames(m_from->form),
                             to ? AxisNames(to->form) : m_model.TargetAxisNames());
    }
    // On a site's local grid H is the site's own height, whatever the chain.
    // From it, H goes back through the site's height surface to the
    // ellipsoid.
    const bool localTarget = toEnd && toEnd->site;
    // A target of X Y Z is left out here, so that it falls through to TargetHeightKind, which
    // gives no height name for it.
    const bool localSource = fromEnd && fromEnd->site && to && to->form != geodesy::Form::Xyz;
    m_model.SetTargetHeightKind(localTarget    ? QStringLiteral("局部高程")
                                : localSource  ? QStringLiteral("大地高")
                                : m_from && to ? TargetHeightKind(*m_from, *to, m_shift.has_value())
                                               : QString());
    // Comes last, once chain, angle formats and captions are in place. It runs after a failure
    // too: without a chain it empties the results, so none of the former settings remain on view.
    Recompute();
    return m_settingsProblem;
}

int GeodesyController::PasteText(const QString &text) {
    const geodesy::Reference *reference = m_from ? &*m_from : nullptr;
    // Unnamed rows carry on the numbering of the table: with four points already there, the first
    // pasted row without a name becomes "5".
    GeodesyParsedRows parsed = ParseGeodesyRows(text, reference, m_settings.inputAngles,
                                                static_cast<int>(m_model.PointCount()) + 1);
    const auto added = static_cast<int>(parsed.rows.size());
    if (added == 0) {
        return 0;
    }
    // The question comes before the rows enter the table, so one undo step takes back the paste
    // and the swap together. Text without any row has returned above and leaves no step.
    OfferSwap(parsed);
    Remember();
    m_model.AppendPoints(std::move(parsed.rows));
    Recompute();
    return added;
}

void GeodesyController::OfferSwap(GeodesyParsedRows &parsed) {
    if (!parsed.latitudeLongitudeSwapped ||
        !m_prompts.askYesNo(QStringLiteral("经纬度顺序颠倒？"),
                            QStringLiteral("B 列有超出 ±90° 的值，L 列的值却都在 ±90° 以内："
                                           "经纬度顺序颠倒？\n\n“是”：交换 B、L 两列；"
                                           "“否”：照原样读入"))) {
        return;
    }
    // The swap applies to all rows of this text, those with a plausible latitude included, since
    // the order of columns is taken to be the same throughout.
    for (GeodesyInputRow &row : parsed.rows) {
        std::swap(row.coordinates[0], row.coordinates[1]);
    }
}

// Takes no undo step itself; ClearTable does that before calling it. The encoding goes back to
// UTF-8 so that points entered afterwards are not saved in that of a file no longer in the table.
void GeodesyController::ClearPoints() {
    m_model.Clear();
    m_fileEncoding = core::TextEncoding::Utf8;
    Recompute();
}

void GeodesyController::ClearTable() {
    if (m_model.PointCount() == 0) {
        return;
    }
    if (!m_prompts.askYesNo(QStringLiteral("清空"),
                            QStringLiteral("清空表中全部 %1 个点？（可用 Ctrl+Z 撤销）")
                                .arg(m_model.PointCount()))) {
        return;
    }
    Remember();
    ClearPoints();
}

// Must be called before a change, as it stores the rows as they are now. A step is a full copy of
// the input rows without results, which is why Undo has to convert again.
void GeodesyController::Remember() {
    // Enough steps back for any session; the oldest go first.
    constexpr std::size_t kUndoSteps = 100;
    if (m_undo.size() == kUndoSteps) {
        m_undo.erase(m_undo.begin());
    }
    m_undo.push_back(m_model.Points());
}

bool GeodesyController::Undo() {
    if (m_undo.empty()) {
        return false;
    }
    // The rows are moved out before the step is removed, as pop_back would destroy them. The state
    // being replaced is not stored, so an undo cannot itself be undone.
    std::vector<GeodesyInputRow> points = std::move(m_undo.back());
    m_undo.pop_back();
    m_model.ReplacePoints(std::move(points));
    Recompute();
    return true;
}

// Accepts row numbers in any order, with repeats and values outside the table. {7, 3, 4, 3} is
// reduced to 3, 4, 7 and removed as RemovePoints(7, 1) and then RemovePoints(3, 2), all under a
// single undo step.
void GeodesyController::RemoveRows(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [this](int row) {
        return row < 0 || static_cast<std::size_t>(row) >= m_model.PointCount();
    });
    if (rows.empty()) {
        return;
    }
    Remember();
    // From the bottom, in runs, so the rows above keep their numbers.
    for (auto it = rows.rbegin(); it != rows.rend();) {
        const int last = *it;
        int first = last;
        ++it;
        while (it != rows.rend() && *it == first - 1) {
            first = *it;
            ++it;
        }
        RemovePoints(first, last - first + 1);
    }
}

// Works on a copy, so nothing is remembered or converted again if the chosen cells were all empty
// already. Result columns and rows outside the table are skipped.
void GeodesyController::ClearCells(const std::vector<std::pair<int, int>> &cells) {
    std::vector<GeodesyInputRow> points = m_model.Points();
    bool changed = false;
    for (const auto &[row, column] : cells) {
        if (row < 0 || static_cast<std::size_t>(row) >= points.size() ||
            column < GeodesyPointsModel::kNameColumn ||
            column >= GeodesyPointsModel::kFirstTargetColumn) {
            continue;
        }
        GeodesyInputRow &point = points[static_cast<std::size_t>(row)];
        QString &cell = column == GeodesyPointsModel::kNameColumn
                            ? point.name
                            : point.coordinates[static_cast<std::size_t>(column - 1)];
        changed = changed || !cell.isEmpty();
        cell.clear();
    }
    if (!changed) {
        return;
    }
    // Done after the loop, because removing a row earlier would shift the row numbers still to
    // come. It takes out every row without a name and coordinates, not only those touched here.
    std::erase_if(points, [](const GeodesyInputRow &point) {
        return point.name.isEmpty() &&
               std::all_of(point.coordinates.begin(), point.coordinates.end(),
                           [](const QString &c) { return c.isEmpty(); });
    });
    Remember();
    m_model.ReplacePoints(std::move(points));
    Recompute();
}

void GeodesyController::SetRowInEdit(int row) {
    m_model.SetRowInEdit(row);
    // The row in edit affects the status text, which holds back that row's problem while it is
    // being typed, so the text has to be asked for again.
    emit statusChanged();
}

void GeodesyController::RemovePoints(int first, int count) {
    m_model.RemovePoints(first, count);
    // A running job works on a copy with the old row numbers, so its later slices would land on
    // the wrong rows: start afresh. When idle, the remaining results still belong to their rows
    // and only the counts change. The undo step is the caller's task.
    if (m_busy) {
        Recompute();
    } else {
        CountProblems();
        emit statusChanged();
    }
}

// Starts converting the whole table and returns at once; the results arrive through ApplySlice.
// Call it on the controller's thread after any change to the rows or the settings, since raising
// the generation is what makes older work void.
void GeodesyController::Recompute() {
    const quint64 generation = ++*m_generation;
    m_model.MarkAllPending();
    m_done = 0;
    m_problems = 0;
    m_outsideZone = 0;
    m_outsideArea = 0;
    m_heightAssumed = false;
    m_total = m_model.PointCount();
    if (!m_chain || m_total == 0) {
        // Nothing converts: every result is emptied.
        m_model.ApplyResults(0, std::vector<GeodesyResultRow>(m_total));
        // A job of an earlier generation may still be running, but its slices will be dropped, so
        // the controller already counts as idle. The finished signal is sent here as well, so
        // listeners are not left waiting.
        m_busy = false;
        emit statusChanged();
        emit conversionFinished();
        return;
    }
    m_busy = true;
    emit statusChanged();
    // At most two slices wait for the window at a time: the worker never
    // runs far ahead of it, and each slice reaches the table in turn with
    // the window's other events between them.
    auto inFlight = std::make_shared<QSemaphore>(kSlicesInFlight);
    // The job gets its own copy of the rows and shares ownership of the chains, the area watch and
    // the counter, so later settings can replace the members without touching work under way. It
    // uses this only to post results back. Each run has its own semaphore, so an outdated job
    // cannot take slots from its successor.
    auto job = [this, generation, inFlight, counter = m_generation, chain = m_chain,
                zone = m_targetToGeographic, areas = m_areaWatch, rows = m_model.Points(),
                inputAngles = m_settings.inputAngles, outputAngles = m_settings.outputAngles]() {
        for (std::size_t first = 0; first < rows.size(); first += kSliceRows) {
            if (counter->load() != generation) {
                return;
            }
            const std::size_t end = std::min(rows.size(), first + kSliceRows);
            std::vector<GeodesyResultRow> results;
            results.reserve(end - first);
            // One flag for each slice; ApplySlice merges it into the member on the controller's
            // thread, so the worker does not write to shared state.
            bool heightAssumed = false;
            for (std::size_t i = first; i < end; ++i) {
                results.push_back(ConvertGeodesyPoint(*chain, rows[i], inputAngles, outputAngles,
                                                      heightAssumed, zone.get(), areas.get()));
            }
            const bool last = end == rows.size();
            // Waits in steps of 20 ms rather than without limit, so that a job made void while
            // both slots are taken sees the new generation and leaves. This is also what lets the
            // destructor finish.
            while (!inFlight->tryAcquire(1, 20)) {
                if (counter->load() != generation) {
                    return;
                }
            }
            // Applied on the controller's thread; dropped with the controller.
            QMetaObject::invokeMethod(
                this,
                [this, generation, first, heightAssumed, last, inFlight,
                 results = std::move(results)]() mutable {
                    // Released before the slice is applied and whatever its generation, so each
                    // slot taken by the worker is given back once its slice arrives.
                    inFlight->release();
                    ApplySlice(generation, first, std::move(results), heightAssumed, last);
                },
                Qt::QueuedConnection);
        }
    };
    m_pool.start(std::move(job));
}

void GeodesyController::ApplySlice(quint64 generation, std::size_t first,
                                   std::vector<GeodesyResultRow> results, bool heightAssumed,
                                   bool last) {
    // Checked again on arrival, because a slice may have been queued before the generation
    // changed. Its row numbers refer to the older table, so applying it could write results beside
    // the wrong points.
    if (generation != m_generation->load()) {
        return;
    }
    for (const GeodesyResultRow &result : results) {
        if (!result.problem.isEmpty()) {
            ++m_problems;
        }
        m_outsideZone += HasOtherNote(result.note) ? 1 : 0;
        m_outsideArea += HasAreaNote(result.note) ? 1 : 0;
    }
    // Slices arrive in order, so the end of this one is the number of rows done. It must be read
    // before results is moved into the model below.
    m_done = first + results.size();
    m_heightAssumed = m_heightAssumed || heightAssumed;
    m_model.ApplyResults(first, std::move(results));
    emit conversionProgress(static_cast<qsizetype>(m_done), static_cast<qsizetype>(m_total));
    if (last) {
        m_busy = false;
        emit statusChanged();
        emit conversionFinished();
    }
}

// Converts one edited row directly on the calling thread, which spares the rest of the table. This
// is possible only while no job is running and a chain exists; without a chain, Recompute simply
// empties the results.
void GeodesyController::ConvertRow(int row) {
    if (m_busy || !m_chain) {
        // A conversion under way read the old text: start again.
        Recompute();
        return;
    }
    const auto index = static_cast<std::size_t>(row);
    if (index >= m_model.PointCount()) {
        return;
    }
    bool heightAssumed = false;
    GeodesyResultRow result = ConvertGeodesyPoint(
        *m_chain, m_model.Points()[index], m_settings.inputAngles, m_settings.outputAngles,
        heightAssumed, m_targetToGeographic.get(), m_areaWatch.get());
    m_heightAssumed = m_heightAssumed || heightAssumed;
    m_total = m_model.PointCount();
    m_done = m_total;
    m_model.ApplyResults(index, {std::move(result)});
    // Has to follow ApplyResults, as it counts from the results in the model.
    CountProblems();
    emit statusChanged();
}

// Counts from scratch instead of adjusting by one, because the former result of an edited or
// removed row is already gone. Rows still pending are not counted.
void GeodesyController::CountProblems() {
    m_problems = 0;
    m_outsideZone = 0;
    m_outsideArea = 0;
    for (const GeodesyResultRow &result : m_model.Results()) {
        if (result.done && !result.problem.isEmpty()) {
            ++m_problems;
        }
        m_outsideZone += result.done && HasOtherNote(result.note) ? 1 : 0;
        m_outsideArea += result.done && HasAreaNote(result.note) ? 1 : 0;
    }
    m_total = m_model.PointCount();
    // Rows may have been removed, and the number done must not exceed the number left.
    m_done = std::min(m_done, m_total);
}

QString GeodesyController::StatusText() const {
    if (!m_settingsProblem.isEmpty()) {
        return m_settingsProblem;
    }
    if (m_total == 0) {
        return QStringLiteral("粘贴、输入或打开坐标后即自动转换");
    }
    // The row being typed is judged when it is left.
    const int typed = m_model.RowInEdit();
    // 1 when the row being typed has a finished result with a problem that the table does not show
    // yet, otherwise 0. The bounds are tested first because the row in edit may be -1 or lie
    // beyond the last point.
    const std::size_t hidden =
        typed >= 0 && static_cast<std::size_t>(typed) < m_model.PointCount() &&
                !m_model.ProblemShown(static_cast<std::size_t>(typed)) &&
                m_model.Results()[static_cast<std::size_t>(typed)].done &&
                !m_model.Results()[static_cast<std::size_t>(typed)].problem.isEmpty()
            ? 1
            : 0;
    // The min keeps the unsigned subtraction from wrapping round when m_problems is 0.
    const std::size_t problems = m_problems - std::min(m_problems, hidden);
    QString text;
    if (m_busy) {
        text = QStringLiteral("正在转换：%1 / %2 点").arg(m_done).arg(m_total);
    } else {
        // Uses m_problems, not the reduced count, so that a row being typed is not claimed as
        // converted. With 10 points and 2 problems, one of them in the row being typed, the text
        // says 8 converted and 1 with a problem.
        text = QStringLiteral("共 %1 点，已转换 %2 点").arg(m_total).arg(m_total - m_problems);
    }
    if (problems > 0) {
        text += QStringLiteral("，%1 点有误（见“说明”列）").arg(problems);
    }
    if (m_outsideZone > 0) {
        text += QStringLiteral("，%1 点超出本带（见“说明”列）").arg(m_outsideZone);
    }
    if (m_outsideArea > 0) {
        text += QStringLiteral("，%1 点超出校正范围（见“说明”列）").arg(m_outsideArea);
    }
    if (m_heightAssumed) {
        text += QStringLiteral("；无高程的点按 H = 0 计算");
    }
    return text;
}

QString GeodesyController::ResultTableText() const {
    QString text = QStringLiteral("点名");
    for (const QString &axis : m_model.TargetAxisNames()) {
        text += u'\t' + axis;
    }
    text += u'\n';
    const auto &points = m_model.Points();
    const auto &results = m_model.Results();
    for (std::size_t i = 0; i < points.size(); ++i) {
        text += points[i].name;
        const GeodesyResultRow &result = results[i];
        if (!result.problem.isEmpty()) {
            // Four tabs pass over the three coordinate columns, so the problem stands in the fifth
            // column and cannot be taken for a coordinate.
            text += QStringLiteral("\t\t\t\t") + result.problem;
        } else {
            for (const QString &value : result.values) {
                if (!value.isEmpty()) {
                    text += u'\t' + value;
                }
            }
        }
        text += u'\n';
    }
    return text;
}

// Gives the longitude of the first row that converts, on the source's own ellipsoid. Rows with a
// problem are passed over, so this need not be row 1. There is no result without a chain or when
// no row converts.
std::optional<double> GeodesyController::FirstPointLongitude() const {
    if (!m_chain) {
        return std::nullopt;
    }
    // A site's local grid reaches B L H through the site (its plane), not
    // as a plane of its own.
    const geodesy::Reference geographic =
        geodesy::ReferenceOf(m_chain->From().ellipsoid, geodesy::Form::Blh);
    // Source and goal share an ellipsoid, so no shift is needed and the one in the settings plays
    // no part.
    const geodesy::Chain toGeographic =
        m_fromEnd && m_fromEnd->site
            ? site::SiteChain(*m_fromEnd, site::ReferenceEnd(geographic), std::nullopt)
            : geodesy::Chain(m_chain->From(), geographic);
    for (const GeodesyInputRow &point : m_model.Points()) {
        const std::array<std::string, 3> texts = {
            Utf8(point.coordinates[0]), Utf8(point.coordinates[1]), Utf8(point.coordinates[2])};
        const geodesy::PointConversion conversion =
            geodesy::ConvertPointTexts(toGeographic, {texts[0], texts[1], texts[2]},
                                       m_settings.inputAngles, geodesy::AngleFormat::Degrees);
        if (!conversion.problem) {
            return conversion.values[1];
        }
    }
    return std::nullopt;
}

void GeodesyController::OpenFile() {
    FileDialogSpec request;
    request.title = kOpenTitle;
    request.filters = ParseFilterList(kCoordinateFileFilter);
    const std::optional<FilePick> pick = m_prompts.openFile(request);
    if (pick) {
        LoadFile(pick->path);
    }
}

// Replaces the table with the points of a file. Every failure returns before the first change, so
// a file that cannot be read or holds no points leaves the table, its encoding and the undo steps
// as they were.
bool GeodesyController::LoadFile(const QString &path) {
    exchange::FileFormat format = exchange::FormatOfPath(path.toStdString());
    // The extension .dat is ambiguous. It counts as a CASS file only while the source reference is
    // one that such files can hold; before a source is chosen it is read as text.
    if (format == exchange::FileFormat::CassDat &&
        !(m_from && exchange::IsCassReference(*m_from))) {
        format = exchange::FileFormat::Text; // a .dat of geodetic points is text
    }
    if (format != exchange::FileFormat::Text) {
        return LoadOtherFile(path, format);
    }
    std::string bytes;
    try {
        bytes = core::ReadWholeFile(path.toStdString());
    } catch (const core::Error &e) {
        m_prompts.reportError(GeodesyErrorText(e));
        return false;
    } catch (const std::exception &e) {
        m_prompts.reportError(FromUtf8(e.what()));
        return false;
    }
    QString text;
    try {
        text = FromUtf8(core::TextOfFile(bytes, core::Quoted(path.toStdString())));
    } catch (const core::Error &e) {
        m_prompts.reportError(GeodesyErrorText(e));
        return false;
    }
    const geodesy::Reference *reference = m_from ? &*m_from : nullptr;
    GeodesyParsedRows parsed = ParseGeodesyRows(text, reference, m_settings.inputAngles);
    if (parsed.rows.empty()) {
        m_prompts.inform(QStringLiteral("文件“%1”中没有坐标").arg(QFileInfo(path).fileName()));
        return false;
    }
    OfferSwap(parsed);
    Remember();
    // Clears the model directly. ClearPoints would also reset the encoding and start a conversion
    // of the empty table, and Recompute below has to run once only, with the new rows in place.
    m_model.Clear();
    // Determined from the raw bytes, since text has already been decoded. SaveTo writes its
    // results in this encoding.
    m_fileEncoding = core::DetectEncoding(bytes);
    m_model.AppendPoints(std::move(parsed.rows));
    Recompute();
    return true;
}

void GeodesyController::SaveFile() {
    if (m_busy) {
        m_prompts.inform(QStringLiteral("正在转换，请稍候再保存"));
        return;
    }
    if (m_model.PointCount() == 0 || !m_chain) {
        m_prompts.inform(QStringLiteral("没有可保存的转换结果"));
        return;
    }
    FileDialogSpec request;
    request.title = kSaveTitle;
    request.filters = ParseFilterList(kResultFileFilter);
    const std::optional<FilePick> pick = m_prompts.saveFile(request);
    if (!pick) {
        return;
    }
    const SaveTarget target = ResultFileTarget(pick->path, pick->filterIndex);
    // SaveOtherFile sets the note only when there is something to say, so one left from an earlier
    // save has to be removed first.
    m_saveNote.clear();
    if (SaveTo(target.path, target.format)) {
        m_prompts.inform(QStringLiteral("已保存到：") +
                         QDir::toNativeSeparators(QFileInfo(target.path).absoluteFilePath()) +
                         (m_saveNote.isEmpty() ? QString() : u'\n' + m_saveNote));
    }
}

bool GeodesyController::SaveTo(const QString &path, FileFormat format) {
    // Asked again for callers that do not come through SaveFile: while a conversion runs, the
    // table holds results that are still pending.
    if (m_busy) {
        m_prompts.inform(QStringLiteral("正在转换，请稍候再保存"));
        return false;
    }
    const auto &points = m_model.Points();
    const auto &results = m_model.Results();
    for (std::size_t i = 0; i < points.size(); ++i) {
        // All or nothing: one row without a proper result stops the saving before anything is
        // written, so a file cannot lack points unnoticed. The message counts rows from 1.
        if (!results[i].done || !results[i].problem.isEmpty()) {
            m_prompts.inform(QStringLiteral("第 %1 行（点“%2”）未能转换：%3\n请改正或删除后再保存")
                                 .arg(i + 1)
                                 .arg(points[i].name, results[i].problem));
            return false;
        }
    }
    if (const std::optional<exchange::FileFormat> other = ExchangeFormatOf(format)) {
        return SaveOtherFile(path, *other);
    }
    const std::string separator = SeparatorOf(format);
    // The header the clipboard's text starts with, so that a spreadsheet
    // shows what each column holds; the file converter skips it on reading.
    std::string text = "点名";
    for (const QString &axis : m_model.TargetAxisNames()) {
        text += separator;
        text += Utf8(axis);
    }
    text += "\r\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Only the comma format passes names through CommaSeparatedField. In the other two the
        // name is written exactly as it stands.
        text += format == FileFormat::Comma ? geodesy::CommaSeparatedField(Utf8(points[i].name))
                                            : Utf8(points[i].name);
        for (const QString &value : results[i].values) {
            if (!value.isEmpty()) {
                text += separator;
                text += Utf8(value);
            }
        }
        text += "\r\n";
    }
    // The results go back in the encoding of the file the points came from,
    // so that the program that wrote it reads them; a name typed since that
    // GBK cannot hold keeps the file in UTF-8, with the mark that tells it.
    bool keptInUtf8 = false;
    if (m_fileEncoding == core::TextEncoding::Gbk) {
        try {
            // If the encoding throws, the assignment does not happen and text still holds the
            // UTF-8 version, which is what the flag then stands for.
            text = core::EncodeText(text, core::TextEncoding::Gbk);
        } catch (const core::Error &) {
            keptInUtf8 = true;
        }
    }
    // Comes after the attempt at GBK, since that decides the flag. A text that did become GBK gets
    // no mark, and a file that came with one keeps it.
    if (m_fileEncoding == core::TextEncoding::Utf8WithBom || keptInUtf8) {
        text.insert(0, core::kByteOrderMark);
    }
    try {
        core::AtomicFile file(path.toStdString());
        file.Write(text);
        file.Commit();
    } catch (const core::Error &e) {
        m_prompts.reportError(GeodesyErrorText(e));
        return false;
    } catch (const std::exception &e) {
        m_prompts.reportError(FromUtf8(e.what()));
        return false;
    }
    // Told only after the file has been committed, so the user does not hear of a saved file when
    // writing failed.
    if (keptInUtf8) {
        m_prompts.inform(QStringLiteral("有点名无法用 GBK 编码写出，结果已按 UTF-8（带 BOM）保存"));
    }
    return true;
}

// Reads another program's file into lines of text and sends them through ParseGeodesyRows, so such
// files follow the same rules as pasted text. The source reference must be known first because the
// reader needs it. As in LoadFile, a failure leaves the table untouched.
bool GeodesyController::LoadOtherFile(const QString &path, exchange::FileFormat format) {
    if (!m_from) {
        m_prompts.inform(QStringLiteral("请先选定转换前的坐标系，再打开文件"));
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    exchange::PointLines lines;
    try {
        exchange::ReadOptions options;
        options.angles = m_settings.inputAngles;
        lines = exchange::ReadPointFile(path.toStdString(), format, *m_from, options);
    } catch (const core::Error &e) {
        if (format == exchange::FileFormat::Kml || format == exchange::FileFormat::Kmz) {
            // Tests whether the chosen source is one that KML cannot hold. If so, that is given as
            // the reason, with what to choose instead; otherwise the reader's own message is shown
            // below.
            if (!RefusedTarget(format, *m_from).isEmpty()) {
                m_prompts.reportError(QStringLiteral("KML 中的点是 WGS84 经纬度：请把转换前的坐标"
                                                     "选为 CGCS2000 或 WGS84 的大地坐标"));
                return false;
            }
        }
        m_prompts.reportError(QStringLiteral("无法读取文件“%1”：").arg(name) + FromUtf8(e.what()));
        return false;
    } catch (const std::exception &e) {
        m_prompts.reportError(FromUtf8(e.what()));
        return false;
    }
    GeodesyParsedRows parsed =
        ParseGeodesyRows(FromUtf8(lines.text), &*m_from, m_settings.inputAngles);
    if (parsed.rows.empty()) {
        m_prompts.inform(QStringLiteral("文件“%1”中没有坐标").arg(name));
        return false;
    }
    OfferSwap(parsed);
    Remember();
    m_model.Clear();
    // Such a file gives no text encoding to go back to, so a later save as text is plain UTF-8.
    m_fileEncoding = core::TextEncoding::Utf8;
    m_model.AppendPoints(std::move(parsed.rows));
    Recompute();
    return true;
}

bool GeodesyController::SaveOtherFile(const QString &path, exchange::FileFormat format) {
    // m_chain must be set here, which SaveFile makes sure of before it calls SaveTo.
    const geodesy::Reference &target = m_chain->To();
    if (const QString refused = RefusedTarget(format, target); !refused.isEmpty()) {
        m_prompts.inform(refused);
        return false;
    }
    // The converted points as the lines of a comma-separated geodetic
    // file, which the writers take apart again.
    const auto &points = m_model.Points();
    const auto &results = m_model.Results();
    std::string text = "点名";
    for (const QString &axis : m_model.TargetAxisNames()) {
        // Captions and names go through CommaSeparatedField because the writers split these lines
        // at the commas again.
        text += ',' + geodesy::CommaSeparatedField(Utf8(axis));
    }
    text += '\n';
    for (std::size_t i = 0; i < points.size(); ++i) {
        text += geodesy::CommaSeparatedField(Utf8(points[i].name));
        for (const QString &value : results[i].values) {
            if (!value.isEmpty()) {
                text += ',' + Utf8(value);
            }
        }
        text += '\n';
    }
    exchange::ConvertedPoints converted;
    converted.text = std::move(text);
    // The values are texts in the output format, so the writer must be told how their angles are
    // written in order to read them back.
    converted.angles = m_settings.outputAngles;
    exchange::WriteSummary summary;
    try {
        summary = exchange::WritePointFile(path.toStdString(), format, converted, target);
    } catch (const core::Error &e) {
        m_prompts.reportError(QStringLiteral("无法保存文件“%1”：").arg(QFileInfo(path).fileName()) +
                              FromUtf8(e.what()));
        return false;
    } catch (const std::exception &e) {
        m_prompts.reportError(FromUtf8(e.what()));
        return false;
    }
    // What the writer noted, said as the window speaks.
    const bool kml = format == exchange::FileFormat::Kml || format == exchange::FileFormat::Kmz;
    // The first note that fits is used. The KML note depends on the target's ellipsoid alone, the
    // other two only on the writer having noted something. A site's grid saved as GeoJSON
    // therefore gets the sentence about the site, not the one about EPSG codes.
    if (kml && target.ellipsoid.SameShape(geodesy::Cgcs2000())) {
        m_saveNote = QStringLiteral("KML 采用 WGS84 经纬度：CGCS2000 与 WGS84 相差仅几厘米，"
                                    "已按原值写出");
    } else if (target.localGrid && !summary.notes.empty()) {
        m_saveNote = QStringLiteral("场地坐标没有自己的坐标系定义：文件中未标明坐标系");
    } else if (format == exchange::FileFormat::GeoJson && !summary.notes.empty()) {
        m_saveNote = QStringLiteral("GeoJSON 只能用 EPSG 代码标明坐标系，而该坐标系没有 EPSG "
                                    "代码：文件中未标明坐标系，GIS 软件会当作 WGS84");
    }
    return true;
}

// Replaces the stored shifts and sites but does not apply them: a chain already built stays as it
// is until ApplySettings runs again.
bool GeodesyController::LoadParameterFile(const QString &path) {
    try {
        const std::string text = core::ReadWholeFile(path.toStdString());
        std::vector<geodesy::StoredShift> shifts = geodesy::LoadShifts(text);
        std::vector<site::StoredSite> sites = site::LoadSites(text);
        // Moved in only after both readings have succeeded, so an error in either part keeps the
        // former sets together with the file name they came from.
        m_storedShifts = std::move(shifts);
        m_storedSites = std::move(sites);
        m_parameterFile = path;
    } catch (const core::Error &e) {
        m_prompts.reportError(GeodesyErrorText(e));
        return false;
    } catch (const std::exception &e) {
        m_prompts.reportError(FromUtf8(e.what()));
        return false;
    }
    // A file without any set is still accepted and has already replaced the former sets; the user
    // is merely told.
    if (m_storedShifts.empty() && m_storedSites.empty()) {
        m_prompts.inform(QStringLiteral("参数文件“%1”中没有七参数、三参数或点校正")
                             .arg(QFileInfo(path).fileName()));
    }
    return true;
}

// Puts a site in the list, replacing one whose name SameSiteName takes for the same, so the lookup
// in ApplySettings meets one entry for it. Only the list in memory changes, not the parameter
// file.
void GeodesyController::UseSite(const site::StoredSite &stored) {
    const auto same = std::find_if(
        m_storedSites.begin(), m_storedSites.end(),
        [&](const site::StoredSite &other) { return site::SameSiteName(other.name, stored.name); });
    if (same != m_storedSites.end()) {
        *same = stored;
    } else {
        m_storedSites.push_back(stored);
    }
    // Passes the member itself, so inside ApplySettings the argument and m_settings are the same
    // object, and that method must not clear m_settings before it has read it. A problem found
    // there is not lost: StatusText shows it.
    ApplySettings(m_settings);
}

} // namespace ui
