#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The two ends of a file conversion: where the bytes come from and where the
// converted bytes go.
namespace core {

/// The longest line the file conversions read; a longer one is refused, so
/// that a file without line ends cannot take all the memory.
inline constexpr std::size_t kMaxLineBytes = std::size_t{16} << 20;

/// Where the bytes of a file come from: a file, standard input.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    /// Reads up to @p room bytes into @p into.
    /// @return how many were read; 0 only at the end
    /// @throws core::Error naming the source when a read fails
    virtual std::size_t Read(char *into, std::size_t room) = 0;
    /// How messages name the source: the path in double quotes
    /// (`"data.prn"`), or `standard input`.
    virtual const std::string &Name() const = 0;
    /// The size of a regular file when it was opened; 0 when not known.
    virtual std::uint64_t Size() const { return 0; }
};

/// Where converted bytes go.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    /// Takes the next bytes, in order.
    /// @throws core::Error when they cannot be written
    virtual void Write(std::string_view bytes) = 0;
};

/// The start of an error text about line @p lineNumber of the source named
/// @p sourceName (ByteSource::Name): `Line 12 of "data.csv": `.
inline std::string LinePrefix(std::string_view sourceName, std::int64_t lineNumber) {
    return "Line " + std::to_string(lineNumber) + " of " + std::string(sourceName) + ": ";
}

/// How far a conversion has got.
struct StreamProgress {
    std::uint64_t bytesDone = 0; ///< bytes of the file whose results are written
    std::uint64_t fileBytes = 0; ///< size of the file when it was opened; 0 for a pipe
};

} // namespace core
