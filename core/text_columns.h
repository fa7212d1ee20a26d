#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

/// How many columns @p utf8 takes in a fixed-pitch font: two for each wide
/// character (Chinese, Japanese and Korean characters, full-width forms and
/// the ideographic space), one for every other character. A byte that does
/// not start a valid sequence counts as one.
std::size_t DisplayColumns(std::string_view utf8) noexcept;

/// @p text with blanks in front until it takes @p columns columns.
std::string PadLeftColumns(std::string_view text, std::size_t columns);

/// @p text with blanks after it until it takes @p columns columns.
std::string PadRightColumns(std::string_view text, std::size_t columns);

} // namespace core
