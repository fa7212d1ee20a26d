#pragma once

#include <QAbstractListModel>

#include <cstdint>

namespace batch {
class EntrySource;
}

namespace ui {

/// A list model over a batch log, newest entry first: row 0 is the newest
/// entry. It asks the log only for the rows a view shows, so its cost does
/// not grow with the length of the log.
class BatchLogModel : public QAbstractListModel {
public:
    explicit BatchLogModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    /// Shows @p source (not owned; nullptr shows nothing) from scratch.
    void SetSource(const batch::EntrySource *source);

    /// Catches up with the source. Entries added since the last call appear
    /// as new rows on top. When @p generation differs from the last call's
    /// (the log was cleared since), or the source shrank, the model reloads.
    /// @param[in] generation a number that changes whenever the log is cleared
    void Sync(std::uint64_t generation);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    int SourceRows() const;

    const batch::EntrySource *m_source = nullptr;
    int m_rows = 0;
    std::uint64_t m_generation = 0;
};

} // namespace ui
