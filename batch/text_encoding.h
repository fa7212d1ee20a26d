#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace batch {

/// The encodings a coordinate file may come in. The numbers of a record are
/// ASCII in all of them; only a separator typed with other characters (such as
/// the full-width comma "，") and the byte-order mark differ.
enum class TextEncoding {
    Utf8,        ///< UTF-8 without a byte-order mark (also every pure ASCII file)
    Utf8WithBom, ///< UTF-8 that starts with the byte-order mark EF BB BF
    Gbk,         ///< GBK (code page 936): any file that is not valid UTF-8
};

/// The UTF-8 byte-order mark.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

/// Tells the encoding of a file from its bytes, fed block by block in order.
///
/// A file that starts with the byte-order mark is UTF-8 with it; a file whose
/// bytes are valid UTF-8 throughout (pure ASCII included) is UTF-8; any other
/// is GBK. Blocks may split a character anywhere.
class EncodingDetector {
public:
    /// Takes the next @p bytes of the file.
    void Feed(std::string_view bytes);
    /// The encoding of everything fed so far.
    TextEncoding Result() const;
    /// True once more bytes cannot change the result (a mark was seen, or a
    /// byte that is no UTF-8), so a reader may stop.
    bool Decided() const;

private:
    void Validate(std::string_view bytes);

    bool m_started = false;
    bool m_bom = false;
    bool m_valid = true;
    std::string m_head;    ///< the first bytes, until the mark can be told
    std::string m_pending; ///< an unfinished UTF-8 sequence at the end of a block
};

/// The encoding of @p bytes, a whole file.
TextEncoding DetectEncoding(std::string_view bytes);

/// The encoding of the file at @p path, read in blocks.
/// @throws core::Error naming the file when it cannot be read
TextEncoding DetectFileEncoding(const std::string &path);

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

} // namespace batch
