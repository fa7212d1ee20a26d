#pragma once

#include "batch_reader.h"
#include "core/text_encoding.h"

#include "core/byte_stream.h"
#include "core/four_parameter_transform.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace batch {

/// Room WriteResultRecord needs where it writes.
inline constexpr std::size_t kResultRecordBufferChars = 160;

/// Writes the record AppendResultRecord appends, at @p out, which has room
/// for kResultRecordBufferChars characters, and returns its end; or writes
/// nothing useful and returns nullptr when the record does not fit that room
/// (a separator longer than 32 bytes, a coordinate from 10^18 on) or cannot
/// be written (NaN, an infinity): AppendResultRecord then writes or refuses it.
char *WriteResultRecord(char *out, std::int64_t number, core::Real X, core::Real Y,
                        std::string_view separator) noexcept;

/// How ConvertBatchStream reads and writes.
struct StreamOptions {
    /// The separator of a file whose extension is none of .prn, .txt, .csv
    /// (UTF-8, as typed).
    std::string separator;
    /// The separator of the records written (UTF-8); when not given, the one
    /// the source was read with (SourceFormatSeparator).
    std::optional<std::string> outSeparator;
    /// Threads that parse, convert and format; 0 for one per core. The
    /// output does not depend on it.
    unsigned threads = 0;
    /// Bytes read at a time; memory use is a small multiple of it.
    std::size_t blockBytes = std::size_t{256} << 10;
};

/// What a finished conversion did.
struct StreamSummary {
    std::int64_t passes = 0;  ///< records read (LineCount)
    std::int64_t written = 0; ///< records written (all but the all-zero ones)
    core::TextEncoding encoding = core::TextEncoding::Utf8;
};

/// Converts a coordinate file and writes the records a window's run followed
/// by a save would write: for every record with x or y not zero, its pass
/// number, the separator, X, the separator, Y and CR LF, in the order of the
/// file, with the separator in the file's encoding. The file is read exactly
/// as BatchRun reads it (SourceReader, ReadRecords), each byte once.
///
/// The file is read in blocks, which are converted on several threads and
/// written in order (core::StreamBlocks), so memory stays flat whatever the
/// size of the file.
///
/// @param[in] source where the file's bytes come from
/// @param[in] extension decides the format and the default output separator,
///            as a file name's extension does (".prn", ".txt", ".csv", any
///            other for the separator of @p options)
/// @param[in] transform the conversion of the chosen pair of systems
/// @param[in] options the separators, threads and block size
/// @param[in,out] sink receives the records
/// @param[in] progress when given, called on the calling thread after each
///            block is written
/// @throws core::Error naming the source (and the line, for a record that
///         cannot be read or converted); every record before that line has
///         been written to @p sink
StreamSummary
ConvertBatchStream(std::unique_ptr<core::ByteSource> source, std::string_view extension,
                   const core::PreparedTransform &transform, const StreamOptions &options,
                   core::ByteSink &sink,
                   const std::function<void(const core::StreamProgress &)> &progress = {});

/// ConvertBatchStream of the file at @p path, read by its name's extension.
/// @throws core::Error as above, and `Cannot open file "PATH". <reason>`
StreamSummary
ConvertBatchStream(const std::string &path, const core::PreparedTransform &transform,
                   const StreamOptions &options, core::ByteSink &sink,
                   const std::function<void(const core::StreamProgress &)> &progress = {});

} // namespace batch
