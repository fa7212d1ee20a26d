#pragma once

#include "ui/geodesy_choices.h"
#include "ui/geodesy_controller.h"
#include "ui/geodesy_site.h"
#include "ui/geodesy_solve.h"
#include "ui/residual_picture.h"

#include <QGroupBox>
#include <QTableView>
#include <QTextEdit>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace ui {

/// The pickers of one coordinate reference: ellipsoid (a and 1/f for a
/// custom one), form, zone or central meridian, prefix, k0 and false
/// easting, or an EPSG code. Emits changed() when the choice changes.
class ReferencePicker : public QGroupBox {
    Q_OBJECT

public:
    ReferencePicker(const QString &title, QWidget *parent = nullptr);

    ReferenceChoice Choice() const;
    /// Shows @p choice (every greyed field as ShownChoice fills it) and
    /// emits changed().
    void SetChoice(const ReferenceChoice &choice);
    /// Where a change of the zone width takes the new zone from: the
    /// longitude of the first point, when there is one (WithZoneWidth).
    void SetFirstLongitude(std::function<std::optional<double>()> firstLongitude);
    /// The sites offered as local grids ("local:NAME"); a site chosen that
    /// is no longer among them is dropped from the choice.
    void SetSites(const QStringList &names);

    /// "点校正": none, or a site whose local grid is the reference.
    QComboBox *SiteList = nullptr;
    QCheckBox *UseEpsg = nullptr;
    QLineEdit *EpsgCode = nullptr;
    QComboBox *Ellipsoid = nullptr;
    QLineEdit *CustomA = nullptr;
    QLineEdit *CustomRf = nullptr;
    QComboBox *Form = nullptr;
    QComboBox *ZoneKind = nullptr;
    QSpinBox *Zone = nullptr;
    QLineEdit *CentralMeridian = nullptr;
    QCheckBox *Prefix = nullptr;
    QLineEdit *K0 = nullptr;
    QLineEdit *FalseEasting = nullptr;

signals:
    void changed();

private:
    void UpdateEnabled();
    /// Puts @p choice into the fields without signals.
    void ShowFields(const ReferenceChoice &choice);
    /// After a change: the greyed fields follow, then changed().
    void Refresh();

    std::function<std::optional<double>()> m_firstLongitude;
    /// The zone width shown before the list changed.
    ZoneChoice m_zoneKind = ZoneChoice::Three;
};

/// A table filled in as a form: Tab and Shift+Tab go through the cells that
/// can be typed in (a point's name and coordinates), row after row, the
/// results skipped, and leave the table past its last or first such cell;
/// Ctrl+Tab leaves it at once; Enter ends the cell and goes to the name of
/// the next row.
class EntryTableView : public QTableView {
public:
    explicit EntryTableView(QWidget *parent = nullptr);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    /// The cell that can be typed in after (@p forward) or before @p from,
    /// row by row; invalid past the last or first.
    QModelIndex NextEditable(const QModelIndex &from, bool forward) const;
    void GoToNextRow();
    void Leave(bool forward);
};

/// The geodetic conversion window: two references, the datum shift, a
/// table of points that converts as it is filled, and a tab that solves a
/// datum shift from common points. Thin: the table, the conversion and the
/// solve live in GeodesyController and GeodesySolveModel.
class GeodesyWindow : public QWidget {
    Q_OBJECT

public:
    explicit GeodesyWindow(Prompts &prompts, QWidget *parent = nullptr);
    ~GeodesyWindow() override;

    GeodesyController &Controller() { return m_controller; }
    GeodesySolveModel &SolveModel() { return m_solve; }
    GeodesySiteModel &SiteModel() { return m_site; }

    ReferencePicker *Source = nullptr;
    ReferencePicker *Target = nullptr;
    /// "⇄": swaps the source and target references, for the way back.
    QPushButton *SwapButton = nullptr;
    QLabel *ZoneOffer = nullptr;
    QPushButton *UseOfferedZone = nullptr;

    QComboBox *ShiftKindList = nullptr;
    std::array<QLineEdit *, 7> ShiftValues{};
    QComboBox *ConventionList = nullptr;
    QCheckBox *ExactRotation = nullptr;
    QPushButton *LoadParametersButton = nullptr;
    QComboBox *StoredShiftList = nullptr;
    QCheckBox *ZeroShiftConfirmed = nullptr;
    /// The parameters in use as a table of values with units.
    QLabel *ParameterTable = nullptr;
    /// The convention in words and which way a stored set goes, or why the
    /// shift keeps the table from converting.
    QLabel *ConventionCaption = nullptr;
    /// The parameters in use as a shift text, for copying.
    QLineEdit *ShiftTextField = nullptr;

    QComboBox *InputAngles = nullptr;
    QComboBox *OutputAngles = nullptr;

    QTabWidget *Tabs = nullptr;
    EntryTableView *PointsView = nullptr;
    QPushButton *PasteButton = nullptr;
    QPushButton *CopyButton = nullptr;
    QPushButton *OpenButton = nullptr;
    QPushButton *SaveButton = nullptr;
    QPushButton *DeleteButton = nullptr;
    QPushButton *ClearButton = nullptr;
    QLabel *Status = nullptr;
    QProgressBar *Progress = nullptr;

    QTableView *CommonPointsView = nullptr;
    QPushButton *PasteCommonButton = nullptr;
    QPushButton *DeleteCommonButton = nullptr;
    QPushButton *ClearCommonButton = nullptr;
    QComboBox *SolveModelList = nullptr;
    QComboBox *SolveConventionList = nullptr;
    QPushButton *SolveButton = nullptr;
    QPushButton *UseSolutionButton = nullptr;
    QPushButton *SaveSolutionButton = nullptr;
    QPushButton *SaveReportButton = nullptr;
    QPlainTextEdit *ReportView = nullptr;
    /// The residual picture of the seven- or three-parameter solve.
    ResidualPicture *SolvePicture = nullptr;

    /// "点校正": the common points of a site, its plane and height model.
    EntryTableView *SitePointsView = nullptr;
    QPushButton *PasteSiteButton = nullptr;
    QPushButton *OpenSiteButton = nullptr;
    QPushButton *DeleteSiteButton = nullptr;
    QPushButton *ClearSiteButton = nullptr;
    QComboBox *SiteEllipsoid = nullptr;
    /// Empty: the centroid's meridian, shown as the placeholder.
    QLineEdit *SiteMeridian = nullptr;
    QLineEdit *SiteK0 = nullptr;
    QLineEdit *SiteFalseEasting = nullptr;
    /// Whether the shift above takes the source onto the plane's ellipsoid.
    QCheckBox *SiteShifted = nullptr;
    QComboBox *SiteHeightList = nullptr;
    QPushButton *SiteSolveButton = nullptr;
    /// "用于坐标转换": source → local grid; its menu also local → source.
    QToolButton *UseSiteButton = nullptr;
    QPushButton *SaveSiteButton = nullptr;
    QPlainTextEdit *SiteReportView = nullptr;
    ResidualPicture *SitePicture = nullptr;
    /// The settings the site tab solves with now.
    SiteSolveSettings SiteSettings() const;
    /// "用于坐标转换": makes the solved site's local grid the conversion's
    /// target (@p stakeout: its source, local → the site's source), under
    /// a name asked for unless the site has one already.
    void UseSite(bool stakeout);

    /// Pastes the clipboard's text into the points table.
    void PasteClipboard();
    /// Puts the whole result table on the clipboard.
    void CopyResults();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *MakeConversionTab();
    QWidget *MakeSolveTab();
    QWidget *MakeSiteTab();
    void SolveSite();
    void SaveSite();
    void ShowSiteReport();
    /// The site report's rows over their limit, marked.
    QList<QTextEdit::ExtraSelection> SiteMarks() const;
    void ShowSolveReport();
    void ShowSites();
    QGroupBox *MakeShiftBox();
    void SettingsChanged();
    void SwapReferences();
    /// Shows the shift in use: its values in the greyed fields, its table,
    /// convention and text, or why there is none.
    void ShowShift(ShiftKind kind);
    void ShowStatus();
    void LoadParameterFile();
    void ShowStoredShifts();
    void DeleteSelectedPoints();
    /// Delete in the points table: rows selected whole are removed, other
    /// selected cells emptied.
    void DeleteSelection();
    void DeleteSelectedCommonPoints();
    void PasteCommonPoints();
    void Solve();
    void UseSolution();
    void SaveSolution();
    void SaveReport();

    Prompts &m_prompts;
    /// The watch on the application's focus, ended before the members go:
    /// the child widgets that QWidget's destructor deletes after them move
    /// the focus.
    QMetaObject::Connection m_focusWatch;
    GeodesyController m_controller;
    GeodesySolveModel m_solve;
    GeodesySiteModel m_site;
    /// The source the site tab solves from: the source above, as it last
    /// was when no local grid.
    QString m_siteSource;
    /// The name the solved site was last saved or used under.
    QString m_siteName;
    bool m_applying = false;
};

} // namespace ui
