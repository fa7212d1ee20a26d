#pragma once

#include "geodesy/angle_text.h"
#include "geodesy/shift.h"
#include "site/site_file.h"
#include "site/site_solver.h"
#include "ui/geodesy_choices.h"
#include "ui/geodesy_solve.h"
#include "ui/prompts.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace ui {

/// One common point of a site as given: its name, three source coordinate
/// texts and the local x y H texts, kept as the datum-shift solve keeps its
/// common points.
using SitePointRow = CommonPointRow;

/// What a site is solved with.
struct SiteSolveSettings {
    QString source; ///< reference text of the source coordinates
    geodesy::AngleFormat angles = geodesy::AngleFormat::Degrees;
    /// The plane: ellipsoid, k0 and false easting as chosen; its central
    /// meridian when typed, else (empty) the centroid's (site::CentroidMeridian).
    ReferenceChoice plane;
    /// From the source's ellipsoid to the plane's; none when they are the
    /// same.
    std::optional<geodesy::Shift> shift;
    site::HeightRequest height = site::HeightRequest::Auto;
};

/// The common points of a site calibration, their residuals after a solve,
/// the solve, its report and the site's saving, without widgets.
///
/// Columns: 0 name, 1 to 3 the source coordinates, 4 to 6 the local x y H
/// (name and coordinates typed in place; a last empty row takes a new
/// point), 7 the horizontal and 8 the vertical residual, 9 the horizontal
/// and 10 the vertical check residual (m), 11 "参与解算", a check box. A cell
/// that cannot be read is painted and says why; a row the report marks
/// "超限" is painted too.
class GeodesySiteModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kFirstLocalColumn = 4;
    static constexpr int kUsedColumn = 11;
    static constexpr int kColumnCount = 12;

    explicit GeodesySiteModel(Prompts &prompts, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    /// Types a name or a coordinate (the last row adds a point), or ticks
    /// "参与解算"; the solution is dropped.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    const std::vector<SitePointRow> &Points() const { return m_points; }

    /// The source reference (text as ParseReference reads) and how its
    /// angles are written: the cells are judged in it, and the headers
    /// name its coordinates. The solution is dropped when it changes.
    void SetSource(const QString &source, geodesy::AngleFormat angles);

    /// Appends the points of a pasted or opened text: one a line, the name,
    /// the three source and the three local coordinates (tab-separated as a
    /// spreadsheet copies them, else blanks or commas), as
    /// geodesy::ReadCommonPointTable reads them; only the first line may be
    /// a header. Names given twice are told through the prompts.
    /// @return how many points were added
    int PasteText(const QString &text);
    /// Appends the points of the file at @p path (UTF-8 or GBK); a file
    /// that cannot be read is reported.
    bool LoadFile(const QString &path);
    /// Removes the points of the given rows (any order).
    void RemovePoints(std::vector<int> rows);
    void Clear();

    /// Why cell (@p row, @p column) cannot be read, or empty.
    QString CellProblem(int row, int column) const;

    /// The central meridian a plane without one typed takes: the centroid
    /// of the points that read, to the whole minute (degrees); none without
    /// such a point.
    std::optional<double> DefaultMeridian() const;
    /// The plane's reference text for @p settings: its central meridian
    /// when typed, else DefaultMeridian.
    QString PlaneText(const SiteSolveSettings &settings) const;

    /// Solves from the points ticked "参与解算". Refused, through the
    /// prompts, while such a point has a cell that cannot be read, and for
    /// whatever the solve refuses.
    /// @return whether a solution was found
    bool Solve(const SiteSolveSettings &settings);
    const std::optional<site::SiteSolution> &Solution() const { return m_solution; }
    /// The points the solution was solved from, in row order.
    /// The points the solution was solved from, in row order (a row left
    /// out whose cells do not read is not among them).
    const std::vector<site::SitePoint> &SolvedPoints() const { return m_solved; }
    /// The table row of each of SolvedPoints.
    const std::vector<int> &SolvedRows() const { return m_solvedRows; }
    /// The report, as the command line prints it (site::FormatSiteReport).
    const QString &Report() const { return m_report; }
    /// The lines (from 0) of the report that mark a point "超限".
    std::vector<int> SuspectReportLines() const;
    /// Whether row @p row is marked "超限" by the solution.
    bool RowSuspect(int row) const;

    /// The solved site under @p name, or nothing (told through the prompts)
    /// without a solution or for a name that cannot name a site.
    std::optional<site::StoredSite> Named(const QString &name) const;
    /// "保存到参数文件": writes the solved site under @p name into the
    /// parameter file at @p path (site::SaveSite). Reported when it fails.
    bool SaveSite(const QString &path, const QString &name);

signals:
    /// Report() changed (a solve, or the solution dropped).
    void reportChanged();

private:
    void DropSolution();
    void Judge();
    bool RowHasProblem(std::size_t row) const;
    /// Judges the cells of every row and finds the names given twice.

    Prompts &m_prompts;
    std::vector<SitePointRow> m_points;
    QString m_sourceText;
    std::optional<geodesy::Reference> m_source;
    geodesy::AngleFormat m_angles = geodesy::AngleFormat::Degrees;
    QStringList m_axes;
    std::vector<std::array<QString, 6>> m_problems;
    std::vector<bool> m_repeated;
    std::optional<site::SiteSolution> m_solution;
    std::vector<site::SitePoint> m_solved;
    std::vector<int> m_solvedRows;
    QString m_report;
};

} // namespace ui
