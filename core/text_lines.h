#pragma once

#include <string_view>
#include <vector>

// Small helpers for the line-based texts of the libraries (the parameter
// file, the common-point text, the datum shifts).
namespace core {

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

/// A line of a text and the end it has there.
struct TextLine {
    std::string_view text; ///< without its end
    std::string_view end;  ///< CR LF, LF, CR, or empty for a last line without one
};

/// The lines of @p text with their ends. A line ends with CR LF, LF or a
/// lone CR; a last line without an end counts, an empty text has no lines.
inline std::vector<TextLine> SplitLinesWithEnds(std::string_view text) {
    std::vector<TextLine> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            const std::size_t endSize =
                (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            lines.push_back({text.substr(start, i - start), text.substr(i, endSize)});
            i += endSize;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) {
        lines.push_back({text.substr(start), {}});
    }
    return lines;
}

/// The lines of @p text without their ends, as SplitLinesWithEnds splits them.
inline std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (const TextLine &line : SplitLinesWithEnds(text)) {
        lines.push_back(line.text);
    }
    return lines;
}

} // namespace core
