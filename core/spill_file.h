#pragma once

#include "byte_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace core {

/// Bytes written once and read back in order, held in memory while they are
/// few and in a temporary file without a name beyond that, so that points
/// passing between a reader and a writer of files take flat memory however
/// many they are.
///
/// The temporary file is made by tmpfile(): it has no name on Linux (or is
/// removed at once), so nothing of it remains when the program ends, even
/// when it is killed.
class SpillFile : public ByteSink {
public:
    /// @param memoryBytes how many bytes stay in memory before the rest
    ///        goes to the temporary file
    explicit SpillFile(std::size_t memoryBytes = std::size_t{4} << 20);
    ~SpillFile() override;
    SpillFile(const SpillFile &) = delete;
    SpillFile &operator=(const SpillFile &) = delete;

    /// Appends @p bytes.
    /// @throws Error when the temporary file cannot be made or written (a
    ///         full disk)
    void Write(std::string_view bytes) override;

    /// How many bytes were written.
    std::uint64_t Size() const { return m_size; }

    /// Whether everything written is still in memory (View gives it).
    bool InMemory() const { return m_file == nullptr; }

    /// Everything written, while InMemory.
    std::string_view View() const { return m_memory; }

    /// A source reading everything written from the start, named @p name in
    /// messages. Writing ends with the first reader; only one reader at a
    /// time.
    /// @throws Error when the temporary file cannot be read back
    std::unique_ptr<ByteSource> Reader(std::string name);

private:
    class FileReader;
    void Spill();

    std::size_t m_memoryBytes;
    std::string m_memory; ///< the bytes while InMemory; later, the write buffer
    std::FILE *m_file = nullptr;
    std::uint64_t m_size = 0;
};

} // namespace core
