#pragma once

#include "core/text_encoding.h"

#include "core/real.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace batch {

/// A list of log entries as a list view shows it, oldest first. The view
/// shows them newest first by reading index EntryCount() - 1 - row.
class EntrySource {
public:
    virtual ~EntrySource() = default;
    /// How many entries there are.
    virtual std::size_t EntryCount() const = 0;
    /// The text of entry @p oldestFirstIndex (0 = the oldest), such as
    /// "12:(100.5000,200.2500)": the entry number (the pass of the run that
    /// read the record), ":(", the two coordinates as core::FormatCoordinate
    /// writes them, separated by ",", and ")".
    /// @pre oldestFirstIndex < EntryCount()
    virtual std::string EntryText(std::size_t oldestFirstIndex) const = 0;
};

/// One converted record: its pass number, the point read and the point it
/// was converted to. Left without default values on purpose: the log fills
/// each entry before it counts, so zeroing millions of them first would only
/// cost time.
struct BatchEntry {
    core::Real x;        ///< source northing
    core::Real y;        ///< source easting
    core::Real X;        ///< converted northing
    core::Real Y;        ///< converted easting
    std::int64_t number; ///< the pass in which the record was read
};

static_assert(sizeof(BatchEntry) <= 80, "a kept point takes at most 80 bytes");

/// The entries of a batch run, kept as numbers and formatted only when shown
/// or saved: 80 bytes a point, no text kept. Memory grows in chunks of 131,072
/// entries (10 MiB, asked for in huge pages where the system offers them, as
/// first touching millions of small pages costs more than filling them), so
/// an append never copies what is there.
///
/// Every entry has its source point. Its converted point is there for all
/// entries but possibly the last: when the conversion of a record failed, the
/// source log holds it and the result log does not.
///
/// One thread may append while others read: EntryCount() of either view only
/// ever grows during a run, and the entries below it are complete. Clear()
/// must not run while another thread reads.
class BatchLog {
public:
    BatchLog();
    ~BatchLog();
    BatchLog(const BatchLog &) = delete;
    BatchLog &operator=(const BatchLog &) = delete;

    /// Removes every entry; the encoding becomes UTF-8.
    void Clear();

    /// The encoding of the file the entries were read from; a result file
    /// written from them is in it (only a separator can tell).
    core::TextEncoding Encoding() const { return m_encoding; }
    /// Sets Encoding(), at the start of a run.
    void SetEncoding(core::TextEncoding encoding) { m_encoding = encoding; }

    /// Appends an entry with its source point; its result follows with
    /// SetLastResult().
    void AddSource(std::int64_t number, core::Real x, core::Real y);
    /// Gives the last entry its converted point.
    /// @pre the last entry has no result yet
    void SetLastResult(core::Real X, core::Real Y);

    /// Entries with a source point (the source log).
    std::size_t SourceCount() const { return m_sourceCount.load(std::memory_order_acquire); }
    /// Entries with a converted point (the result log): SourceCount(), or one
    /// less after a failed conversion.
    std::size_t ResultCount() const { return m_resultCount.load(std::memory_order_acquire); }

    /// Entry @p index, oldest first.
    /// @pre index < SourceCount()
    const BatchEntry &Entry(std::size_t index) const {
        return m_chunks[index >> kChunkBits][index & (kChunkSize - 1)];
    }

    /// The source log ("转换前"): number and source point of every entry.
    const EntrySource &SourceEntries() const { return m_sourceView; }
    /// The result log ("转换后"): number and converted point of every entry
    /// that has one.
    const EntrySource &ResultEntries() const { return m_resultView; }

    /// The text of one entry: number ":(" first "," second ")".
    static std::string EntryText(std::int64_t number, core::Real first, core::Real second);

private:
    static constexpr unsigned kChunkBits = 17;
    static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
    static constexpr std::size_t kMaxChunks = std::size_t{1} << 14; // 2^31 entries

    struct ChunkFree {
        void operator()(BatchEntry *chunk) const;
    };
    using Chunk = std::unique_ptr<BatchEntry[], ChunkFree>;

    class View : public EntrySource {
    public:
        View(const BatchLog &log, bool results) : m_log(log), m_results(results) {}
        std::size_t EntryCount() const override;
        std::string EntryText(std::size_t oldestFirstIndex) const override;

    private:
        const BatchLog &m_log;
        bool m_results;
    };

    std::unique_ptr<Chunk[]> m_chunks;
    core::TextEncoding m_encoding = core::TextEncoding::Utf8;
    std::atomic<std::size_t> m_sourceCount{0};
    std::atomic<std::size_t> m_resultCount{0};
    View m_sourceView{*this, false};
    View m_resultView{*this, true};
};

} // namespace batch
