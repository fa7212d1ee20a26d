/*
 * Keeps a table of points given both in a source reference and in local x, y, H, solves a site
 * from them and shows the residuals beside each point. Changes to the points or the source go
 * through DropSolution, which discards the solution and lets Judge read the cells again, so
 * m_problems and m_repeated match m_points row by row. Solve passes on the rows that read and
 * keeps their numbers in m_solvedRows, the way back from a residual to its table row. The residual
 * columns, the report and SaveSite rest on that one solution.
 */
#include "ui/geodesy_site.h"

#include "core/atomic_file.h"
#include "core/error.h"
#include "core/repeated_names.h"
#include "core/text_encoding.h"
#include "geodesy/ellipsoid.h"
#include "geodesy/geodetic_lines.h"
#include "geodesy/point_table.h"
#include "site/site_report.h"
#include "ui/geodesy_controller.h"

#include <QBrush>
#include <QColor>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <string_view>

namespace ui {
namespace {

QString Metres(core::Real value) {
    std::string text;
    // A residual is written with the formatter used for coordinates. Axis 0 of an Xyz reference is
    // a length, so the angle format is there only to fill the parameter.
    geodesy::AppendCoordinateField(text, static_cast<double>(value),
                                   geodesy::ReferenceOf({}, geodesy::Form::Xyz), 0,
                                   geodesy::AngleFormat::Degrees);
    return QString::fromStdString(text);
}

// Local x y H are plain metres.
const geodesy::Reference &LocalReference() {
    // None of the three Xyz fields is an angle, so local x, y and H can each be read through this
    // reference as a length.
    static const geodesy::Reference local = geodesy::ReferenceOf({}, geodesy::Form::Xyz);
    return local;
}

const QStringList &LocalAxes() {
    static const QStringList axes{QStringLiteral("x（局部）"), QStringLiteral("y（局部）"),
                                  QStringLiteral("H（局部）")};
    return axes;
}

QString Caught(const std::exception &e) {
    // Errors of the core are worded by GeodesyErrorText; other exceptions show their own text,
    // taken as UTF-8. The parameter must stay a reference, or the cast could no longer see the
    // derived type.
    if (const auto *error = dynamic_cast<const core::Error *>(&e)) {
        return GeodesyErrorText(*error);
    }
    return QString::fromUtf8(e.what());
}

} // namespace

GeodesySiteModel::GeodesySiteModel(Prompts &prompts, QObject *parent)
    : QAbstractTableModel(parent), m_prompts(prompts) {
    // Going through SetSource fills the axis names as well, so the headers are complete before a
    // view asks for them.
    SetSource(QStringLiteral("cgcs2000:blh"), geodesy::AngleFormat::Degrees);
}

int GeodesySiteModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_points.size()) + 1;
}

int GeodesySiteModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QString GeodesySiteModel::CellProblem(int row, int column) const {
    // Columns 1 to 6 map to problems 0 to 5. Other columns and the empty last row give an empty
    // text, so data() can ask about a cell without checking first.
    if (row < 0 || static_cast<std::size_t>(row) >= m_problems.size() || column < 1 || column > 6) {
        return {};
    }
    return m_problems[static_cast<std::size_t>(row)][static_cast<std::size_t>(column - 1)];
}

bool GeodesySiteModel::RowHasProblem(std::size_t row) const {
    return row < m_problems.size() &&
           std::any_of(m_problems[row].begin(), m_problems[row].end(),
                       [](const QString &problem) { return !problem.isEmpty(); });
}

bool GeodesySiteModel::RowSuspect(int row) const {
    if (!m_solution) {
        return false;
    }
    // The position of a row in m_solvedRows is the index of its residual. If row 1 was left out
    // and the rows solved are 0, 2 and 3, table row 2 has residual 1, and row 1 has none and is
    // not suspect.
    const auto at = std::find(m_solvedRows.begin(), m_solvedRows.end(), row);
    if (at == m_solvedRows.end()) {
        return false;
    }
    const site::SiteResidual &residual =
        m_solution->residuals[static_cast<std::size_t>(at - m_solvedRows.begin())];
    return residual.horizontalSuspect || residual.heightSuspect;
}

QVariant GeodesySiteModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_points.size()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    const int column = index.column();
    // The column of ticks answers only the check state; returning here keeps it free of text and
    // of the row's colours.
    if (column == kUsedColumn) {
        return role == Qt::CheckStateRole
                   ? QVariant(m_points[row].used ? Qt::Checked : Qt::Unchecked)
                   : QVariant();
    }
    const QString problem = CellProblem(index.row(), column);
    const bool repeated = column == 0 && row < m_repeated.size() && m_repeated[row];
    switch (role) {
    case Qt::TextAlignmentRole:
        return QVariant(column == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                    : Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // A cell that does not read and its row, in the conversion tab's
        // colours; then a point over its limit, as the solve tab paints it;
        // then a name given twice.
        if (!problem.isEmpty()) {
            return QBrush(QColor(0xf4, 0xb4, 0xb4));
        }
        if (RowHasProblem(row)) {
            return QBrush(QColor(0xfd, 0xe8, 0xe8));
        }
        if (RowSuspect(index.row())) {
            return QBrush(QColor(0xf4, 0xb4, 0xb4));
        }
        return repeated ? QVariant(QBrush(QColor(0xff, 0xe8, 0xa0))) : QVariant();
    case Qt::ToolTipRole:
        if (!problem.isEmpty()) {
            return problem;
        }
        return repeated ? QVariant(QStringLiteral("点名重复")) : QVariant();
    case Qt::EditRole:
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }
    if (column == 0) {
        return m_points[row].name;
    }
    if (column <= 6) {
        return m_points[row].values[static_cast<std::size_t>(column - 1)];
    }
    // Columns 7 and up are computed, so they have a text to display but none to edit, and stay
    // blank until there is a solution.
    if (role != Qt::DisplayRole || !m_solution) {
        return {};
    }
    const auto at = std::find(m_solvedRows.begin(), m_solvedRows.end(), index.row());
    if (at == m_solvedRows.end()) {
        return {};
    }
    const site::SiteResidual &residual =
        m_solution->residuals[static_cast<std::size_t>(at - m_solvedRows.begin())];
    // Without a height model the two height columns, 8 and 10, stay blank, so that no number
    // suggests heights were fitted.
    const bool heights = m_solution->site.height != site::HeightModel::None;
    const QString over = QStringLiteral(" 超限");
    switch (column) {
    case 7:
        return Metres(residual.horizontal) + (residual.horizontalSuspect ? over : QString());
    case 8:
        return heights ? Metres(residual.vh) + (residual.heightSuspect ? over : QString())
                       : QVariant();
    case 9:
        // The check value is optional; a dash marks a solved point that has none.
        return residual.checkHorizontal ? Metres(*residual.checkHorizontal) : QStringLiteral("—");
    case 10:
        return !heights          ? QVariant()
               : residual.checkH ? Metres(*residual.checkH)
                                 : QStringLiteral("—");
    default:
        return {};
    }
}

QVariant GeodesySiteModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Vertical) {
        return section < static_cast<int>(m_points.size()) ? QVariant(section + 1)
                                                           : QVariant(QStringLiteral("*"));
    }
    if (section == 0) {
        return QStringLiteral("点名");
    }
    if (section <= 3) {
        return m_axes.value(section - 1);
    }
    if (section <= 6) {
        return LocalAxes().value(section - 4);
    }
    const QString captions[] = {QStringLiteral("平面残差"), QStringLiteral("高程残差"),
                                QStringLiteral("平面检核"), QStringLiteral("高程检核"),
                                QStringLiteral("参与解算")};
    // Section 7 takes the first caption and section 11 the last of the five. Horizontal sections
    // must stay below 12, as the array is not checked.
    return captions[section - 7];
}

Qt::ItemFlags GeodesySiteModel::flags(const QModelIndex &index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Names and the six coordinates can be typed in the empty last row as well, whereas a tick
    // needs an existing point.
    if (index.column() <= 6) {
        flags |= Qt::ItemIsEditable;
    } else if (index.column() == kUsedColumn &&
               static_cast<std::size_t>(index.row()) < m_points.size()) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

bool GeodesySiteModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    // A row equal to the number of points is the empty last one and is let through, because typing
    // there starts a point. Only rows beyond it are refused.
    if (!index.isValid() || static_cast<std::size_t>(index.row()) > m_points.size()) {
        return false;
    }
    const auto row = static_cast<std::size_t>(index.row());
    const int column = index.column();
    if (column == kUsedColumn) {
        if (role != Qt::CheckStateRole || row == m_points.size()) {
            return false;
        }
        const bool used = value.toInt() == Qt::Checked;
        // Setting the tick to the state it already has keeps the solution; only a real change
        // discards it.
        if (m_points[row].used != used) {
            beginResetModel();
            m_points[row].used = used;
            DropSolution();
            endResetModel();
        }
        return true;
    }
    if (role != Qt::EditRole || column > 6) {
        return false;
    }
    const QString text = value.toString().trimmed();
    if (row == m_points.size() && text.isEmpty()) {
        return false;
    }
    // The whole table is reset because one edit clears the residuals of all rows and can change
    // which names are repeated. DropSolution runs before the reset ends, so that views then read
    // problems that fit the new text.
    beginResetModel();
    if (row == m_points.size()) {
        m_points.emplace_back();
    }
    if (column == 0) {
        m_points[row].name = text;
    } else {
        m_points[row].values[static_cast<std::size_t>(column - 1)] = text;
    }
    DropSolution();
    endResetModel();
    return true;
}

void GeodesySiteModel::SetSource(const QString &source, geodesy::AngleFormat angles) {
    // The test of m_axes lets the first call through even when the source and the angle format
    // already equal the stored ones; otherwise the headers would stay without names.
    if (source == m_sourceText && angles == m_angles && !m_axes.isEmpty()) {
        return;
    }
    beginResetModel();
    m_sourceText = source;
    m_angles = angles;
    try {
        m_source = geodesy::ParseReference(source.toStdString());
    } catch (const core::Error &) {
        // A source that does not parse is kept as no reference: the headers fall back to the Blh
        // names, Judge leaves filled source cells unjudged and Solve refuses to run.
        m_source.reset();
    }
    m_axes = AxisNames(m_source ? m_source->form : geodesy::Form::Blh);
    for (QString &axis : m_axes) {
        axis += QStringLiteral("（源）");
    }
    // The same text can read differently under another reference or angle format, so the cells are
    // judged again and the old solution goes.
    DropSolution();
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

void GeodesySiteModel::Judge() {
    // Starts from empty problems for the present number of rows. Each cell is then tried, and a
    // row's problems 0 to 2 belong to the source and 3 to 5 to the local coordinates.
    m_problems.assign(m_points.size(), {});
    for (std::size_t row = 0; row < m_points.size(); ++row) {
        for (int i = 0; i < 6; ++i) {
            const QString &cell = m_points[row].values[static_cast<std::size_t>(i)];
            const bool local = i >= 3;
            const QString axis = local ? LocalAxes()[i - 3] : m_axes.value(i);
            // A blank cell is a problem in each of the six columns, heights included, and is
            // reported even while the source reference is unusable.
            if (cell.trimmed().isEmpty()) {
                m_problems[row][static_cast<std::size_t>(i)] = QStringLiteral("缺少%1").arg(axis);
                continue;
            }
            if (!local && !m_source) {
                continue;
            }
            try {
                // Only whether the read throws matters here; the number is discarded and read
                // again when solving. i % 3 gives the axis within either group, so i = 4 is axis
                // 1, the local y.
                geodesy::ReadCoordinateField(cell.toStdString(),
                                             local ? LocalReference() : *m_source, i % 3, m_angles);
            } catch (const core::Error &e) {
                m_problems[row][static_cast<std::size_t>(i)] =
                    QStringLiteral("%1「%2」无法读取：%3").arg(axis, cell, GeodesyErrorText(e));
            }
        }
    }
    std::vector<std::string> names;
    names.reserve(m_points.size());
    for (const SitePointRow &point : m_points) {
        names.push_back(point.name.toStdString());
    }
    // The views point into the strings of names, which must therefore stay alive and unchanged
    // until RepeatedNames has returned.
    const std::vector<std::string_view> views(names.begin(), names.end());
    const std::vector<std::string> repeated = core::RepeatedNames(views);
    m_repeated.assign(m_points.size(), false);
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        // Every row bearing a repeated name is marked, the first one included, whether or not the
        // point takes part in the solution.
        m_repeated[i] = std::find(repeated.begin(), repeated.end(), names[i]) != repeated.end();
    }
}

void GeodesySiteModel::DropSolution() {
    // The callers run this between beginResetModel and endResetModel, after changing the points or
    // the source, as rows and problems change together. Judge comes last and works on the new
    // content; listeners to reportChanged then find an empty report.
    m_solution.reset();
    m_solved.clear();
    m_solvedRows.clear();
    m_report.clear();
    Judge();
    emit reportChanged();
}

int GeodesySiteModel::PasteText(const QString &text) {
    const std::vector<SitePointRow> rows =
        CommonPointRows(text, m_source ? &*m_source : nullptr, m_angles);
    // Text without any point leaves the table and its solution untouched, and the 0 lets LoadFile
    // say that the file held none.
    if (rows.empty()) {
        return 0;
    }
    beginResetModel();
    m_points.insert(m_points.end(), rows.begin(), rows.end());
    DropSolution();
    endResetModel();
    // DropSolution has just refreshed m_repeated for the whole table, so a pasted name that
    // repeats one already there is noticed too. The points are kept; the user is only told.
    if (std::find(m_repeated.begin(), m_repeated.end(), true) != m_repeated.end()) {
        m_prompts.inform(
            QStringLiteral("点名重复：同名的点都参与解算，请核对是否重复输入或点名有误。"));
    }
    return static_cast<int>(rows.size());
}

bool GeodesySiteModel::LoadFile(const QString &path) {
    QString text;
    try {
        const std::string bytes = core::ReadWholeFile(path.toStdString());
        const std::string utf8 = core::TextOfFile(bytes, core::Quoted(path.toStdString()));
        text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    } catch (const std::exception &e) {
        m_prompts.reportError(Caught(e));
        return false;
    }
    // From here a file is treated like pasted text: its points are added behind those already in
    // the table.
    if (PasteText(text) == 0) {
        m_prompts.inform(QStringLiteral("文件“%1”中没有公共点").arg(QFileInfo(path).fileName()));
        return false;
    }
    return true;
}

void GeodesySiteModel::RemovePoints(std::vector<int> rows) {
    // Going from the highest row down keeps the remaining numbers valid: for rows 1 and 3, row 3
    // goes first and row 1 has not moved. Sorting also brings duplicates together for unique,
    // without which a row named twice would take a neighbour with it.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    beginResetModel();
    for (const int row : rows) {
        // A selection may include the empty last row, which has no point to erase.
        if (row >= 0 && static_cast<std::size_t>(row) < m_points.size()) {
            m_points.erase(m_points.begin() + row);
        }
    }
    DropSolution();
    endResetModel();
}

void GeodesySiteModel::Clear() {
    beginResetModel();
    m_points.clear();
    DropSolution();
    endResetModel();
}

std::optional<double> GeodesySiteModel::DefaultMeridian() const {
    if (!m_source) {
        return std::nullopt;
    }
    std::vector<site::SitePoint> points;
    for (std::size_t row = 0; row < m_points.size(); ++row) {
        const auto &problems = m_problems[row];
        // Only the source cells count here, so a point whose local coordinates are still missing
        // already helps to place the meridian, and so does one that is not ticked.
        if (!problems[0].isEmpty() || !problems[1].isEmpty() || !problems[2].isEmpty()) {
            continue;
        }
        site::SitePoint point;
        for (int i = 0; i < 3; ++i) {
            // Judge has read these cells with the same reference and angle format, so they are
            // known to read, and this call can stand outside the try block.
            point.source[static_cast<std::size_t>(i)] = geodesy::ReadCoordinateField(
                m_points[row].values[static_cast<std::size_t>(i)].toStdString(), *m_source, i,
                m_angles);
        }
        points.push_back(point);
    }
    if (points.empty()) {
        return std::nullopt;
    }
    try {
        return site::CentroidMeridian(points, *m_source);
    } catch (const core::Error &) {
        // A centroid that cannot be computed is treated like a table without usable points: there
        // is no default.
        return std::nullopt;
    }
}

QString GeodesySiteModel::PlaneText(const SiteSolveSettings &settings) const {
    ReferenceChoice plane = settings.plane;
    // Works on a copy and forces a Gauss-Krüger plane with an explicit central meridian, whatever
    // form or zone the settings hold. A blank meridian is filled from DefaultMeridian; if that has
    // none, the result is an empty text.
    plane.useEpsg = false;
    plane.form = geodesy::Form::Gk;
    plane.zoneChoice = ZoneChoice::CentralMeridian;
    if (plane.centralMeridian.trimmed().isEmpty()) {
        const std::optional<double> meridian = DefaultMeridian();
        if (!meridian) {
            return {};
        }
        plane.centralMeridian = QString::fromStdString(geodesy::ShortestText(*meridian));
    }
    return ReferenceChoiceText(plane);
}

bool GeodesySiteModel::Solve(const SiteSolveSettings &settings) {
    SetSource(settings.source, settings.angles);
    // SetSource returns early when nothing changed, so the old solution is dropped here in any
    // case. A solve that fails later then leaves no earlier residuals or report on show.
    beginResetModel();
    DropSolution();
    endResetModel();
    if (!m_source) {
        m_prompts.reportError(QStringLiteral("无法解算：源坐标系有误"));
        return false;
    }
    // A point that takes part must read whole; one left out is shown only
    // when it reads.
    QStringList bad;
    std::vector<site::SitePoint> points;
    std::vector<int> rows;
    for (std::size_t row = 0; row < m_points.size(); ++row) {
        const SitePointRow &given = m_points[row];
        const auto &problems = m_problems[row];
        const auto first = std::find_if(problems.begin(), problems.end(),
                                        [](const QString &p) { return !p.isEmpty(); });
        // Only the first problem of a row is listed, with the row counted from 1 as in the header:
        // index 2 is reported as point 3. A row that is not ticked is passed over without a
        // message.
        if (first != problems.end()) {
            if (given.used) {
                bad << QStringLiteral("第 %1 点%2").arg(row + 1).arg(*first);
            }
            continue;
        }
        site::SitePoint point;
        point.name = given.name.toStdString();
        point.used = given.used;
        for (int i = 0; i < 3; ++i) {
            point.source[static_cast<std::size_t>(i)] = geodesy::ReadCoordinateField(
                given.values[static_cast<std::size_t>(i)].toStdString(), *m_source, i, m_angles);
            // The local coordinates follow the three source ones in the same array, so local x, y
            // and H are values 3 to 5.
            point.local[static_cast<std::size_t>(i)] =
                static_cast<core::Real>(geodesy::ReadCoordinateField(
                    given.values[static_cast<std::size_t>(i + 3)].toStdString(), LocalReference(),
                    i, m_angles));
        }
        points.push_back(std::move(point));
        // rows grows in step with points and later becomes m_solvedRows. Pushing to one without
        // the other would show residuals beside the wrong points.
        rows.push_back(static_cast<int>(row));
    }
    // Checked only after the loop, so that the user gets all unreadable points in one message.
    if (!bad.isEmpty()) {
        m_prompts.reportError(QStringLiteral("无法解算：有参与解算的点无法读取（表中已标出）\n") +
                              bad.join(u'\n'));
        return false;
    }
    const QString plane = PlaneText(settings);
    try {
        site::SiteSolveOptions options;
        options.source = *m_source;
        options.shift = settings.shift;
        options.plane = geodesy::ParseReference(plane.toStdString());
        site::RequireGaussKrugerPlane(options.plane, plane.toStdString());
        options.height = settings.height;
        site::SiteSolution solution = site::SolveSite(points, options);
        // The members change only now that SolveSite has returned. An exception from parsing or
        // solving leaves the model as it was after the drop, without a solution.
        beginResetModel();
        // The report is written before the solution is moved into m_solution, since the local
        // object must not be read after that.
        m_report = QString::fromStdString(site::FormatSiteReport(solution));
        m_solution = std::move(solution);
        m_solved = std::move(points);
        m_solvedRows = std::move(rows);
        endResetModel();
        emit reportChanged();
        return true;
    } catch (const std::exception &e) {
        m_prompts.reportError(QStringLiteral("无法解算：") + Caught(e));
        return false;
    }
}

std::vector<int> GeodesySiteModel::SuspectReportLines() const {
    std::vector<int> lines;
    const QStringList all = m_report.split(u'\n');
    for (int i = 0; i < all.size(); ++i) {
        // Finds the lines by the word data() also puts after a residual over its limit, so it
        // depends on the report using that same word. The line numbers count from 0; an empty
        // report gives an empty list.
        if (all[i].contains(QStringLiteral("超限"))) {
            lines.push_back(i);
        }
    }
    return lines;
}

std::optional<site::StoredSite> GeodesySiteModel::Named(const QString &name) const {
    if (!m_solution) {
        m_prompts.inform(QStringLiteral("请先解算"));
        return std::nullopt;
    }
    // The trimmed name is what gets tested and stored, while the message repeats the name as it
    // was typed.
    const std::string text = name.trimmed().toStdString();
    if (!site::IsValidSiteName(text)) {
        m_prompts.inform(QStringLiteral("点校正名称“%1”无效").arg(name));
        return std::nullopt;
    }
    return site::StoredSite{text, m_solution->site};
}

bool GeodesySiteModel::SaveSite(const QString &path, const QString &name) {
    const std::optional<site::StoredSite> stored = Named(name);
    // Named has already told the user what is missing, so no second message is given here.
    if (!stored) {
        return false;
    }
    try {
        site::SaveSite(path.toStdString(), *stored);
    } catch (const std::exception &e) {
        m_prompts.reportError(Caught(e));
        return false;
    }
    return true;
}

} // namespace ui
