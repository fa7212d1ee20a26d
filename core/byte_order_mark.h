#pragma once

#include <string_view>

namespace core {

/// The UTF-8 byte-order mark, EF BB BF, which some editors put at the start
/// of a text file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

/// @p text without a byte-order mark at its start.
constexpr std::string_view WithoutByteOrderMark(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    return text;
}

} // namespace core
