/*
 * Keeps the records of a run in a table of chunks allocated on demand and makes their text only on
 * request. AddSource fills the next slot and SetLastResult completes it, so the two calls
 * alternate, source first. Each stores its count with release order after writing the fields; a
 * reader that loads the count with acquire order therefore sees those fields filled.
 */
#include "batch_log.h"

#include "core/error.h"
#include "core/number_text.h"

#include <charconv>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace batch {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

} // namespace

// The table of chunk pointers has its full size from the start and never moves, so readers can
// index it while a chunk is added.
BatchLog::BatchLog() : m_chunks(std::make_unique<Chunk[]>(kMaxChunks)) {}

// The chunks come from std::aligned_alloc, so delete[] would be wrong here.
void BatchLog::ChunkFree::operator()(BatchEntry *chunk) const {
    std::free(chunk);
}

BatchLog::~BatchLog() = default;

void BatchLog::Clear() {
    m_encoding = core::TextEncoding::Utf8;
    // Rounded up, and taken before the counts are reset: 131,073 entries give 2 chunks.
    const std::size_t used = (SourceCount() + kChunkSize - 1) >> kChunkBits;
    m_sourceCount.store(0, std::memory_order_release);
    m_resultCount.store(0, std::memory_order_release);
    for (std::size_t i = 0; i < used; ++i) {
        m_chunks[i].reset();
    }
}

void BatchLog::AddSource(std::int64_t number, core::Real x, core::Real y) {
    const std::size_t index = m_sourceCount.load(std::memory_order_relaxed);
    const std::size_t chunk = index >> kChunkBits;
    if (chunk >= kMaxChunks) {
        throw core::Error("A batch run keeps at most " + std::to_string(kMaxChunks * kChunkSize) +
                          " points");
    }
    if (!m_chunks[chunk]) {
        // 131,072 entries of 80 bytes are exactly five huge pages.
        constexpr std::size_t bytes = kChunkSize * sizeof(BatchEntry);
        static_assert(bytes % kHugePage == 0);
        void *memory = std::aligned_alloc(kHugePage, bytes);
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        madvise(memory, bytes, MADV_HUGEPAGE); // a hint; without it, small pages
        m_chunks[chunk] = Chunk(static_cast<BatchEntry *>(memory));
    }
    // Index 131,073 is slot 1 of chunk 1.
    BatchEntry &entry = m_chunks[chunk][index & (kChunkSize - 1)];
    entry.number = number;
    entry.x = x;
    entry.y = y;
    m_sourceCount.store(index + 1, std::memory_order_release);
}

void BatchLog::SetLastResult(core::Real X, core::Real Y) {
    // The result count is the index of the last entry only while all earlier entries have results.
    const std::size_t index = m_resultCount.load(std::memory_order_relaxed);
    BatchEntry &entry = m_chunks[index >> kChunkBits][index & (kChunkSize - 1)];
    entry.X = X;
    entry.Y = Y;
    m_resultCount.store(index + 1, std::memory_order_release);
}

std::string BatchLog::EntryText(std::int64_t number, core::Real first, core::Real second) {
    std::string text;
    // The longest 64-bit number takes 20 characters with its sign, so to_chars cannot run out of
    // room.
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
    text += ":(";
    core::AppendCoordinate(text, first);
    text += ',';
    core::AppendCoordinate(text, second);
    text += ')';
    return text;
}

std::size_t BatchLog::View::EntryCount() const {
    return m_results ? m_log.ResultCount() : m_log.SourceCount();
}

std::string BatchLog::View::EntryText(std::size_t oldestFirstIndex) const {
    const BatchEntry &entry = m_log.Entry(oldestFirstIndex);
    return m_results ? BatchLog::EntryText(entry.number, entry.X, entry.Y)
                     : BatchLog::EntryText(entry.number, entry.x, entry.y);
}

} // namespace batch
