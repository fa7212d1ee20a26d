#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Geoid models: the height N(B, L) of the geoid above the ellipsoid, so that
// a height above the geoid is H = h − N.
namespace geodesy {

/// A geoid model on a regular grid of latitude and longitude, interpolated
/// bilinearly between the four nodes around a point, as PROJ's vgridshift
/// does (its `+multiplier=1` gives N).
class GeoidGrid {
public:
    /// The grid's nodes, rows from the south, each from the west.
    struct Nodes {
        double south = 0, west = 0;         ///< the first node (degrees)
        double latStep = 0, lonStep = 0;    ///< degrees between nodes
        std::int32_t rows = 0, columns = 0; ///< nodes along a meridian, a parallel
        std::vector<float> heights;         ///< N (m), rows × columns
        float noData = -88.8888F;           ///< a node without a value
    };

    /// @p name names the model in messages ("EGM96", a path).
    /// @throws core::Error for a grid without nodes or with a non-positive step
    GeoidGrid(std::string name, Nodes nodes);

    /// N at latitude @p lat and longitude @p lon (degrees). A grid that
    /// goes round the globe wraps in longitude.
    /// @throws core::Error (GeoidOutsideGrid) naming the model when the point
    ///         lies outside the grid or next to a node without a value
    double Height(double lat, double lon) const;

    /// How messages name the model.
    const std::string &Name() const { return m_name; }

private:
    std::string m_name;
    Nodes m_nodes;
    bool m_global = false; ///< the columns go round the globe
};

/// The word that stands for the EGM96 model in a reference's `geoid=`
/// option, and the file of it: egm96_15.gtx, EGM96 on a 15′ grid, as PROJ's
/// data (Debian's proj-data) ships it.
inline constexpr std::string_view kEgm96 = "egm96";

/// Where the EGM96 grid is looked for: the folder in the environment
/// variable TESSARO_GEOID_DIR, then PROJ_DATA and PROJ_LIB, then the
/// program's own data folder, then /usr/share/proj.
std::string Egm96Path();

/// Reads a grid in GTX form (NOAA's vertical datum grid: a 40-byte
/// big-endian header of south, west, latitude step, longitude step as
/// doubles and rows, columns as 32-bit integers, then rows × columns
/// big-endian 32-bit floats, rows from the south).
/// @throws core::Error naming @p path when it cannot be read or is no GTX
///         grid
GeoidGrid::Nodes ReadGtx(const std::string &path);

/// How a grid in another form (GeoTIFF) is read: set by a program that can
/// (the exchange module, through GDAL); none by default.
using GeoidReader = std::function<GeoidGrid::Nodes(const std::string &path)>;
void SetGeoidReader(GeoidReader reader);

/// The model a reference's `geoid=` option names: "egm96" (any letter
/// case), or the path of a grid (.gtx read here; any other through the
/// reader SetGeoidReader gave). Loaded once per name and kept.
/// @throws core::Error naming the model when it cannot be found or read
std::shared_ptr<const GeoidGrid> LoadGeoid(const std::string &geoid);

} // namespace geodesy
