#pragma once

#include "point_rows.h"

#include "core/atomic_file.h"
#include "geodesy/geoid.h"

// The GDAL side of the library lives in a module of its own
// (libtessaro_gdal.so), loaded the first time a workbook, KML, DXF or GIS
// layer is read or written: GDAL and the hundred libraries it brings would
// otherwise be loaded, and their start-up paid, by every run of the program.
// Internal to the library.
namespace exchange::detail {

/// What the module offers.
struct LayerFunctions {
    /// Hands the module the program's cleanup of folders on signals
    /// (core::UseSignalCleanup), called once when it is loaded.
    void (*useSignalCleanup)(const core::SignalCleanup &cleanup);
    WriteSummary (*write)(const std::string &path, FileFormat format, const PointRows &rows,
                          const geodesy::Reference &reference);
    PointLines (*read)(const std::string &path, FileFormat format,
                       const geodesy::Reference &reference, const ReadOptions &options,
                       core::ByteSink &lines);
    /// Reads a geoid grid that is no GTX file (a GeoTIFF).
    geodesy::GeoidGrid::Nodes (*readGrid)(const std::string &path);
};

} // namespace exchange::detail

/// The module's one entry point.
extern "C" const exchange::detail::LayerFunctions *tessaro_gdal_layer_functions();
