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
    endResetModel();
}

void BatchLogModel::Sync(std::uint64_t generation) {
    const int rows = SourceRows();
    if (generation != m_generation || rows < m_rows) {
        m_generation = generation;
        beginResetModel();
        m_rows = rows;
        endResetModel();
    } else if (rows > m_rows) {
        // The newest entries stand on top, so new entries are new first rows.
        beginInsertRows(QModelIndex(), 0, rows - m_rows - 1);
        m_rows = rows;
        endInsertRows();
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
    const auto oldestFirst = static_cast<std::size_t>(m_rows - 1 - index.row());
    if (oldestFirst >= m_source->EntryCount()) {
        return {};
    }
    return QString::fromStdString(m_source->EntryText(oldestFirst));
}

} // namespace ui
