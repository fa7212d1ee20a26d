#pragma once

#include "geodesy/shift_solver.h"
#include "ui/prompts.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace ui {

/// One common point as given: its name, three source and three target
/// coordinate texts.
struct CommonPointRow {
    QString name;
    std::array<QString, 6> values;
    bool used = true; ///< "参与解算": the point takes part in the solve

    friend bool operator==(const CommonPointRow &, const CommonPointRow &) = default;
};

/// The rows of a pasted text of common points, as the command line reads a
/// file of them (geodesy::ReadCommonPointTable): the name and six
/// coordinate texts, the first line a header when its source coordinates in
/// @p source (none: when it holds no number or angle) do not read.
std::vector<CommonPointRow> CommonPointRows(const QString &text, const geodesy::Reference *source,
                                            geodesy::AngleFormat angles);

/// The common points of a datum-shift solve, their residuals after a solve,
/// and the solve itself, without widgets.
///
/// Columns: 0 name, 1 to 3 the source coordinates, 4 to 6 the target
/// coordinates, 7 the horizontal and 8 the vertical residual (m), 9 the
/// check: the residual's length in σ₀, "超限" beyond 3σ₀ as the report marks
/// it; 10 "参与解算", a check box. A name that more than one point has is
/// painted and says so.
class GeodesySolveModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kCheckColumn = 9;
    static constexpr int kUsedColumn = 10;
    static constexpr int kColumnCount = 11;

    explicit GeodesySolveModel(Prompts &prompts, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    /// Ticks or clears "参与解算" (column kUsedColumn); the solution is
    /// dropped.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    const std::vector<CommonPointRow> &Points() const { return m_points; }

    /// Appends the points of a pasted text as the command line reads a file
    /// of common points (geodesy::ReadCommonPointTable): one a line, the
    /// name and six coordinates (tab-separated as a spreadsheet copies them,
    /// else separated by blanks or commas); only the first line may be a
    /// header, judged on the source coordinates in the reference @p from
    /// (text as ParseReference reads; when it does not read, a line with no
    /// number or angle) and @p angles. Any earlier solution is dropped.
    /// Names that more than one point has are told through the prompts.
    /// @return how many points were added
    int PasteText(const QString &text, const QString &from, geodesy::AngleFormat angles);
    /// Removes the points of the given rows (any order); the solution is
    /// dropped.
    void RemovePoints(std::vector<int> rows);
    void Clear();

    /// The names that more than one point has, each once.
    QStringList RepeatedNames() const;

    /// The captions of the coordinates, from the two references' forms.
    void SetAxisNames(const QStringList &source, const QStringList &target);

    /// Solves from the points ticked "参与解算" in references @p from and @p to (texts as
    /// ParseReference reads). A failure (a reference, a cell, too few
    /// points, points on a line) is shown through the prompts.
    /// @return whether a solution was found
    bool Solve(const QString &from, const QString &to, const geodesy::ShiftSolveOptions &options,
               geodesy::AngleFormat angles);
    /// The last solution and its report, as the command line prints it.
    const std::optional<geodesy::ShiftSolution> &Solution() const { return m_solution; }
    const QString &Report() const { return m_report; }
    /// The points the solution was solved from (those ticked, in row
    /// order), and the target's ellipsoid, for the residual picture.
    const std::vector<geodesy::CommonPoint> &SolvedPoints() const { return m_solved; }
    const geodesy::Ellipsoid &TargetEllipsoid() const { return m_targetEllipsoid; }
    /// The row of point @p index of SolvedPoints, or −1.
    int RowOfSolved(int index) const;
    /// The index in SolvedPoints of row @p row, or −1 (a point left out).
    int SolvedOfRow(int row) const;

    /// "保存到参数文件": writes the solved set under @p name into the parameter
    /// file at @p path, keeping every other line of it. Reported when it
    /// fails.
    bool SaveSolution(const QString &path, const QString &name);
    /// "保存报告": writes the report to @p path (UTF-8 with its mark, CR LF,
    /// wholly or not at all). Reported when it fails.
    bool SaveReport(const QString &path);

signals:
    /// Report() changed (a solve, or the solution dropped).
    void reportChanged();

private:
    /// Drops the solution and its report.
    void DropSolution();

    Prompts &m_prompts;
    std::vector<CommonPointRow> m_points;
    QStringList m_axes;
    std::optional<geodesy::ShiftSolution> m_solution;
    std::vector<geodesy::CommonPoint> m_solved;
    geodesy::Ellipsoid m_targetEllipsoid;
    /// The residual of each row in the solution, −1 for a point left out.
    std::vector<int> m_residualOf;
    /// The rows whose name another row has too.
    std::vector<bool> m_repeated;
    QString m_report;
    QString m_from;
    QString m_to;
};

} // namespace ui
