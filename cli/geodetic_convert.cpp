#include "geodetic_convert.h"

#include "core/error.h"
#include "core/worker_pool.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace cli {

namespace {

// The error of a line, as every conversion of the program names it.
core::Error LineError(const batch::ByteSource &source, std::size_t line,
                      const std::string &reason) {
    return core::Error(batch::LinePrefix(source.Name(), static_cast<std::int64_t>(line)) + reason);
}

// A piece of the input on its way through: whole lines read, converted on a
// worker, written in turn. Each on its own cache lines, as the workers write
// their outputs side by side.
struct alignas(64) Piece {
    std::string input; // the bytes read; the first `size` are whole lines
    std::size_t size = 0;
    std::size_t start = 0; // where the lines to convert start (after the first line of the file)
    bool tooLong = false;  // instead of lines: a line longer than the limit
    std::string output;
    geodesy::LinesOutcome outcome;
    std::exception_ptr fault; // what else the worker met (out of memory)
    bool done = false;        // the pool's
};

// Reads the source into pieces of whole lines.
class PieceReader {
public:
    PieceReader(batch::ByteSource &source, std::size_t pieceBytes, batch::StreamProgress &done)
        : m_source(source), m_pieceBytes(std::max<std::size_t>(pieceBytes, 1)), m_done(done) {}

    bool AtEnd() const { return m_atEnd && m_carry.empty(); }

    // Fills @p piece with the part line left from the piece before and new
    // bytes, at least m_pieceBytes of them and on to a line end (all that is
    // left at the end of the input). false when nothing was left.
    bool Fill(Piece &piece) {
        // The piece keeps its buffer (at its full size) from one use to the
        // next: no new memory to allocate, clear and fault in for each.
        std::size_t filled = m_carry.size();
        piece.tooLong = false;
        std::size_t whole = 0;
        std::size_t want = filled + m_pieceBytes;
        if (piece.input.size() < want) {
            piece.input.resize(want);
        }
        std::memcpy(piece.input.data(), m_carry.data(), filled);
        m_carry.clear();
        for (;;) {
            if (piece.input.size() < want) {
                piece.input.resize(want);
            }
            while (!m_atEnd && filled < want) {
                const std::size_t got = m_source.Read(piece.input.data() + filled, want - filled);
                if (got == 0) {
                    m_atEnd = true;
                }
                filled += got;
                m_done.bytesDone += got;
            }
            const std::string_view bytes(piece.input.data(), filled);
            whole = m_atEnd ? filled : geodesy::CompleteLineBytes(bytes);
            if (whole > 0 || m_atEnd) {
                break;
            }
            if (filled > geodesy::GeodeticFileConverter::kMaxLineBytes) {
                piece.tooLong = true;
                piece.size = 0;
                m_atEnd = true;
                return true;
            }
            want = filled + m_pieceBytes; // no line end yet: read on
        }
        m_carry.assign(piece.input.data() + whole, filled - whole);
        piece.size = whole;
        return whole > 0;
    }

private:
    batch::ByteSource &m_source;
    std::size_t m_pieceBytes;
    batch::StreamProgress &m_done;
    std::string m_carry; // the part line the last piece ended with
    bool m_atEnd = false;
};

} // namespace

GeodeticStreamSummary
ConvertGeodeticStream(std::unique_ptr<batch::ByteSource> source, const geodesy::Chain &chain,
                      const geodesy::GeodeticLineOptions &options, batch::ByteSink &sink,
                      const std::function<void(const batch::StreamProgress &)> &progress,
                      int threads, std::size_t blockBytes) {
    batch::StreamProgress done;
    done.fileBytes = source->Size();
    PieceReader reader(*source, blockBytes, done);
    const auto report = [&] {
        if (progress) {
            progress(done);
        }
    };

    GeodeticStreamSummary summary;
    // The first line of the file on this thread, as soon as it is read: it
    // may be a header.
    geodesy::GeodeticFileConverter first(chain, options, 1);
    const auto convertFirstLine = [&](Piece &piece) {
        const std::string_view bytes(piece.input.data(), piece.size);
        piece.start = geodesy::FirstLineBytes(bytes);
        std::string converted;
        try {
            first.ConvertBlock(bytes.substr(0, piece.start), true, converted);
        } catch (const geodesy::GeodeticLineError &e) {
            throw LineError(*source, e.Line(), e.Reason());
        }
        sink.Write(converted);
        summary.lines = first.LineCount();
        summary.heightAssumed = first.HeightAssumed();
    };

    // Everything else on the workers, several pieces ahead of the one
    // written, so that no worker waits while this thread reads and writes.
    const int threadCount =
        threads > 0 ? threads : static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    // Two for each worker, one converted while the other waits: enough to
    // keep every worker busy; more only cost memory to fault in.
    const std::size_t ahead = 2 * static_cast<std::size_t>(threadCount);
    std::vector<Piece> pieces(ahead);
    std::vector<Piece *> spare;
    for (Piece &piece : pieces) {
        spare.push_back(&piece);
    }
    std::deque<Piece *> inFlight;
    const geodesy::GeodeticLineConverter converter(chain, options);
    // Declared after the pieces: its threads stop before the pieces go.
    core::WorkerPool<Piece> workers(static_cast<unsigned>(threadCount), [&converter](Piece &piece) {
        try {
            piece.output.clear();
            piece.outcome = converter.ConvertLines(
                std::string_view(piece.input.data() + piece.start, piece.size - piece.start),
                piece.output);
        } catch (...) {
            piece.fault = std::current_exception();
        }
    });
    bool firstLine = true;
    for (;;) {
        while (!reader.AtEnd() && !spare.empty()) {
            Piece *piece = spare.back();
            if (!reader.Fill(*piece)) {
                break;
            }
            spare.pop_back();
            inFlight.push_back(piece);
            if (piece->tooLong) {
                break; // nothing after it is read
            }
            piece->start = 0;
            if (firstLine) {
                firstLine = false;
                convertFirstLine(*piece);
            }
            workers.Submit(*piece);
        }
        if (inFlight.empty()) {
            break;
        }
        Piece &piece = *inFlight.front();
        if (piece.tooLong) {
            throw LineError(*source, summary.lines + 1, "the line is longer than 16 MiB");
        }
        workers.Wait(piece);
        if (piece.fault) {
            std::rethrow_exception(piece.fault);
        }
        if (piece.outcome.failed) {
            throw LineError(*source, summary.lines + piece.outcome.failedLine + 1,
                            piece.outcome.reason);
        }
        sink.Write(piece.output);
        summary.lines += piece.outcome.lines;
        summary.heightAssumed = summary.heightAssumed || piece.outcome.heightAssumed;
        report();
        inFlight.pop_front();
        spare.push_back(&piece);
    }
    return summary;
}

} // namespace cli
