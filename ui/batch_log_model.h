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

    /// The most rows a log that grows shows while a limit is set.
    static constexpr int kLiveRowLimit = 1000;

    /// Sets how many rows a growing log shows: with @p limit > 0, a Sync that
    /// finds the log grown shows only its newest @p limit entries, refreshed
    /// in place as more arrive, until the limit is lifted (0), when the next
    /// Sync shows the whole log again. A view lays out every row whenever rows
    /// come or go, so a run adding millions of entries in slices would
    /// otherwise lay out millions of rows per slice. A log that does not grow
    /// stays as it is shown.
    void SetLiveRowLimit(int limit) { m_liveLimit = limit; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    int SourceRows() const;
    /// Sync once the limit is lifted from a log of @p rows entries that has
    /// not shrunk: adds the entries not shown, keeping the rows shown.
    void LiftLimit(int rows);
    /// Sync while a limit is set and the log grows: the newest entries.
    void SyncNewest(std::uint64_t generation, int rows);

    const batch::EntrySource *m_source = nullptr;
    int m_rows = 0;
    /// Entries of the source the rows stand for: m_rows, or more while only
    /// the newest are shown (m_capped).
    int m_total = 0;
    int m_liveLimit = 0;
    bool m_capped = false;
    std::uint64_t m_generation = 0;
};

} // namespace ui
