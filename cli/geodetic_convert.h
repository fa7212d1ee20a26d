#pragma once

#include "batch/batch_convert.h"
#include "batch/batch_reader.h"
#include "geodesy/geodetic_lines.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace cli {

/// What ConvertGeodeticStream did.
struct GeodeticStreamSummary {
    std::size_t lines = 0;      ///< lines converted or copied
    bool heightAssumed = false; ///< some point had no height though it mattered
};

/// Converts the geodetic coordinate file @p source line by line through
/// @p chain (geodesy::GeodeticFileConverter: names, later columns,
/// separators, a header line, "#" comments and line ends kept; a lone CR
/// ends a line) and writes the result to @p sink, block by block, so that
/// memory stays flat whatever the size of the file. The file is read in
/// pieces of whole lines of about @p blockBytes, converted on @p threads
/// threads (0: one per core) a few pieces ahead of the one written; the
/// output does not depend on their number. Bytes are copied as they are, so
/// any encoding of names and later columns passes through.
/// @throws core::Error `Line N of "FILE": reason` for a line that cannot be
///         converted; the source's or the sink's error when a read or a
///         write fails. The sink may then hold part of the output.
GeodeticStreamSummary
ConvertGeodeticStream(std::unique_ptr<batch::ByteSource> source, const geodesy::Chain &chain,
                      const geodesy::GeodeticLineOptions &options, batch::ByteSink &sink,
                      const std::function<void(const batch::StreamProgress &)> &progress = {},
                      int threads = 0, std::size_t blockBytes = std::size_t{256} << 10);

} // namespace cli
