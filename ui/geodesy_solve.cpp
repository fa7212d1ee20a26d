/*
 * Backs the table in which common points are pasted, ticked and solved for a datum shift. Pasted
 * text becomes rows of cell texts; Solve reads the cells of the ticked rows, brings both sides to
 * geocentric coordinates and hands them to the solver. The solution, its report and the map from
 * table row to residual belong together: a change to the points or their ticks drops them and
 * marks repeated names afresh, and a new solve drops them before it starts. Display and saving
 * read that state, so both saving calls need a successful solve first.
 */
#include "ui/geodesy_solve.h"

#include "core/atomic_file.h"
#include "core/byte_order_mark.h"
#include "core/data_snooping.h"
#include "core/error.h"
#include "core/repeated_names.h"
#include "geodesy/chain.h"
#include "geodesy/geodetic_lines.h"
#include "geodesy/point_table.h"
#include "geodesy/shift_file.h"
#include "geodesy/shift_report.h"
#include "ui/geodesy_choices.h"
#include "ui/geodesy_controller.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace ui {
namespace {

// Writes a residual the way a geocentric X is written: field 0 of an Xyz reference is a length, so
// the ellipsoid can stay empty.
QString Metres(core::Real value) {
    std::string text;
    geodesy::AppendCoordinateField(text, static_cast<double>(value),
                                   geodesy::ReferenceOf({}, geodesy::Form::Xyz), 0,
                                   geodesy::AngleFormat::Degrees);
    return QString::fromStdString(text);
}

// The geocentric coordinates of three cells in @p reference.
geodesy::Xyz ToGeocentric(const geodesy::Chain &toXyz, const QString *cells,
                          geodesy::AngleFormat angles, const QString &side, int row) {
    geodesy::Coordinates point{};
    const QStringList axes = AxisNames(toXyz.From().form);
    for (int i = 0; i < 3; ++i) {
        try {
            point[static_cast<std::size_t>(i)] =
                geodesy::ReadCoordinateField(cells[i].toStdString(), toXyz.From(), i, angles);
        } catch (const core::Error &) {
            // The three texts go in through one arg call, which fills their places in a single
            // pass; chained calls would take a "%4" typed in a cell for a placeholder. Row 0 is
            // reported as point 1.
            throw core::Error(QStringLiteral("第 %1 点%2 %3「%4」无法读取")
                                  .arg(row + 1)
                                  .arg(side, axes[i], cells[i])
                                  .toStdString());
        }
    }
    const geodesy::Coordinates xyz = toXyz.Convert(point);
    return {xyz[0], xyz[1], xyz[2]};
}

} // namespace

GeodesySolveModel::GeodesySolveModel(Prompts &prompts, QObject *parent)
    : QAbstractTableModel(parent), m_prompts(prompts) {
    SetAxisNames(AxisNames(geodesy::Form::Blh), AxisNames(geodesy::Form::Gk));
}

int GeodesySolveModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_points.size());
}

int GeodesySolveModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant GeodesySolveModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_points.size()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    const int column = index.column();
    // Residuals are numbered by solved point, not by table row. -1 means the row has none: no
    // solution is held, or the row was not ticked when it was solved.
    const int at = m_solution && row < m_residualOf.size() ? m_residualOf[row] : -1;
    const geodesy::ShiftResidual *residual =
        at >= 0 ? &m_solution->residuals[static_cast<std::size_t>(at)] : nullptr;
    const bool repeated = row < m_repeated.size() && m_repeated[row];
    // The check box column answers here for every role, so it takes no text, tooltip or
    // background, even on a suspect row.
    if (column == kUsedColumn) {
        return role == Qt::CheckStateRole
                   ? QVariant(m_points[row].used ? Qt::Checked : Qt::Unchecked)
                   : QVariant();
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant(column == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                    : Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role == Qt::BackgroundRole) {
        // A suspect residual colours the row across its other columns and comes before the
        // repeated-name colour, which marks the name cell alone.
        if (residual != nullptr && residual->suspect) {
            return QBrush(QColor(0xf4, 0xb4, 0xb4));
        }
        return column == 0 && repeated ? QVariant(QBrush(QColor(0xff, 0xe8, 0xa0))) : QVariant();
    }
    if (role == Qt::ToolTipRole) {
        return column == 0 && repeated ? QVariant(QStringLiteral("点名重复")) : QVariant();
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (column == 0) {
        return m_points[row].name;
    }
    if (column <= 6) {
        // Columns 1 to 3 hold the source and 4 to 6 the target coordinates, so column 4 reads
        // values[3], the first target one.
        return m_points[row].values[static_cast<std::size_t>(column - 1)];
    }
    if (residual == nullptr) {
        return {};
    }
    if (column == 7) {
        return Metres(residual->horizontal);
    }
    if (column == 8) {
        return Metres(residual->vU);
    }
    // The check: the point's ratio, as the report judges it.
    const QString ratio = QString::fromStdString(core::SnoopedRatioText(residual->test));
    return residual->suspect ? QStringLiteral("超限（%1）").arg(ratio) : ratio;
}

QVariant GeodesySolveModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Vertical) {
        return section + 1;
    }
    if (section == 0) {
        return QStringLiteral("点名");
    }
    if (section <= 6) {
        return m_axes.value(section - 1);
    }
    const QString captions[] = {QStringLiteral("平面残差"), QStringLiteral("高程残差"),
                                QStringLiteral("检验"), QStringLiteral("参与解算")};
    // Sections 7 to 10 are left at this point; section 9, for example, takes captions[2], "检验".
    return captions[section - 7];
}

Qt::ItemFlags GeodesySolveModel::flags(const QModelIndex &index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == kUsedColumn) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

bool GeodesySolveModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || index.column() != kUsedColumn || role != Qt::CheckStateRole ||
        static_cast<std::size_t>(index.row()) >= m_points.size()) {
        return false;
    }
    const bool used = value.toInt() == Qt::Checked;
    CommonPointRow &point = m_points[static_cast<std::size_t>(index.row())];
    // Setting the state a row already has succeeds without costing the user the solution.
    if (point.used == used) {
        return true;
    }
    // A full reset rather than a change of one cell, because dropping the solution empties the
    // residual columns of all rows.
    beginResetModel();
    point.used = used;
    DropSolution();
    endResetModel();
    return true;
}

QStringList GeodesySolveModel::RepeatedNames() const {
    std::vector<std::string> names;
    names.reserve(m_points.size());
    for (const CommonPointRow &point : m_points) {
        names.push_back(point.name.toStdString());
    }
    // The views point into the strings of names, so they are taken once that vector is complete;
    // adding to it afterwards could move the strings.
    const std::vector<std::string_view> views(names.begin(), names.end());
    QStringList repeated;
    for (const std::string &name : core::RepeatedNames(views)) {
        repeated << QString::fromStdString(name);
    }
    return repeated;
}

// Inverse of SolvedOfRow by linear search. With m_residualOf {0, -1, 1}, solved point 1 is table
// row 2. A negative index is refused, since it would otherwise match the -1 of a row left out.
int GeodesySolveModel::RowOfSolved(int index) const {
    const auto at = std::find(m_residualOf.begin(), m_residualOf.end(), index);
    return index < 0 || at == m_residualOf.end() ? -1 : static_cast<int>(at - m_residualOf.begin());
}

int GeodesySolveModel::SolvedOfRow(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < m_residualOf.size()
               ? m_residualOf[static_cast<std::size_t>(row)]
               : -1;
}

// Call it after m_points has changed and inside a model reset: the repeat marks are rebuilt here,
// one for each current row, and the residuals vanish from the view without a signal of their own.
// The reference texts of the last solve stay, but SaveSolution uses them only while a solution is
// held.
void GeodesySolveModel::DropSolution() {
    m_solution.reset();
    m_solved.clear();
    m_residualOf.clear();
    m_report.clear();
    const QStringList repeated = RepeatedNames();
    m_repeated.assign(m_points.size(), false);
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        m_repeated[i] = repeated.contains(m_points[i].name);
    }
    emit reportChanged();
}

// Each side should bring three names, as headerData takes section - 1 from the joined list:
// section 4 is the fourth entry, the first target axis.
void GeodesySolveModel::SetAxisNames(const QStringList &source, const QStringList &target) {
    m_axes.clear();
    for (const QString &axis : source) {
        m_axes << axis + QStringLiteral("（转换前）");
    }
    for (const QString &axis : target) {
        m_axes << axis + QStringLiteral("（转换后）");
    }
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

std::vector<CommonPointRow> CommonPointRows(const QString &text, const geodesy::Reference *source,
                                            geodesy::AngleFormat angles) {
    const std::string bytes = text.toStdString();
    const geodesy::CommonPointTable table = geodesy::ReadCommonPointTable(bytes, source, angles);
    const auto cell = [](std::string_view view) {
        // Copies the characters, so the rows returned do not depend on bytes, which ends with this
        // function.
        return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
    };
    std::vector<CommonPointRow> rows;
    rows.reserve(table.points.size());
    for (const geodesy::CommonPointTexts &point : table.points) {
        CommonPointRow row;
        row.name = cell(point.name);
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            row.values[i] = cell(point.coordinates[i]);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

int GeodesySolveModel::PasteText(const QString &text, const QString &from,
                                 geodesy::AngleFormat angles) {
    std::optional<geodesy::Reference> source;
    try {
        source = geodesy::ParseReference(from.toStdString());
    } catch (const core::Error &) {
        // A source reference that does not parse does not stop the paste; the table is then read
        // with a null reference.
        source.reset();
    }
    const std::vector<CommonPointRow> rows =
        CommonPointRows(text, source ? &*source : nullptr, angles);
    if (rows.empty()) {
        return 0;
    }
    beginResetModel();
    m_points.insert(m_points.end(), rows.begin(), rows.end());
    DropSolution();
    endResetModel();
    // Looks at the whole table, so a pasted name that matches an earlier row is told too. The
    // points are kept either way.
    const QStringList repeated = RepeatedNames();
    if (!repeated.isEmpty()) {
        m_prompts.inform(
            QStringLiteral("点名重复：%1\n同名的点都参与解算，请核对是否重复输入或点名有误。")
                .arg(repeated.join(QStringLiteral("、"))));
    }
    return static_cast<int>(rows.size());
}

void GeodesySolveModel::RemovePoints(std::vector<int> rows) {
    // Working from the highest row down keeps the remaining numbers valid: for rows 1 and 3,
    // erasing 1 first would move 3 to 2. Doubles are removed because a second erase at the same
    // number would take the next point.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    beginResetModel();
    for (const int row : rows) {
        if (row >= 0 && static_cast<std::size_t>(row) < m_points.size()) {
            m_points.erase(m_points.begin() + row);
        }
    }
    DropSolution();
    endResetModel();
}

void GeodesySolveModel::Clear() {
    beginResetModel();
    m_points.clear();
    DropSolution();
    endResetModel();
}

bool GeodesySolveModel::Solve(const QString &from, const QString &to,
                              const geodesy::ShiftSolveOptions &options,
                              geodesy::AngleFormat angles) {
    // The old solution goes before anything can fail, so a refused solve never leaves earlier
    // residuals beside the current input.
    beginResetModel();
    DropSolution();
    endResetModel();
    try {
        const geodesy::Reference source = geodesy::ParseReference(from.toStdString());
        const geodesy::Reference target = geodesy::ParseReference(to.toStdString());
        // Each side is converted on its own ellipsoid; the difference between the two datums is
        // left for the solver to find.
        const geodesy::Chain sourceXyz(source,
                                       geodesy::ReferenceOf(source.ellipsoid, geodesy::Form::Xyz));
        const geodesy::Chain targetXyz(target,
                                       geodesy::ReferenceOf(target.ellipsoid, geodesy::Form::Xyz));
        std::vector<geodesy::CommonPoint> points;
        // Filled as points are taken: ticks yes, no, yes give {0, -1, 1}. It stays local until the
        // solver has succeeded.
        std::vector<int> residualOf(m_points.size(), -1);
        for (std::size_t i = 0; i < m_points.size(); ++i) {
            const CommonPointRow &row = m_points[i];
            if (!row.used) {
                continue;
            }
            residualOf[i] = static_cast<int>(points.size());
            // The table row, not the place among solved points, so that an error names the row the
            // user sees.
            const int number = static_cast<int>(i);
            // ToGeocentric reads three cells on from the pointer it gets: values 0 to 2 for the
            // source, 3 to 5 for the target.
            points.push_back(
                {row.name.toStdString(),
                 ToGeocentric(sourceXyz, &row.values[0], angles, QStringLiteral("转换前"), number),
                 ToGeocentric(targetXyz, &row.values[3], angles, QStringLiteral("转换后"),
                              number)});
        }
        geodesy::ShiftSolution solution = geodesy::SolveShift(points, options, target.ellipsoid);
        beginResetModel();
        // The report is formatted before the solution is moved into the member, as the move may
        // leave the local one emptied.
        m_report = QString::fromStdString(geodesy::FormatShiftReport(solution, source, target));
        m_solution = std::move(solution);
        m_residualOf = std::move(residualOf);
        m_solved = std::move(points);
        m_targetEllipsoid = target.ellipsoid;
        // The references are kept as the solve read them, so a later save describes this solution
        // whatever has been chosen since.
        m_from = QString::fromStdString(geodesy::ReferenceText(source));
        m_to = QString::fromStdString(geodesy::ReferenceText(target));
        endResetModel();
        emit reportChanged();
        return true;
    } catch (const core::Error &e) {
        m_prompts.reportError(QStringLiteral("无法解算：") + GeodesyErrorText(e));
        return false;
    } catch (const std::exception &e) {
        m_prompts.reportError(QStringLiteral("无法解算：") + QString::fromStdString(e.what()));
        return false;
    }
}

bool GeodesySolveModel::SaveSolution(const QString &path, const QString &name) {
    if (!m_solution) {
        m_prompts.inform(QStringLiteral("请先解算参数"));
        return false;
    }
    // The name is checked before the file is touched, and a bad one is told as a hint rather than
    // as an error.
    if (!geodesy::IsValidShiftName(name.toStdString())) {
        m_prompts.inform(QStringLiteral("参数组名称“%1”无效").arg(name));
        return false;
    }
    try {
        geodesy::SaveShift(path.toStdString(), {name.toStdString(), m_solution->shift,
                                                m_from.toStdString(), m_to.toStdString()});
    } catch (const core::Error &e) {
        m_prompts.reportError(GeodesyErrorText(e));
        return false;
    } catch (const std::exception &e) {
        m_prompts.reportError(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

// An empty report stands for no solution, since DropSolution clears both together.
bool GeodesySolveModel::SaveReport(const QString &path) {
    if (m_report.isEmpty()) {
        m_prompts.inform(QStringLiteral("请先解算参数"));
        return false;
    }
    // Notepad and the spreadsheets of Chinese Windows read UTF-8 by its mark.
    std::string text(core::kByteOrderMark);
    // Replacement works in place, so it is done on a copy and m_report keeps its plain line ends
    // for display.
    text += QString(m_report).replace(u'\n', QStringLiteral("\r\n")).toStdString();
    try {
        core::AtomicFile file(path.toStdString());
        file.Write(text);
        // Commit stays inside the try along with Write, so a failure at either step is reported
        // and returns false.
        file.Commit();
    } catch (const core::Error &e) {
        m_prompts.reportError(GeodesyErrorText(e));
        return false;
    } catch (const std::exception &e) {
        m_prompts.reportError(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

} // namespace ui
