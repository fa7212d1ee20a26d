#pragma once

#include "core/byte_stream.h"
#include "core/error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace core {

/// The encodings a coordinate file may come in. The numbers of a record are
/// ASCII in all of them; only a separator typed with other characters (such as
/// the full-width comma "，") and the byte-order mark differ.
enum class TextEncoding {
    Utf8,        ///< UTF-8 without a byte-order mark (also every pure ASCII file)
    Utf8WithBom, ///< UTF-8 that starts with the byte-order mark EF BB BF
    Gbk,         ///< GBK (code page 936): any file that is not valid UTF-8
};

/// The encoding of @p bytes, a whole file: a file that starts with the
/// byte-order mark is UTF-8 with it; a file whose bytes are valid UTF-8
/// throughout (pure ASCII included) is UTF-8; any other is GBK.
TextEncoding DetectEncoding(std::string_view bytes);

/// The encoding of a source told from its first bytes @p start alone, as
/// DetectEncoding; when @p whole is false more bytes follow, so a UTF-8
/// character cut at the end of @p start still counts as UTF-8. A source is
/// read once, so this is all that is known of its encoding when its records
/// are read: a file pure ASCII in its first part is taken as UTF-8.
TextEncoding DetectStartEncoding(std::string_view start, bool whole);

/// Whether @p bytes are valid UTF-8 (no overlong forms, surrogates or values
/// beyond U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

/// @p text, typed by the user in UTF-8, as the bytes it has in a file of
/// @p encoding (unchanged for UTF-8, converted for GBK).
/// @throws core::Error when a character of @p text has no GBK form
std::string EncodeText(std::string_view text, TextEncoding encoding);

/// @p bytes of a file of @p encoding as UTF-8, for messages: bytes that do not
/// form a character become "?".
std::string DecodeText(std::string_view bytes, TextEncoding encoding);

/// The name of @p encoding as a user reads it: "UTF-8", "UTF-8 (BOM)", "GBK".
std::string_view EncodingName(TextEncoding encoding);

/// How many bytes of the start of a file tell its encoding.
inline constexpr std::size_t kEncodingProbeBytes = std::size_t{64} << 10;

/// Whether @p start, the first bytes of a file, are UTF-16 text: it starts
/// with the byte-order mark FF FE or FE FF, or every other byte of its
/// first kilobyte is NUL in at least half of the pairs, always the first or
/// always the second byte of a pair (the pattern of digits and Latin letters
/// in UTF-16).
bool LooksLikeUtf16(std::string_view start);

/// The error for a UTF-16 file named @p name (ByteSource::Name):
/// ErrorKind::Utf16Text, "NAME is UTF-16 text; save it as UTF-8 or GBK".
Error Utf16Error(const std::string &name);

/// The whole file @p bytes as UTF-8 text, for files read whole that are
/// typed or saved by people (points files): its encoding told by
/// DetectEncoding, a byte-order mark dropped, GBK converted (bytes that are
/// no GBK character become "?").
/// @throws core::Error of kind Utf16Text for UTF-16 text (LooksLikeUtf16),
///         naming the file by @p name as ByteSource::Name does
std::string TextOfFile(std::string_view bytes, const std::string &name);

/// Bytes of a file that are no character of the encoding its start is in:
/// the line they stand on (from 1) and the reason. what() is
/// `Line N of NAME: reason`.
class EncodingError : public Error {
public:
    EncodingError(const std::string &name, std::size_t line, const std::string &reason)
        : Error(LinePrefix(name, static_cast<std::int64_t>(line)) + reason), m_line(line),
          m_reason(reason) {}
    std::size_t Line() const { return m_line; }
    const std::string &Reason() const { return m_reason; }

private:
    std::size_t m_line;
    std::string m_reason;
};

/// A source of text as UTF-8, read from a source in any encoding a text file
/// may come in. Its first bytes (up to kEncodingProbeBytes) tell the
/// encoding as DetectStartEncoding does: UTF-8 is handed on as read, a
/// byte-order mark dropped; GBK is converted as it is read (a character cut
/// between two reads is put together). A start that is neither UTF-8 nor
/// GBK is handed on as read, so that no byte of an unknown encoding is
/// lost. UTF-16 is refused.
class Utf8Source : public ByteSource {
public:
    /// Reads the first bytes of @p source, which must outlive this.
    /// @throws core::Error of kind Utf16Text for UTF-16 text; the source's
    ///         error when a read fails
    explicit Utf8Source(ByteSource &source);
    ~Utf8Source() override;
    Utf8Source(const Utf8Source &) = delete;
    Utf8Source &operator=(const Utf8Source &) = delete;

    /// The encoding of the source: what a result is written back in
    /// (Utf8SinkIn). Utf8 also for a source handed on as read.
    TextEncoding Encoding() const { return m_encoding; }

    /// @throws EncodingError for bytes of a GBK source that are no GBK
    ///         character
    std::size_t Read(char *into, std::size_t room) override;
    const std::string &Name() const override { return m_source.Name(); }
    std::uint64_t Size() const override { return m_source.Size(); }

private:
    class Decoder;
    std::size_t ReadRaw(char *into, std::size_t room);

    ByteSource &m_source;
    TextEncoding m_encoding = TextEncoding::Utf8;
    // The first bytes not yet handed out; for GBK, the converted bytes.
    std::string m_start;
    std::size_t m_startAt = 0;
    bool m_atEnd = false;
    std::unique_ptr<Decoder> m_decoder; // for GBK
};

/// Where UTF-8 text goes that is written into a file of @p encoding: to
/// @p sink as it stands (UTF-8), after the byte-order mark (UTF-8 with it,
/// written at once), or converted to GBK (a character cut between two
/// writes put together).
class Utf8SinkIn : public ByteSink {
public:
    /// @throws core::Error the sink's, when the byte-order mark cannot be
    ///         written
    Utf8SinkIn(ByteSink &sink, TextEncoding encoding);
    ~Utf8SinkIn() override;
    Utf8SinkIn(const Utf8SinkIn &) = delete;
    Utf8SinkIn &operator=(const Utf8SinkIn &) = delete;

    /// @throws core::Error when a character has no GBK form, or the sink's
    void Write(std::string_view bytes) override;
    /// Ends the text.
    /// @throws core::Error for a character cut at the end
    void Finish();

private:
    class Encoder;

    ByteSink &m_sink;
    std::unique_ptr<Encoder> m_encoder; // for GBK
};

} // namespace core
