#pragma once

#include "core/error.h"
#include "core/text_encoding.h"
#include "geodesy/angle_text.h"
#include "geodesy/chain.h"
#include "geodesy/shift_file.h"
#include "site/site_chain.h"
#include "site/site_file.h"
#include "ui/geodesy_points_model.h"
#include "ui/prompts.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace exchange {
enum class FileFormat;
}

namespace ui {

/// What the geodetic conversion converts: the two references and the shift
/// as the library's texts, and how angles are read and written.
struct GeodesySettings {
    /// reference text, such as "cgcs2000:blh" or "EPSG:4490", or
    /// "local:NAME", the local grid of a site (StoredSites)
    QString from;
    QString to;    ///< as from
    QString shift; ///< "7p:…", "3p:…", "@NAME" (a loaded set) or empty for none
    geodesy::AngleFormat inputAngles = geodesy::AngleFormat::Degrees;
    geodesy::AngleFormat outputAngles = geodesy::AngleFormat::Degrees;
    /// A seven- or three-parameter set of zeros converts only when the user
    /// confirmed it: until then it is a set not yet entered.
    bool zeroShiftConfirmed = false;
};

/// Points read from a pasted or loaded text.
struct GeodesyParsedRows {
    std::vector<GeodesyInputRow> rows;
    bool header = false; ///< the first line was a header and was skipped
    /// B L H points whose B column holds values beyond ±90° while their L
    /// column holds none: latitude and longitude seem to be swapped.
    bool latitudeLongitudeSwapped = false;
};

/// The message of a library error in the window's words, written from its
/// kind and values (the text of an error without a kind as it stands).
QString GeodesyErrorText(const core::Error &error);

/// Reads points from @p text as geodesy::ReadPointTable reads them: lines
/// ending as in any geodetic file, the text's first line a header by the
/// file converter's rule, cells as geodesy::RowCells splits them, the name
/// first. Besides:
/// - a first line whose every cell names a column (点名/点号/name, B/纬度/
///   lat, L/经度/lon, H/高程/h, x/X/北, y/Y/东, Z; a bracketed remark after
///   the name allowed) and that names the first two coordinates is a header
///   that tells where each column stands, in any order;
/// - rows of at most three cells whose first cell reads as a coordinate
///   (every row of the text so) have no name;
/// - a point without a name is named by its number, @p firstNumber for the
///   first point read, then on.
GeodesyParsedRows ParseGeodesyRows(const QString &text, const geodesy::Reference *reference,
                                   geodesy::AngleFormat angles, int firstNumber = 1);

/// Converts one point through @p chain (geodesy::ConvertPointTexts). A cell
/// that cannot be read gives a problem naming that cell (and the result is
/// otherwise empty); a point the chain refuses gives a problem for the
/// point. An empty third cell is a point without height: H = 0 is used,
/// @p heightAssumed is set when the result depends on it, and the third
/// result is left empty unless the target is geocentric. The values equal
/// what a file conversion gives. With @p targetToGeographic (the target
/// plane of a 3° or 6° zone to its own B L H), a point that converts but
/// lies outside the zone (geodesy::OutsideItsZone) gets the note
/// "超出本带（±1.5°）" or "超出本带（±3°）".
/// With @p areaWatch, the watch of the chain's site ends (one conversion at
/// a time), a point beyond a site's calibrated area gets the note
/// "超出校正范围" ("高程超出校正范围" for its height alone).
GeodesyResultRow ConvertGeodesyPoint(const geodesy::Chain &chain, const GeodesyInputRow &point,
                                     geodesy::AngleFormat inputAngles,
                                     geodesy::AngleFormat outputAngles, bool &heightAssumed,
                                     const geodesy::Chain *targetToGeographic = nullptr,
                                     const site::AreaWatch *areaWatch = nullptr);

/// What the converted H of a chain from @p from to @p to is: "大地高" (the
/// height above the target ellipsoid) when the target is geodetic or a
/// plane projected from it, "同转换前" for a plane source's H passed through
/// without a shift; empty for a geocentric target, which has no H.
QString TargetHeightKind(const geodesy::Reference &from, const geodesy::Reference &to,
                         bool shifted);

/// Whether @p shift, a seven- or three-parameter set, is all zeros.
bool IsZeroShift(const geodesy::Shift &shift);

/// The logic of the geodetic conversion window, without widgets: the table
/// of points, the chain built from the settings, the conversion of the
/// table, the clipboard text and the files.
///
/// Conversion of the table runs on a worker thread, slice by slice; each
/// slice's results are applied to the model on the thread of the controller
/// (the window's), so the window answers during a conversion of any size.
/// A change of the settings or of the points starts a new conversion and
/// drops what is left of the old one.
class GeodesyController : public QObject {
    Q_OBJECT

public:
    /// Points converted by the worker between two updates of the table.
    static constexpr std::size_t kSliceRows = 2000;
    /// Slices converted but not yet applied, at most.
    static constexpr int kSlicesInFlight = 2;

    explicit GeodesyController(Prompts &prompts, QObject *parent = nullptr);
    ~GeodesyController() override;

    GeodesyPointsModel &Model() { return m_model; }

    /// Takes new settings and converts the table again.
    /// @return the problem with the settings (empty when the conversion
    ///         can run), also kept as SettingsProblem()
    QString ApplySettings(const GeodesySettings &settings);
    const GeodesySettings &Settings() const { return m_settings; }
    const QString &SettingsProblem() const { return m_settingsProblem; }
    /// The chain of the current settings, or null when they have a problem.
    const geodesy::Chain *CurrentChain() const { return m_chain.get(); }

    /// Appends the points of a pasted text.
    /// @return how many points were added
    int PasteText(const QString &text);
    /// Removes every point.
    void ClearPoints();
    /// "清空": asks first when the table holds points, then removes them.
    void ClearTable();
    /// Removes the points of rows @p first to @p first + @p count − 1.
    void RemovePoints(int first, int count);
    /// Removes the points of rows @p rows (any order, repeats allowed), as
    /// one step to undo.
    void RemoveRows(std::vector<int> rows);
    /// Empties the cells (row, column) of @p cells that hold a point's
    /// name or coordinates; a point left without name and coordinates is
    /// removed. One step to undo.
    void ClearCells(const std::vector<std::pair<int, int>> &cells);
    /// Takes back the last paste, typed cell, removal, emptying or clearing
    /// of the table (and opening of a file).
    /// @return false when there is nothing to take back
    bool Undo();
    bool CanUndo() const { return !m_undo.empty(); }
    /// The row being typed in the table (−1: none): its problem is shown
    /// when the row is left (GeodesyPointsModel::SetRowInEdit).
    void SetRowInEdit(int row);

    /// Whether a conversion is under way.
    bool Busy() const { return m_busy; }
    /// A line on the state of the table: counts, problems, heights assumed.
    QString StatusText() const;
    /// How many points could not be converted (so far).
    std::size_t ProblemCount() const { return m_problems; }

    /// The result table as tab-separated text for a spreadsheet: a header
    /// line (点名 and the target coordinates), then one line a point with
    /// its name and the converted coordinates (as many as a file conversion
    /// writes). A point that could not be converted has empty coordinates
    /// and the reason in a fifth column. Lines end with LF.
    QString ResultTableText() const;

    /// The longitude of the first point that converts, in degrees on the
    /// source ellipsoid (for the zone a plane target could use).
    std::optional<double> FirstPointLongitude() const;

    /// "打开": asks for a coordinate file and replaces the points with its
    /// points (UTF-8 or GBK; any separator the file conversion reads; or a
    /// workbook, KML, GIS layer or CASS .dat, read by the exchange library
    /// as the command line reads it).
    void OpenFile();
    /// Replaces the points with those of the file at @p path, read by its
    /// extension; a file that cannot be read is reported and changes
    /// nothing.
    bool LoadFile(const QString &path);
    /// "保存": asks for a file and a format and writes the converted
    /// points. Refused while converting or when a point has a problem.
    void SaveFile();
    /// The formats SaveFile offers, in the order of its filter list: text
    /// with a separator, then the files of other programs.
    enum class FileFormat {
        Blank,
        Comma,
        Tab,
        Xlsx,
        Kml,
        Kmz,
        Dxf,
        GeoPackage,
        Shapefile,
        GeoJson,
        CassDat,
    };
    /// A file to save to and its format.
    struct SaveTarget {
        QString path;
        FileFormat format = FileFormat::Blank;
    };
    /// Writes the converted points to @p path (wholly or not at all). As
    /// text: a header line (点名 and the target coordinates, as
    /// ResultTableText), then one line a point, name and coordinates
    /// separated as @p format, CR LF. Any other format through the exchange
    /// library, as the command line writes it; a format that cannot hold the
    /// target (DXF for geodetic coordinates, KML for other than longitude
    /// and latitude) is refused, saying what to choose.
    /// @return false when refused or failed (reported through the prompts)
    bool SaveTo(const QString &path, FileFormat format);

    /// "载入参数文件": reads the datum shifts and the sites of a parameter
    /// file; they are then offered as "@NAME" and "local:NAME".
    bool LoadParameterFile(const QString &path);
    const std::vector<geodesy::StoredShift> &StoredShifts() const { return m_storedShifts; }
    /// The sites "local:NAME" names: those of the parameter file, and those
    /// put to use from the site tab.
    const std::vector<site::StoredSite> &StoredSites() const { return m_storedSites; }
    /// Offers @p stored as "local:NAME", in place of a site of its name
    /// (site::SameSiteName); the settings are applied again.
    void UseSite(const site::StoredSite &stored);
    const QString &ParameterFile() const { return m_parameterFile; }
    /// The datum shift of the current settings (after "@NAME" is looked up).
    const std::optional<geodesy::Shift> &CurrentShift() const { return m_shift; }
    /// Whether the chain applies the current shift inverted (a stored set
    /// used from its target back to its source).
    bool ShiftInverted() const { return m_shiftInverted; }
    /// Why the datum shift keeps the table from converting (a set that does
    /// not read, of zeros not confirmed, stored for other ellipsoids, or
    /// missing between two ellipsoids), or empty. Also in SettingsProblem().
    const QString &ShiftProblem() const { return m_shiftProblem; }
    /// How many converted points lie outside the target's zone.
    std::size_t OutsideZoneCount() const { return m_outsideZone; }

signals:
    /// Results of rows up to @p done of @p total have arrived.
    void conversionProgress(qsizetype done, qsizetype total);
    /// The table is converted (or there was nothing to convert).
    void conversionFinished();
    /// StatusText() or Busy() changed.
    void statusChanged();

private:
    bool LoadOtherFile(const QString &path, exchange::FileFormat format);
    bool SaveOtherFile(const QString &path, exchange::FileFormat format);
    /// What the last save of another program's file noted (for SaveFile's
    /// message), or empty.
    QString m_saveNote;
    void Recompute();
    void ConvertRow(int row);
    void ApplySlice(quint64 generation, std::size_t first, std::vector<GeodesyResultRow> results,
                    bool heightAssumed, bool last);
    void CountProblems();
    /// Keeps the points as they are, to be restored by Undo.
    void Remember();
    /// Asks whether to swap B and L of points whose B and L seem swapped,
    /// and swaps them when told to.
    void OfferSwap(GeodesyParsedRows &parsed);

    Prompts &m_prompts;
    GeodesyPointsModel m_model;
    GeodesySettings m_settings;
    QString m_settingsProblem;
    std::optional<geodesy::Reference> m_from; ///< the source reference, when it reads
    std::optional<site::ChainEnd> m_fromEnd;  ///< and the source end: a site's grid or not
    std::optional<geodesy::Shift> m_shift;
    bool m_shiftInverted = false;
    QString m_shiftProblem;
    std::shared_ptr<const geodesy::Chain> m_chain;
    /// The target plane of a 3° or 6° zone to its own B L H, for the points
    /// outside the zone; null for any other target.
    std::shared_ptr<const geodesy::Chain> m_targetToGeographic;
    /// Counts the points the chain takes beyond a site's calibrated area.
    std::shared_ptr<site::AreaWatch> m_areaWatch;
    std::vector<geodesy::StoredShift> m_storedShifts;
    std::vector<site::StoredSite> m_storedSites;
    /// The tables before each change, the latest last.
    std::vector<std::vector<GeodesyInputRow>> m_undo;
    QString m_parameterFile;
    /// The encoding of the file the points were opened from, which their
    /// results are saved in; UTF-8 for points typed or pasted.
    core::TextEncoding m_fileEncoding = core::TextEncoding::Utf8;

    bool m_busy = false;
    std::size_t m_done = 0;
    std::size_t m_total = 0;
    std::size_t m_problems = 0;
    std::size_t m_outsideZone = 0;
    std::size_t m_outsideArea = 0; ///< points noted beyond a site's calibrated area
    bool m_heightAssumed = false;
    /// The conversion under way; a worker whose number is no longer this
    /// one stops.
    std::shared_ptr<std::atomic<quint64>> m_generation;
    QThreadPool m_pool;
};

/// Where SaveFile writes a name picked under entry @p filterIndex of its
/// filter (blank-separated .txt, comma-separated .csv, tab-separated .txt,
/// all files): the entry decides the separator and gives a name without
/// extension its own; under "所有文件" a name ending ".csv" is comma-
/// separated, any other blank-separated, and the name stays as typed.
GeodesyController::SaveTarget ResultFileTarget(const QString &path, int filterIndex);

} // namespace ui
