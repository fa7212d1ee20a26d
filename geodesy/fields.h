#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

// The fields of a line of a geodetic file. Internal to the library.
namespace geodesy::detail {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

/// Calls @p take with each field of @p line, in order: the line is split at
/// every "," (blanks around a field do not belong to it) when it holds a
/// comma, else at runs of blanks. The fields point into @p line, so their
/// positions tell where to write.
template <typename Take> inline void ForEachField(std::string_view line, Take &&take) {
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
            take(line.substr(begin, end - begin));
            if (comma == std::string_view::npos) {
                return;
            }
            start = comma + 1;
        }
    }
    const char *const data = line.data();
    const std::size_t size = line.size();
    std::size_t i = 0;
    while (i < size) {
        while (i < size && IsBlank(data[i])) {
            ++i;
        }
        const std::size_t begin = i;
        while (i < size && !IsBlank(data[i])) {
            ++i;
        }
        if (i > begin) {
            take(std::string_view(data + begin, i - begin));
        }
    }
}

/// The fields of @p line (ForEachField) into @p fields (emptied first).
inline void SplitFields(std::string_view line, std::vector<std::string_view> &fields) {
    fields.clear();
    ForEachField(line, [&fields](std::string_view field) { fields.push_back(field); });
}

/// The first fields of @p line (ForEachField) into @p first, as many as
/// there are room for; returns how many fields the line has in all.
template <std::size_t N>
inline std::size_t SplitFields(std::string_view line, std::array<std::string_view, N> &first) {
    std::size_t count = 0;
    ForEachField(line, [&first, &count](std::string_view field) {
        if (count < N) {
            first[count] = field;
        }
        ++count;
    });
    return count;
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
