#pragma once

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

} // namespace batch
