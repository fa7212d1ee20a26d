/*
 * Converts a coordinate file in slices sized by the caller, so control returns between slices. The
 * first step learns the encoding and builds the parser; every step then feeds blocks from the
 * reader through the line cursor to the parser, whose callback logs each point and its converted
 * value. Cursor and counts persist between steps, so a slice may end inside a block.
 */
#include "batch_run.h"

#include "core/error.h"

#include <algorithm>

namespace batch {

namespace {

// Sets up @p state and @p log for a run over @p path; returns @p path.
const std::string &StartRun(BatchState &state, BatchLog &log, const std::string &path,
                            std::string_view separator) {
    log.Clear();
    state.SourceExtension = ExtensionOf(path);
    state.LineCount = 0;
    state.SourceSeparator = SourceFormatSeparator(state.SourceExtension, separator);
    return path;
}

// Empty for formats other than separator-separated, so an unencodable typed separator cannot stop
// a .csv run.
std::string SeparatorBytes(const std::string &sourceName, std::string_view extension,
                           std::string_view separator, core::TextEncoding encoding) {
    if (FormatForExtension(extension) != SourceFormat::SeparatorSeparated) {
        return std::string();
    }
    try {
        return core::EncodeText(separator, encoding);
    } catch (const core::Error &) {
        throw core::Error("The separator " + core::Quoted(separator) + " cannot occur in " +
                          sourceName + ", which is written in GBK");
    }
}

} // namespace

// StartRun runs as the argument of m_reader, so the old log is already emptied if opening the file
// fails.
BatchRun::BatchRun(const std::string &path, std::string_view separator,
                   const core::PreparedTransform &transform, BatchState &state, BatchLog &log)
    : m_state(state), m_log(log), m_transform(transform), m_separator(separator),
      m_reader(StartRun(state, log, path, separator)) {}

bool BatchRun::Step(std::size_t maxRecords) {
    if (m_finished) {
        return true;
    }
    try {
        if (!m_parser) {
            const core::TextEncoding encoding = m_reader.Encoding();
            m_log.SetEncoding(encoding);
            m_parser.emplace(
                FormatForExtension(m_state.SourceExtension),
                SeparatorBytes(m_reader.Name(), m_state.SourceExtension, m_separator, encoding),
                encoding);
        }
        return ReadSome(maxRecords);
    } catch (const core::Error &) {
        // Set here too for errors that bypass Fail, so a later Step returns true instead of
        // reading on.
        m_finished = true;
        throw;
    }
}

bool BatchRun::ReadSome(std::size_t maxRecords) {
    std::size_t done = 0;
    std::string reason;
    while (done < maxRecords) {
        if (m_cursor.Empty()) {
            std::string_view block;
            if (!m_reader.NextBlock(block)) {
                m_finished = true;
                return true;
            }
            m_cursor = LineCursor(block);
        }
        // m_count.passes runs over the whole file, so the slice needs the difference: with
        // maxRecords 50 and a block ending after 30 passes, the next call may take 20.
        const std::int64_t passesBefore = m_count.passes;
        const RecordStop stop =
            ReadRecords(m_cursor, *m_parser, maxRecords - done, m_count, reason,
                        [this](std::int64_t pass, const SourcePoint &point) {
                            m_log.AddSource(pass, point.x, point.y);
                            const core::Point converted = m_transform.Apply(point.x, point.y);
                            m_log.SetLastResult(converted.first, converted.second);
                        });
        done += static_cast<std::size_t>(m_count.passes - passesBefore);
        // Updated before Fail throws, so the count stays current when a record stops the run.
        m_state.LineCount = m_count.passes;
        if (stop == RecordStop::Failed) {
            Fail(reason);
        }
    }
    // A full slice never checks for the end: 100 records in slices of 50 give false twice, then
    // true.
    return false;
}

void BatchRun::Fail(const std::string &reason) {
    m_finished = true;
    throw core::Error(LinePrefix(m_reader.Name(), m_count.lines) + reason);
}

} // namespace batch
