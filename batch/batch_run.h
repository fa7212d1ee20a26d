#pragma once

#include "batch_log.h"
#include "batch_reader.h"
#include "batch_state.h"

#include "core/four_parameter_transform.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace batch {

/// One conversion run over a coordinate file, taken in steps so that a window
/// can repaint and answer between them.
///
/// The file's extension alone decides how it is read (letter case ignored):
/// ".prn" and ".txt" blank-separated, ".csv" comma-separated, anything else
/// split at the separator typed for the run (see RecordParser). Each record
/// is one pass: LineCount grows by one, and unless x and y are both exactly
/// zero (such a record is skipped but counted) the point goes into the source
/// log under the pass number, is converted, and goes into the result log
/// under the same number. Blank lines are no records and count no pass.
///
/// To cancel, stop calling Step(): what was converted stays in the log, as
/// after an error, and can be saved.
class BatchRun {
public:
    /// Starts a run: empties @p log, sets @p state (SourceExtension from the
    /// name, LineCount 0, SourceSeparator) and opens the file. The first step
    /// tells the file's encoding from its start (SourceReader) and gives it
    /// to the log.
    ///
    /// @param[in] path the source file
    /// @param[in] separator the separator typed for the run (UTF-8); used
    ///            only for extensions other than .prn, .txt and .csv
    /// @param[in] transform the conversion of the chosen pair of systems
    /// @param[in,out] state the batch state the save reads later
    /// @param[in,out] log receives the entries; must outlive the run
    /// @throws core::Error naming the file when it cannot be opened
    BatchRun(const std::string &path, std::string_view separator,
             const core::PreparedTransform &transform, BatchState &state, BatchLog &log);

    /// Reads and converts up to @p maxRecords more records.
    ///
    /// @return true when the run is over: the end of the file was reached (or
    ///         an error ended it before)
    /// @throws core::Error `Line N of "PATH": <reason>` for a record that
    ///         cannot be read or converted, with N the line in the file. The
    ///         entries before it stay in the log (a record whose conversion
    ///         failed stays in the source log only), LineCount counts the
    ///         failed pass, and the run is over. Also, naming the file, when
    ///         it cannot be read or the typed separator has no form in a GBK
    ///         file; the run is then over too.
    bool Step(std::size_t maxRecords);

    /// Whether the run is over.
    bool Finished() const { return m_finished; }

    /// Lines of the file read so far, blank ones included.
    std::int64_t LinesRead() const { return m_count.lines; }

private:
    bool ReadSome(std::size_t maxRecords);
    [[noreturn]] void Fail(const std::string &reason);

    BatchState &m_state;
    BatchLog &m_log;
    core::PreparedTransform m_transform;
    std::string m_separator; ///< as typed (UTF-8)
    SourceReader m_reader;
    std::optional<RecordParser> m_parser; ///< made once the encoding is known
    LineCursor m_cursor;
    RecordCount m_count;
    bool m_finished = false;
};

} // namespace batch
