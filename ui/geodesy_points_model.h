#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <vector>

namespace ui {

/// A point as the user gave it: its name and up to three coordinate texts
/// in the source reference (an empty third text: no height).
struct GeodesyInputRow {
    QString name;
    std::array<QString, 3> coordinates;

    friend bool operator==(const GeodesyInputRow &, const GeodesyInputRow &) = default;
};

/// The converted point, or why it could not be converted.
struct GeodesyResultRow {
    std::array<QString, 3> values; ///< the target coordinates as written to files
    QString problem;               ///< empty when converted
    /// A remark on a converted point, shown in the note column (a point
    /// outside the target's zone).
    QString note;
    /// The input column at fault (1 to 3, a coordinate), or 0 when the
    /// fault is the point's as a whole (beyond the projection, say).
    int badColumn = 0;
    bool done = false; ///< false while the conversion has not reached it
};

/// The table of the geodetic conversion window: the points (name and source
/// coordinates, editable) and beside them the converted coordinates and a
/// note, one row a point. A last empty row takes a new point typed in.
///
/// Columns: 0 name, 1 to 3 the source coordinates, 4 to 6 the target
/// coordinates, 7 the note. A cell that could not be read is painted and
/// carries the reason as its tool tip; the note names it too.
class GeodesyPointsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kNameColumn = 0;
    static constexpr int kFirstSourceColumn = 1;
    static constexpr int kFirstTargetColumn = 4;
    static constexpr int kNoteColumn = 7;
    static constexpr int kColumnCount = 8;

    explicit GeodesyPointsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    /// The points, without the empty last row.
    const std::vector<GeodesyInputRow> &Points() const { return m_points; }
    const std::vector<GeodesyResultRow> &Results() const { return m_results; }
    std::size_t PointCount() const { return m_points.size(); }

    /// Appends @p rows; their results are pending. The empty last row stays
    /// last, and a view's current cell stays on the point it was on.
    void AppendPoints(std::vector<GeodesyInputRow> rows);
    /// Replaces every point with @p rows; their results are pending.
    void ReplacePoints(std::vector<GeodesyInputRow> rows);
    /// Removes every point.
    void Clear();
    /// Removes the points of rows @p first to @p first + @p count − 1.
    void RemovePoints(int first, int count);
    /// Sets the results of the points from @p first on.
    void ApplyResults(std::size_t first, std::vector<GeodesyResultRow> results);
    /// Marks every result pending (kept on show until replaced).
    void MarkAllPending();

    /// The row being typed (−1 for none): its problem is neither painted
    /// nor noted until the row is left, so that a point is not called
    /// wrong while its coordinates are still being entered.
    void SetRowInEdit(int row);
    int RowInEdit() const { return m_rowInEdit; }
    /// Whether the problem of row @p row is shown (it has one and is not
    /// being typed).
    bool ProblemShown(std::size_t row) const;

    /// The names of the three source and the three target coordinates
    /// ("B", "L", "H"; "x", "y", "H"; "X", "Y", "Z").
    void SetAxisNames(const QStringList &source, const QStringList &target);
    const QStringList &SourceAxisNames() const { return m_sourceAxes; }
    const QStringList &TargetAxisNames() const { return m_targetAxes; }
    /// How the angles of the source and target columns are written ("十进制度",
    /// "度.分秒"), named in the headers of the B and L columns: "B（度.分秒）",
    /// "L（转换后，十进制度）".
    void SetAngleNames(const QString &source, const QString &target);
    /// What the converted H is ("大地高", "同转换前"), named in its header:
    /// "H（转换后，大地高）"; empty: "H（转换后）".
    void SetTargetHeightKind(const QString &kind);

signals:
    /// A point is about to be typed or changed in the table.
    void pointAboutToChange();
    /// A point was typed or changed in the table (row @p row).
    void pointEdited(int row);

private:
    std::vector<GeodesyInputRow> m_points;
    std::vector<GeodesyResultRow> m_results;
    QStringList m_sourceAxes{QStringLiteral("B"), QStringLiteral("L"), QStringLiteral("H")};
    QStringList m_targetAxes{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("H")};
    QString m_sourceAngles;
    QString m_targetAngles;
    QString m_targetHeight;
    int m_rowInEdit = -1;
};

} // namespace ui
