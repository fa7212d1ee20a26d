#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The plain ASCII forms of what a Chinese keyboard types into a number: the
// full-width digits, point, signs and separators of its full-width mode.
namespace geodesy {

/// The ASCII character a Chinese keyboard's form of it stands for: the
/// full-width forms U+FF01 to U+FF5E ("０" to "９", "．", "，", "＋", "－",
/// "Ｅ" …) as U+0021 to U+007E, the ideographic space U+3000 as a blank
/// and the minus sign U+2212 "−" as "-". 0 for every other code point,
/// ASCII included.
char PlainCharacter(char32_t code) noexcept;

/// Decodes the UTF-8 character that starts at @p text[@p at] into @p code.
/// @return its length in bytes (1 to 4), or 0 for a byte that starts no
///         well-formed character (a stray continuation byte, a sequence cut
///         short, an overlong form, a surrogate, beyond U+10FFFF)
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t &code) noexcept;

/// @p text with every character PlainCharacter maps in its ASCII form;
/// every other character, and every byte that is no UTF-8, as it stands.
/// Only a text with a byte from 0x80 on changes, so a caller that has read
/// the text as it stands calls this only for such a text.
///
/// "３０．５" -> "30.5", "－１２" and "−12" -> "-12", "1，5" -> "1,5",
/// "１２　" -> "12 ", "３０度" -> "30度", "30.5" -> "30.5".
std::string PlainField(std::string_view text);

} // namespace geodesy
