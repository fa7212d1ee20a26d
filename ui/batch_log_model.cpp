#include "ui/batch_log_model.h"

#include "batch/batch_log.h"

#include <algorithm>
#include <climits>

namespace ui {

int BatchLogModel::SourceRows() const {
    if (m_source == nullptr) {
        return 0;
    }
    // A view addresses rows with int; more entries than that are not listed.
    return static_cast<int>(std::min<std::size_t>(m_source->EntryCount(), INT_MAX));
}

void BatchLogModel::SetSource(const batch::EntrySource *source) {
    beginResetModel();
    m_source = source;
    m_rows = SourceRows();
    m_total = m_rows;
    m_capped = false;
    endResetModel();
}

void BatchLogModel::Sync(std::uint64_t generation) {
    const int rows = SourceRows();
    if (m_liveLimit > 0 && (m_capped || rows > m_total)) {
        SyncNewest(generation, rows);
        return;
    }
    if (m_capped && generation == m_generation && rows >= m_total) {
        LiftLimit(rows);
        return;
    }
    if (generation != m_generation || rows < m_rows || m_capped) {
        m_generation = generation;
        beginResetModel();
        m_rows = rows;
        m_total = rows;
        m_capped = false;
        endResetModel();
    } else if (rows > m_rows) {
        // The newest entries stand on top, so new entries are new first rows.
        beginInsertRows(QModelIndex(), 0, rows - m_rows - 1);
        m_rows = rows;
        m_total = rows;
        endInsertRows();
    }
}

void BatchLogModel::LiftLimit(int rows) {
    // The rows shown are the newest entries. Entries added since the last
    // look go on top, the older ones not shown below, so the rows shown, the
    // current row among them, stay.
    if (rows > m_total) {
        beginInsertRows(QModelIndex(), 0, rows - m_total - 1);
        m_rows += rows - m_total;
        m_total = rows;
        endInsertRows();
    }
    if (m_total > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, m_total - 1);
        m_rows = m_total;
        endInsertRows();
    }
    m_capped = false;
}

void BatchLogModel::SyncNewest(std::uint64_t generation, int rows) {
    const int shown = std::min(rows, m_liveLimit);
    if (generation != m_generation || !m_capped || shown < m_rows || rows < m_total) {
        m_generation = generation;
        beginResetModel();
        m_rows = shown;
        m_total = rows;
        m_capped = true;
        endResetModel();
        return;
    }
    if (rows == m_total) {
        return;
    }
    const int kept = m_rows; // rows that stay, now showing newer entries
    if (shown > m_rows) {
        beginInsertRows(QModelIndex(), 0, shown - m_rows - 1);
        m_rows = shown;
        m_total = rows;
        endInsertRows();
    }
    m_total = rows;
    if (kept > 0) {
        emit dataChanged(index(m_rows - kept), index(m_rows - 1), {Qt::DisplayRole});
    }
}

int BatchLogModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_rows;
}

QVariant BatchLogModel::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole || m_source == nullptr || !index.isValid() ||
        index.row() >= m_rows) {
        return {};
    }
    const auto oldestFirst = static_cast<std::size_t>(m_total - 1 - index.row());
    if (oldestFirst >= m_source->EntryCount()) {
        return {};
    }
    return QString::fromStdString(m_source->EntryText(oldestFirst));
}

} // namespace ui
