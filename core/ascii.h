#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

/// @p c in lower case when it is an ASCII capital; any other byte unchanged
/// (the names compared this way are ASCII, and UTF-8 bytes never fold).
constexpr char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// @p text with its ASCII capitals in lower case: ".PRN" -> ".prn".
inline std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char &c : lower) {
        c = LowerAscii(c);
    }
    return lower;
}

/// Whether @p a and @p b are equal when ASCII letter case is ignored:
/// "M-N" and "m-n", ".PRN" and ".prn".
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

/// How many bytes at the start of @p text are ASCII (below 0x80), read
/// eight at a time.
std::size_t AsciiPrefixLength(std::string_view text) noexcept;

} // namespace core
