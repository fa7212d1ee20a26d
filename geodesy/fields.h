#pragma once

#include "core/ascii.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The fields of a line of a geodetic file. Internal to the library.
namespace geodesy::detail {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

/// The UTF-8 forms of the full-width comma "，", which separates fields as
/// "," does, and of the ideographic space U+3000, a blank as a space is.
inline constexpr std::string_view kFullWidthComma = "\xEF\xBC\x8C";
inline constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

/// How many bytes the blank at @p at of @p line has (1 for a space or a
/// tab, 3 for U+3000), 0 when none stands there.
inline std::size_t BlankAt(std::string_view line, std::size_t at) {
    const char c = line[at];
    if (IsBlank(c)) {
        return 1;
    }
    return c == kIdeographicSpace[0] && line.substr(at, 3) == kIdeographicSpace ? 3 : 0;
}

/// How many bytes the field separator at @p at of @p line has (1 for ",",
/// 3 for "，"), 0 when none stands there.
inline std::size_t SeparatorAt(std::string_view line, std::size_t at) {
    const char c = line[at];
    if (c == ',') {
        return 1;
    }
    return c == kFullWidthComma[0] && line.substr(at, 3) == kFullWidthComma ? 3 : 0;
}

/// The longest line whose blanks and commas MarkShortLine marks.
inline constexpr std::size_t kShortLineBytes = 64;

/// The lowest @p count (at most 64) bits set.
inline std::uint64_t LowBits(std::size_t count) {
    return count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

/// Bit k is set when byte k of 64 bytes is a line feed, a blank (space or
/// tab), a comma, or a byte that only the general splitter reads (a double
/// quote, or a byte of 0x80 and above: part of a full-width comma, of
/// U+3000 or of any other character beyond ASCII).
struct WordMarks {
    std::uint64_t lineFeeds = 0;
    std::uint64_t blanks = 0;
    std::uint64_t commas = 0;
    std::uint64_t others = 0;
};

/// The marks of the 64 bytes at @p bytes: sixteen bytes at a time where the
/// processor compares them so, else one by one.
inline WordMarks MarkWord(const char *bytes) {
    WordMarks marks;
#if defined(__SSE2__)
    for (unsigned k = 0; k < 64; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + k));
        const auto bits = [k](__m128i equal) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(equal))) << k;
        };
        marks.lineFeeds |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
        marks.blanks |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                          _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
        marks.commas |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')));
        // The sign bit of each byte is its own mark of 0x80 and above.
        marks.others |= bits(_mm_or_si128(v, _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
    }
#else
    for (unsigned k = 0; k < 64; ++k) {
        const std::uint64_t bit = std::uint64_t{1} << k;
        marks.lineFeeds |= bytes[k] == '\n' ? bit : 0;
        marks.blanks |= IsBlank(bytes[k]) ? bit : 0;
        marks.commas |= bytes[k] == ',' ? bit : 0;
        marks.others |= bytes[k] == '"' || static_cast<unsigned char>(bytes[k]) >= 0x80 ? bit : 0;
    }
#endif
    return marks;
}

/// The marks of the @p size (at most 64) bytes at @p bytes; the bits past
/// them are clear. Reads only those bytes.
inline WordMarks MarkBytes(const char *bytes, std::size_t size) {
    char word[64] = {};
    if (size > 0) {
        std::memcpy(word, bytes, size);
    }
    return MarkWord(word);
}

/// Bit i is set when byte i of the line is a blank (space or tab), a comma,
/// or another byte of WordMarks::others.
struct ShortLineMarks {
    std::uint64_t blanks = 0;
    std::uint64_t commas = 0;
    std::uint64_t others = 0;
};

/// The blanks, commas and others of @p line, at most kShortLineBytes long.
inline ShortLineMarks MarkShortLine(std::string_view line) {
    const WordMarks marks = MarkBytes(line.data(), line.size());
    return {marks.blanks, marks.commas, marks.others};
}

/// The LFs, blanks, commas and others of a whole text: bit i of word w of each
/// stands for byte 64·w + i. One word more than the text needs, zero, so
/// that the marks of any 64 bytes are two words apart at most.
struct TextMarks {
    std::vector<std::uint64_t> lineFeeds;
    std::vector<std::uint64_t> blanks;
    std::vector<std::uint64_t> commas;
    std::vector<std::uint64_t> others;

    /// The marks of the @p size (at most 64) bytes from @p at.
    ShortLineMarks Of(std::size_t at, std::size_t size) const {
        const std::uint64_t low = LowBits(size);
        return {Window(blanks, at) & low, Window(commas, at) & low, Window(others, at) & low};
    }

    /// Where the first LF at or after @p at is; @p end when there is none
    /// before it.
    std::size_t NextLineFeed(std::size_t at, std::size_t end) const {
        std::size_t w = at >> 6;
        std::uint64_t word = lineFeeds[w] & (~std::uint64_t{0} << (at & 63));
        while (word == 0) {
            if (++w >= lineFeeds.size()) {
                return end;
            }
            word = lineFeeds[w];
        }
        return std::min(end, (w << 6) + static_cast<std::size_t>(__builtin_ctzll(word)));
    }

    /// Word @p w of each.
    void Set(std::size_t w, const WordMarks &marks) {
        lineFeeds[w] = marks.lineFeeds;
        blanks[w] = marks.blanks;
        commas[w] = marks.commas;
        others[w] = marks.others;
    }

private:
    static std::uint64_t Window(const std::vector<std::uint64_t> &words, std::size_t at) {
        const std::size_t w = at >> 6;
        const unsigned r = at & 63;
        // Two shifts: a shift by 64 would be undefined.
        return (words[w] >> r) | ((words[w + 1] << 1) << (63 - r));
    }
};

/// Marks the LFs, blanks, commas and others of @p text into @p marks, 64 bytes at a
/// time. Reads only the bytes of the text; every word is written, so
/// @p marks can be used again without clearing.
inline void MarkText(std::string_view text, TextMarks &marks) {
    const std::size_t size = text.size();
    const std::size_t words = size / 64 + 2;
    marks.lineFeeds.resize(words);
    marks.blanks.resize(words);
    marks.commas.resize(words);
    marks.others.resize(words);
    std::size_t w = 0;
    for (; (w + 1) * 64 <= size; ++w) {
        marks.Set(w, MarkWord(text.data() + w * 64));
    }
    // The last bytes, then words of nothing.
    marks.Set(w, MarkBytes(text.data() + w * 64, size - w * 64));
    for (++w; w < words; ++w) {
        marks.Set(w, {});
    }
}

/// Calls @p take with each field of @p line split at runs of blanks
/// (BlankAt).
template <typename Take>
inline void ForEachBlankSeparatedField(std::string_view line, Take &&take) {
    const std::size_t size = line.size();
    std::size_t i = 0;
    while (i < size) {
        while (i < size) {
            const std::size_t blank = BlankAt(line, i);
            if (blank == 0) {
                break;
            }
            i += blank;
        }
        const std::size_t begin = i;
        while (i < size && BlankAt(line, i) == 0) {
            ++i;
        }
        if (i > begin) {
            take(line.substr(begin, i - begin));
        }
    }
}

/// Where the field separator at or after @p from in @p line is (its length
/// in @p length), or the line's size.
inline std::size_t FindSeparator(std::string_view line, std::size_t from, std::size_t &length) {
    for (std::size_t i = from; i < line.size(); ++i) {
        if ((length = SeparatorAt(line, i)) != 0) {
            return i;
        }
    }
    length = 0;
    return line.size();
}

/// @p at moved past the blanks from there.
inline std::size_t SkipBlanks(std::string_view line, std::size_t at) {
    while (at < line.size()) {
        const std::size_t blank = BlankAt(line, at);
        if (blank == 0) {
            break;
        }
        at += blank;
    }
    return at;
}

/// How many bytes the blank that ends @p text has, 0 when it ends otherwise.
inline std::size_t BlankBefore(std::string_view text) {
    if (!text.empty() && IsBlank(text.back())) {
        return 1;
    }
    return text.ends_with(kIdeographicSpace) ? kIdeographicSpace.size() : 0;
}

/// Calls @p take with each field of @p line split at every separator ("," or
/// "，"), blanks around a field trimmed. A field that starts with a double
/// quote and whose closing quote is followed by nothing but blanks before
/// the next separator is quoted as a spreadsheet writes it: separators
/// inside belong to it, "" stands for one quote, and the field handed out is
/// the text between the quotes (with any "" as it stands). Any other field
/// is taken as it stands, quotes and all.
template <typename Take>
inline void ForEachCommaSeparatedField(std::string_view line, Take &&take) {
    std::size_t start = 0;
    while (true) {
        const std::size_t begin = SkipBlanks(line, start);
        std::size_t searchFrom = begin;
        if (begin < line.size() && line[begin] == '"') {
            std::size_t close = begin + 1;
            while (close < line.size()) {
                if (line[close] == '"') {
                    if (close + 1 < line.size() && line[close + 1] == '"') {
                        close += 2;
                        continue;
                    }
                    break;
                }
                ++close;
            }
            if (close < line.size()) {
                const std::size_t after = SkipBlanks(line, close + 1);
                const std::size_t separator = after < line.size() ? SeparatorAt(line, after) : 0;
                if (after == line.size() || separator != 0) {
                    take(line.substr(begin + 1, close - begin - 1));
                    if (after == line.size()) {
                        return;
                    }
                    start = after + separator;
                    continue;
                }
                searchFrom = close + 1; // not a quoted field: to the next separator
            }
        }
        std::size_t separator = 0;
        const std::size_t at = FindSeparator(line, searchFrom, separator);
        std::size_t end = at;
        while (end > begin) {
            const std::size_t blank = BlankBefore(line.substr(begin, end - begin));
            if (blank == 0) {
                break;
            }
            end -= blank;
        }
        take(line.substr(begin, end - begin));
        if (separator == 0) {
            return;
        }
        start = at + separator;
    }
}

/// ForEachBlankSeparatedField for a line of ASCII: split at runs of spaces
/// and tabs.
template <typename Take>
inline void ForEachPlainBlankSeparatedField(std::string_view line, Take &&take) {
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

/// ForEachCommaSeparatedField for a line of ASCII without a quote: split at
/// every comma, blanks (spaces and tabs) around a field trimmed.
template <typename Take>
inline void ForEachPlainCommaSeparatedField(std::string_view line, Take &&take) {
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

/// Whether @p line holds a field separator ("," or "，").
inline bool HasSeparator(std::string_view line) {
    return line.find(',') != std::string_view::npos ||
           line.find(kFullWidthComma) != std::string_view::npos;
}

/// ForEachField for any line.
template <typename Take> inline void ForEachGeneralField(std::string_view line, Take &&take) {
    if (HasSeparator(line)) {
        ForEachCommaSeparatedField(line, take);
    } else {
        ForEachBlankSeparatedField(line, take);
    }
}

/// ForEachField for a line of at most kShortLineBytes whose blanks and
/// commas @p marks holds.
template <typename Take>
inline void ForEachMarkedField(std::string_view line, const ShortLineMarks &marks, Take &&take) {
    if (marks.others != 0) {
        ForEachGeneralField(line, take);
        return;
    }
    if (marks.commas != 0) {
        ForEachPlainCommaSeparatedField(line, take);
        return;
    }
    // Bit i of `text` is set for byte i of a field: a field starts at a set
    // bit with a clear one before it and ends at a set bit with a clear one
    // after it.
    const std::uint64_t text = ~marks.blanks & LowBits(line.size());
    std::uint64_t starts = text & ~(text << 1);
    std::uint64_t ends = text & ~(text >> 1);
    while (starts != 0) {
        const auto begin = static_cast<std::size_t>(__builtin_ctzll(starts));
        const auto last = static_cast<std::size_t>(__builtin_ctzll(ends));
        take(std::string_view(line.data() + begin, last + 1 - begin));
        starts &= starts - 1;
        ends &= ends - 1;
    }
}

/// Calls @p take with each field of @p line, in order: the line is split at
/// every "," or "，" (blanks around a field do not belong to it; a field in
/// double quotes as ForEachCommaSeparatedField reads it) when it holds one,
/// else at runs of blanks. Blanks are spaces, tabs and U+3000. The fields
/// point into @p line, so their positions tell where to write. Lines of
/// ASCII without a quote, the common case, are split by the plain
/// splitters (short ones from their marks).
template <typename Take> inline void ForEachField(std::string_view line, Take &&take) {
    if (line.size() <= kShortLineBytes) {
        ForEachMarkedField(line, MarkShortLine(line), take);
    } else if (line.find('"') != std::string_view::npos ||
               core::AsciiPrefixLength(line) != line.size()) {
        ForEachGeneralField(line, take);
    } else if (line.find(',') == std::string_view::npos) {
        ForEachPlainBlankSeparatedField(line, take);
    } else {
        ForEachPlainCommaSeparatedField(line, take);
    }
}

/// The fields of @p line (ForEachField) into @p fields (emptied first).
inline void SplitFields(std::string_view line, std::vector<std::string_view> &fields) {
    fields.clear();
    ForEachField(line, [&fields](std::string_view field) { fields.push_back(field); });
}

/// The first fields of @p line (ForEachField) into @p first, as many as
/// there are room for; returns how many fields the line has in all.
/// @p marks, when given, holds the blanks and commas of the line (at most
/// kShortLineBytes long).
template <std::size_t N>
inline std::size_t SplitFields(std::string_view line, std::array<std::string_view, N> &first,
                               const ShortLineMarks *marks = nullptr) {
    std::size_t count = 0;
    const auto take = [&first, &count](std::string_view field) {
        if (count < N) {
            first[count] = field;
        }
        ++count;
    };
    if (marks != nullptr) {
        ForEachMarkedField(line, *marks, take);
    } else {
        ForEachField(line, take);
    }
    return count;
}

/// The fields of @p line, as above.
inline std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    SplitFields(line, fields);
    return fields;
}

/// Whether @p line is blank (spaces, tabs and U+3000 only) or a comment
/// ("#" first after blanks).
inline bool IsBlankOrComment(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (IsBlank(c)) {
            continue;
        }
        if (BlankAt(line, i) != 0) {
            i += kIdeographicSpace.size() - 1;
            continue;
        }
        return c == '#';
    }
    return true;
}

/// The text that @p field, one of the fields ForEachField found in @p line,
/// stands for: a quoted field with each "" as one quote, any other as it
/// stands. (A quoted field is handed out without its quotes, so the byte
/// before it is the opening quote; that of any other field is a blank, a
/// separator or none.)
inline std::string FieldText(std::string_view line, std::string_view field) {
    const bool quoted = field.data() > line.data() && field.data()[-1] == '"';
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        text += field[i];
        if (quoted && field[i] == '"' && i + 1 < field.size() && field[i + 1] == '"') {
            ++i;
        }
    }
    return text;
}

} // namespace geodesy::detail
