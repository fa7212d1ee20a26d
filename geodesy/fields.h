#pragma once

#include <string_view>
#include <vector>

// The fields of a line of a geodetic file. Internal to the library.
namespace geodesy::detail {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

/// The fields of @p line into @p fields (emptied first): split at every ","
/// (blanks around a field do not belong to it) when the line holds a comma,
/// else at runs of blanks. The fields point into @p line, so their positions
/// tell where to write.
inline void SplitFields(std::string_view line, std::vector<std::string_view> &fields) {
    fields.clear();
    if (line.find(',') != std::string_view::npos) {
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = line.find(',', start);
            std::size_t begin = start;
            std::size_t end = comma == std::string_view::npos ? line.size() : comma;
            while (begin < end && IsBlank(line[begin])) {
                ++begin;
            }
            while (end > begin && IsBlank(line[end - 1])) {
                --end;
            }
            fields.push_back(line.substr(begin, end - begin));
            if (comma == std::string_view::npos) {
                return;
            }
            start = comma + 1;
        }
    }
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        const std::size_t begin = i;
        while (i < line.size() && !IsBlank(line[i])) {
            ++i;
        }
        if (i > begin) {
            fields.push_back(line.substr(begin, i - begin));
        }
    }
}

/// The fields of @p line, as above.
inline std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    SplitFields(line, fields);
    return fields;
}

/// Whether @p line is blank (spaces and tabs only) or a comment ("#" first
/// after blanks).
inline bool IsBlankOrComment(std::string_view line) {
    for (char c : line) {
        if (!IsBlank(c)) {
            return c == '#';
        }
    }
    return true;
}

} // namespace geodesy::detail
