#pragma once

#include <string_view>
#include <vector>

// Small helpers for the line-based texts of calibration/ (the parameter file
// and the common-point text). Internal to the library.
namespace calibration::detail {

/// Blanks around names and values: space and tab.
inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

/// @p text without the blanks at either end.
inline std::string_view TrimBlanks(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

/// The lines of @p text without their ends. A line ends with CR LF, LF or a
/// lone CR; a last line without an end counts, an empty text has no lines.
inline std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(text.substr(start, i - start));
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

} // namespace calibration::detail
