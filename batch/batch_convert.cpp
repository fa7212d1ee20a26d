#include "batch_convert.h"

#include "batch_reader.h"
#include "batch_result_writer.h"

#include "core/block_stream.h"
#include "core/error.h"
#include "core/number_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>

namespace batch {

namespace {

// Copies @p separator to @p out and returns the end; the usual one byte
// without a call.
char *CopySeparator(char *out, std::string_view separator) {
    if (separator.size() == 1) {
        *out = separator.front();
        return out + 1;
    }
    return std::copy(separator.begin(), separator.end(), out);
}

// WriteResultRecord, inlined where every record is written.
[[gnu::always_inline]] inline char *WriteRecord(char *out, std::int64_t number, const core::Real &X,
                                                const core::Real &Y,
                                                std::string_view separator) noexcept {
    constexpr std::size_t kSeparatorRoom = 32;
    static_assert(kResultRecordBufferChars >=
                  24 + 2 * kSeparatorRoom + 2 * core::kCoordinateBufferChars + 2);
    if (separator.size() > kSeparatorRoom) {
        return nullptr;
    }
    char *p = CopySeparator(core::WriteWholeNumber(out, number), separator);
    p = core::WriteCoordinate(p, X);
    if (p == nullptr) {
        return nullptr;
    }
    p = core::WriteCoordinate(CopySeparator(p, separator), Y);
    if (p == nullptr) {
        return nullptr;
    }
    p[0] = '\r';
    p[1] = '\n';
    return p + 2;
}

// Records of a block, written in place: a record is put together where it
// belongs instead of being appended.
class RecordBuffer {
public:
    /// Room for a record at the end; the records so far stay.
    char *Room() {
        if (m_capacity - m_size < kResultRecordBufferChars) {
            Grow(m_size + kResultRecordBufferChars);
        }
        return m_data.get() + m_size;
    }
    /// Takes the bytes written at Room() up to @p end.
    void Took(const char *end) { m_size = static_cast<std::size_t>(end - m_data.get()); }
    void Append(std::string_view bytes) {
        if (m_capacity - m_size < bytes.size()) {
            Grow(m_size + bytes.size());
        }
        std::memcpy(m_data.get() + m_size, bytes.data(), bytes.size());
        m_size += bytes.size();
    }
    void Reserve(std::size_t capacity) {
        if (capacity > m_capacity) {
            Grow(capacity);
        }
    }
    void Clear() { m_size = 0; }
    std::string_view View() const { return {m_data.get(), m_size}; }

private:
    void Grow(std::size_t needed) {
        const std::size_t capacity = std::max(needed, 2 * m_capacity);
        // Not zeroed: every byte handed out is written first.
        std::unique_ptr<char[]> data(new char[capacity]);
        if (m_size != 0) {
            std::memcpy(data.get(), m_data.get(), m_size);
        }
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
};

// One block of whole lines and what became of it.
struct Job {
    std::string input;             ///< the file is read straight into it
    std::string_view block;        ///< the lines, inside input
    std::int64_t passesBefore = 0; ///< records in the blocks before this one
    std::int64_t linesBefore = 0;  ///< lines in the blocks before this one
    std::uint64_t bytesDone = 0;   ///< file bytes up to the end of this block
    RecordBuffer output;
    std::string error; ///< the full message, when a line stopped the block
    std::int64_t written = 0;
};

// A converted record waiting to be written.
struct Converted {
    std::int64_t pass = 0;
    core::Real X = 0;
    core::Real Y = 0;
};

// What every block needs to be converted.
struct Converter {
    const std::string &sourceName;
    const RecordParser &parser;
    const core::PreparedTransform &transform;
    const std::string &separator; ///< bytes in the file's encoding

    void Run(Job &job) const {
        job.output.Clear();
        job.error.clear();
        job.written = 0;
        // Records are rarely more than twice as long as the lines they come
        // from; a buffer that had to grow keeps its size for the next block.
        job.output.Reserve(2 * job.block.size());
        RecordCount count{job.linesBefore, job.passesBefore};
        LineCursor cursor(job.block);
        std::string reason;
        const auto write = [&](const Converted &record) {
            char *const room = job.output.Room();
            if (const char *end = WriteRecord(room, record.pass, record.X, record.Y, separator)) {
                job.output.Took(end);
            } else {
                // Written (or refused) by the general form, with the same
                // bytes.
                std::string text;
                AppendResultRecord(text, record.pass, record.X, record.Y, separator);
                job.output.Append(text);
            }
            ++job.written;
        };
        // A record is written when the next one has been converted: the
        // computation of one and the writing of the other overlap, and the
        // values are read back long after they were stored.
        Converted pending;
        bool hasPending = false;
        const RecordStop stop = ReadRecords(cursor, parser, SIZE_MAX, count, reason,
                                            [&](std::int64_t pass, const SourcePoint &point) {
                                                const core::Point converted =
                                                    transform.Apply(point.x, point.y);
                                                if (hasPending) {
                                                    write(pending);
                                                }
                                                pending = {pass, converted.first, converted.second};
                                                hasPending = true;
                                            });
        // The records before a refused line are written too.
        if (hasPending) {
            write(pending);
        }
        if (stop == RecordStop::Failed) {
            // The records before the line are in the output.
            job.error = LinePrefix(sourceName, count.lines) + reason;
        }
    }
};

} // namespace

char *WriteResultRecord(char *out, std::int64_t number, core::Real X, core::Real Y,
                        std::string_view separator) noexcept {
    return WriteRecord(out, number, X, Y, separator);
}

StreamSummary
ConvertBatchStream(const std::string &path, const core::PreparedTransform &transform,
                   const StreamOptions &options, core::ByteSink &sink,
                   const std::function<void(const core::StreamProgress &)> &progress) {
    return ConvertBatchStream(OpenFileSource(path), ExtensionOf(path), transform, options, sink,
                              progress);
}

StreamSummary
ConvertBatchStream(std::unique_ptr<core::ByteSource> source, std::string_view extension,
                   const core::PreparedTransform &transform, const StreamOptions &options,
                   core::ByteSink &sink,
                   const std::function<void(const core::StreamProgress &)> &progress) {
    const SourceFormat format = FormatForExtension(extension);
    const std::string outSeparator = options.outSeparator
                                         ? *options.outSeparator
                                         : SourceFormatSeparator(extension, options.separator);
    SourceReader reader(std::move(source), options.blockBytes);
    StreamSummary summary;
    summary.encoding = reader.Encoding();
    std::string inSeparator;
    std::string outBytes;
    try {
        if (format == SourceFormat::SeparatorSeparated) {
            inSeparator = core::EncodeText(options.separator, summary.encoding);
        }
        outBytes = core::EncodeText(outSeparator, summary.encoding);
    } catch (const core::Error &) {
        throw core::Error("A separator cannot be written in the encoding of " + reader.Name() +
                          " (GBK)");
    }
    const RecordParser parser(format, inSeparator, summary.encoding);
    const Converter converter{reader.Name(), parser, transform, outBytes};

    core::StreamProgress done;
    done.fileBytes = reader.SourceSize();
    std::int64_t lines = 0;
    core::StreamBlocks<Job>(
        options.threads,
        [&](Job &job) {
            if (!reader.ReadBlock(job.input, job.block)) {
                return false;
            }
            job.passesBefore = summary.passes;
            job.linesBefore = lines;
            job.bytesDone = reader.BytesRead();
            CountLines(job.block, lines, summary.passes);
            return true;
        },
        [&converter](Job &job) { converter.Run(job); },
        [&](Job &job) {
            // The records before a line that stopped the block are written too.
            sink.Write(job.output.View());
            summary.written += job.written;
            if (!job.error.empty()) {
                throw core::Error(job.error);
            }
            done.bytesDone = job.bytesDone;
            if (progress) {
                progress(done);
            }
        });
    return summary;
}

} // namespace batch
