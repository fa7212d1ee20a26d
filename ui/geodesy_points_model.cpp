/*
 * Serves the points and their converted results to a table view, with one extra empty row at the
 * bottom that becomes a point when text is typed there. m_points and m_results run in parallel:
 * adding, replacing or removing points changes both between the same begin and end calls, so one
 * row number serves for both. An edited or appended point is left pending (done false) until
 * ApplyResults writes a converted row over its result. The row in edit only hides a problem from
 * data(); the stored result stays as it is.
 */
#include "ui/geodesy_points_model.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <utility>

namespace ui {
namespace {

const QColor kBadCellColour(0xf4, 0xb4, 0xb4);
const QColor kBadRowColour(0xfd, 0xe8, 0xe8);

} // namespace

GeodesyPointsModel::GeodesyPointsModel(QObject *parent) : QAbstractTableModel(parent) {}

int GeodesyPointsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_points.size()) + 1;
}

int GeodesyPointsModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant GeodesyPointsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    const int column = index.column();
    // The empty last row has the number m_points.size(), so it leaves here without data. The check
    // also keeps the lookup in m_results within range, as both vectors have the same length.
    if (row >= m_points.size()) {
        return {};
    }
    const GeodesyInputRow &point = m_points[row];
    const GeodesyResultRow &result = m_results[row];
    const bool bad = ProblemShown(row);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (column == kNameColumn) {
            return point.name;
        }
        // The name is already dealt with, so columns 1 to 3 map to coordinates 0 to 2; column 3,
        // for example, reads coordinates[2].
        if (column < kFirstTargetColumn) {
            return point.coordinates[static_cast<std::size_t>(column - kFirstSourceColumn)];
        }
        if (column < kNoteColumn) {
            return result.values[static_cast<std::size_t>(column - kFirstTargetColumn)];
        }
        // A problem takes the note column before any remark. While it is hidden, because the row
        // is pending or being typed, the cell stays blank.
        if (!result.problem.isEmpty()) {
            return bad ? result.problem : QString();
        }
        return result.note;
    case Qt::ToolTipRole:
        return bad ? result.problem : QVariant();
    case Qt::BackgroundRole:
        if (!bad) {
            return {};
        }
        // badColumn counts as the table does, 1 to 3, and is compared directly. Its 0 would match
        // the name column, hence the test for more than 0; such a row is painted in the paler
        // colour throughout.
        if (result.badColumn > 0 && column == result.badColumn) {
            return QBrush(kBadCellColour);
        }
        return QBrush(kBadRowColour);
    case Qt::TextAlignmentRole:
        if (column == kNameColumn || column == kNoteColumn) {
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        }
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant GeodesyPointsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    // With three points, sections 0 to 2 read 1 to 3 and section 3, the empty row, reads "*".
    if (orientation == Qt::Vertical) {
        return section < static_cast<int>(m_points.size()) ? QVariant(section + 1)
                                                           : QVariant(QStringLiteral("*"));
    }
    if (section == kNameColumn) {
        return QStringLiteral("点名");
    }
    // Latitude and longitude name how their angles are written.
    const auto isAngle = [](const QString &axis) {
        return axis == QStringLiteral("B") || axis == QStringLiteral("L");
    };
    if (section < kFirstTargetColumn) {
        // QStringList::value gives an empty string outside the list, so a short list of axis names
        // leaves a header blank instead of failing.
        const QString axis = m_sourceAxes.value(section - kFirstSourceColumn);
        return isAngle(axis) && !m_sourceAngles.isEmpty()
                   ? axis + QStringLiteral("（") + m_sourceAngles + QStringLiteral("）")
                   : axis;
    }
    if (section < kNoteColumn) {
        const QString axis = m_targetAxes.value(section - kFirstTargetColumn);
        if (isAngle(axis) && !m_targetAngles.isEmpty()) {
            return axis + QStringLiteral("（转换后，") + m_targetAngles + QStringLiteral("）");
        }
        if (axis == QStringLiteral("H") && !m_targetHeight.isEmpty()) {
            return axis + QStringLiteral("（转换后，") + m_targetHeight + QStringLiteral("）");
        }
        return axis + QStringLiteral("（转换后）");
    }
    return QStringLiteral("说明");
}

Qt::ItemFlags GeodesyPointsModel::flags(const QModelIndex &index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // This holds for the empty last row too, which is how a new point can be started there.
    if (index.column() < kFirstTargetColumn) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool GeodesyPointsModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || role != Qt::EditRole || index.column() >= kFirstTargetColumn) {
        return false;
    }
    const QString text = value.toString().trimmed();
    auto row = static_cast<std::size_t>(index.row());
    // Leaving the empty row without typing anything, or with blanks only, must not create a point.
    if (row >= m_points.size() && text.isEmpty()) {
        return false;
    }
    // In the empty last row the typed cell starts a new point.
    const auto cellOf = [this, &index](std::size_t at) -> QString & {
        // The cell is looked up afresh at each call, because AppendPoints below may move the
        // vector's storage and a reference taken before it would dangle.
        GeodesyInputRow &point = m_points[at];
        return index.column() == kNameColumn
                   ? point.name
                   : point.coordinates[static_cast<std::size_t>(index.column() - 1)];
    };
    // Closing an editor on the same text counts as success but sends no signal and keeps the
    // result, so the point is not made pending for nothing.
    if (row < m_points.size() && cellOf(row) == text) {
        return true;
    }
    // Sent before anything changes, so that a listener can still read the old state through
    // Points().
    emit pointAboutToChange();
    if (row >= m_points.size()) {
        AppendPoints({GeodesyInputRow{}});
        row = m_points.size() - 1;
    }
    cellOf(row) = text;
    // Only done is cleared. The old values stay on show, while ProblemShown hides an old problem
    // because it asks for a finished result.
    m_results[row].done = false;
    // The whole row is announced, since its note, tool tips and colours depend on done as well.
    // index.row() is still right after an append: new rows go in behind it.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), kColumnCount - 1));
    emit pointEdited(index.row());
    return true;
}

void GeodesyPointsModel::AppendPoints(std::vector<GeodesyInputRow> rows) {
    if (rows.empty()) {
        return;
    }
    // The empty last row becomes the first new point and the new empty row
    // follows the last: rows are inserted after it, so that a cell being
    // typed there stays with its point.
    const int first = static_cast<int>(m_points.size()) + 1;
    // With 3 points, row 3 is the empty one. Appending 2 gives first = 4 and inserts rows 4 and 5;
    // the points then fill rows 0 to 4 and row 5 is empty.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_points.insert(m_points.end(), std::make_move_iterator(rows.begin()),
                    std::make_move_iterator(rows.end()));
    // The added results are default ones with done false, which is what makes the new points
    // pending.
    m_results.resize(m_points.size());
    endInsertRows();
    // The rows that were the empty last one and the new points now show
    // points.
    emit dataChanged(index(first - 1, 0), index(first - 1, kColumnCount - 1));
    emit headerDataChanged(Qt::Vertical, first - 1, static_cast<int>(m_points.size()));
}

void GeodesyPointsModel::ReplacePoints(std::vector<GeodesyInputRow> rows) {
    beginResetModel();
    m_points = std::move(rows);
    // Assigning instead of resizing keeps a result of the old points from standing beside a new
    // one.
    m_results.assign(m_points.size(), GeodesyResultRow{});
    m_rowInEdit = -1;
    endResetModel();
}

void GeodesyPointsModel::Clear() {
    beginResetModel();
    m_points.clear();
    m_results.clear();
    m_rowInEdit = -1;
    endResetModel();
}

void GeodesyPointsModel::RemovePoints(int first, int count) {
    const int size = static_cast<int>(m_points.size());
    first = std::clamp(first, 0, size);
    // The count is cut to what follows first: with 10 points, first 8 and count 5 remove 2. The
    // empty last row lies outside this range and is kept.
    count = std::clamp(count, 0, size - first);
    if (count == 0) {
        return;
    }
    beginRemoveRows({}, first, first + count - 1);
    // The row in edit follows its point. When rows 2 to 4 go, a row in edit of 3 becomes -1 and
    // one of 6 becomes 3.
    if (m_rowInEdit >= first) {
        m_rowInEdit = m_rowInEdit < first + count ? -1 : m_rowInEdit - count;
    }
    m_points.erase(m_points.begin() + first, m_points.begin() + first + count);
    m_results.erase(m_results.begin() + first, m_results.begin() + first + count);
    endRemoveRows();
}

void GeodesyPointsModel::ApplyResults(std::size_t first, std::vector<GeodesyResultRow> results) {
    if (first >= m_results.size() || results.empty()) {
        return;
    }
    // Results beyond the last point are dropped: 4 results from row 8 on in a table of 10 points
    // store only 2.
    const std::size_t count = std::min(results.size(), m_results.size() - first);
    std::move(results.begin(), results.begin() + static_cast<std::ptrdiff_t>(count),
              m_results.begin() + static_cast<std::ptrdiff_t>(first));
    emit dataChanged(index(static_cast<int>(first), 0),
                     index(static_cast<int>(first + count) - 1, kColumnCount - 1));
}

void GeodesyPointsModel::MarkAllPending() {
    for (GeodesyResultRow &result : m_results) {
        result.done = false;
    }
}

void GeodesyPointsModel::SetTargetHeightKind(const QString &kind) {
    if (kind == m_targetHeight) {
        return;
    }
    m_targetHeight = kind;
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

void GeodesyPointsModel::SetRowInEdit(int row) {
    if (row == m_rowInEdit) {
        return;
    }
    const int before = m_rowInEdit;
    m_rowInEdit = row;
    // Both the row left and the row entered may look different now. -1 and the empty row have no
    // point and are passed over.
    for (const int changed : {before, row}) {
        if (changed >= 0 && changed < static_cast<int>(m_points.size())) {
            emit dataChanged(index(changed, 0), index(changed, kColumnCount - 1));
        }
    }
}

bool GeodesyPointsModel::ProblemShown(std::size_t row) const {
    return row < m_results.size() && m_results[row].done && !m_results[row].problem.isEmpty() &&
           static_cast<int>(row) != m_rowInEdit;
}

void GeodesyPointsModel::SetAxisNames(const QStringList &source, const QStringList &target) {
    if (source == m_sourceAxes && target == m_targetAxes) {
        return;
    }
    m_sourceAxes = source;
    m_targetAxes = target;
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

void GeodesyPointsModel::SetAngleNames(const QString &source, const QString &target) {
    if (source == m_sourceAngles && target == m_targetAngles) {
        return;
    }
    m_sourceAngles = source;
    m_targetAngles = target;
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

} // namespace ui
