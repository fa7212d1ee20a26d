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
    state.SourceEncoding = TextEncoding::Utf8;
    return path;
}

std::string SeparatorBytes(const std::string &path, std::string_view extension,
                           std::string_view separator, TextEncoding encoding) {
    if (FormatForExtension(extension) != SourceFormat::SeparatorSeparated) {
        return std::string();
    }
    try {
        return EncodeText(separator, encoding);
    } catch (const core::Error &) {
        throw core::Error("The separator " + core::Quoted(separator) + " cannot occur in " +
                          core::Quoted(path) + ", which is written in GBK");
    }
}

} // namespace

BatchRun::BatchRun(const std::string &path, std::string_view separator,
                   const core::PreparedTransform &transform, BatchState &state, BatchLog &log)
    : m_state(state), m_log(log), m_transform(transform), m_separator(separator),
      m_reader(StartRun(state, log, path, separator)), m_scan(std::in_place, path) {}

bool BatchRun::Step(std::size_t maxRecords) {
    if (m_finished) {
        return true;
    }
    try {
        if (!m_parser) {
            // About as many bytes as the records of a step take.
            constexpr std::size_t kBytesPerRecord = 64;
            constexpr std::size_t kMinimumSlice = std::size_t{1} << 20;
            if (!ScanEncoding(std::max(kMinimumSlice, maxRecords * kBytesPerRecord))) {
                return false;
            }
        }
        return ReadRecords(maxRecords);
    } catch (const core::Error &) {
        m_finished = true;
        throw;
    }
}

bool BatchRun::ScanEncoding(std::size_t budgetBytes) {
    std::size_t scanned = 0;
    bool done = false;
    while (!done && scanned < budgetBytes) {
        std::string_view block;
        if (!m_scan->NextBlock(block)) {
            done = true;
            break;
        }
        if (m_scan->HadBom()) {
            done = true; // the mark says it all
            break;
        }
        m_detector.Feed(block);
        scanned += block.size();
        done = m_detector.Decided();
    }
    if (!done) {
        return false;
    }
    m_state.SourceEncoding = m_scan->HadBom() ? TextEncoding::Utf8WithBom : m_detector.Result();
    m_scan.reset();
    m_parser.emplace(FormatForExtension(m_state.SourceExtension),
                     SeparatorBytes(m_reader.Path(), m_state.SourceExtension, m_separator,
                                    m_state.SourceEncoding),
                     m_state.SourceEncoding);
    return true;
}

bool BatchRun::ReadRecords(std::size_t maxRecords) {
    std::size_t done = 0;
    SourcePoint point; // reused: zeroing 80-bit values a line costs time
    while (done < maxRecords) {
        std::string_view line;
        if (!m_cursor.Next(line)) {
            std::string_view block;
            if (!m_reader.NextBlock(block)) {
                m_finished = true;
                return true;
            }
            m_cursor = LineCursor(block);
            continue;
        }
        ++m_lineNumber;
        const RecordParser::Result result = m_parser->Parse(line, point);
        if (result == RecordParser::Result::Blank) {
            continue;
        }
        ++m_state.LineCount;
        ++done;
        if (result == RecordParser::Result::Refused) {
            Fail(m_parser->Describe(line));
        }
        if (point.x == 0 && point.y == 0) {
            continue; // skipped, but counted
        }
        m_log.AddSource(m_state.LineCount, point.x, point.y);
        try {
            const core::Point converted = m_transform.Apply(point.x, point.y);
            m_log.SetLastResult(converted.first, converted.second);
        } catch (const core::Error &error) {
            Fail(error.what());
        }
    }
    return false;
}

void BatchRun::Fail(const std::string &reason) {
    m_finished = true;
    throw core::Error(LinePrefix(m_reader.Path(), m_lineNumber) + reason);
}

} // namespace batch
