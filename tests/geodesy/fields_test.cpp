// The fields of a line of a geodetic file: the splitter against a plain one
// on random lines of every length around the sizes it handles in one piece.
#include "geodesy/fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kFullWidthComma = "，";
constexpr std::string_view kIdeographicSpace = "\u3000";

// The length of the blank at @p at: a space, a tab or U+3000; 0 for none.
std::size_t Blank(std::string_view line, std::size_t at) {
    if (line[at] == ' ' || line[at] == '\t') {
        return 1;
    }
    return line.substr(at).starts_with(kIdeographicSpace) ? kIdeographicSpace.size() : 0;
}

// The length of the separator at @p at: "," or "，"; 0 for none.
std::size_t Separator(std::string_view line, std::size_t at) {
    if (line[at] == ',') {
        return 1;
    }
    return line.substr(at).starts_with(kFullWidthComma) ? kFullWidthComma.size() : 0;
}

// Fields as a spreadsheet user reads the line, written plainly: at every
// separator when the line holds one, blanks around a field trimmed, a field
// in quotes (closed before the next separator, "" inside) read without them;
// else at runs of blanks.
std::vector<std::string_view> PlainFields(std::string_view line) {
    std::vector<std::string_view> fields;
    bool separated = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        separated = separated || Separator(line, i) != 0;
    }
    std::size_t i = 0;
    if (!separated) {
        while (i < line.size()) {
            std::size_t begin = i;
            while (i < line.size() && Blank(line, i) == 0) {
                ++i;
            }
            if (i > begin) {
                fields.push_back(line.substr(begin, i - begin));
            }
            if (i < line.size()) {
                i += Blank(line, i);
            }
        }
        return fields;
    }
    for (;;) {
        while (i < line.size() && Blank(line, i) != 0) {
            i += Blank(line, i);
        }
        const std::size_t begin = i;
        // A quoted field: its closing quote, then blanks up to a separator
        // or the end.
        if (i < line.size() && line[i] == '"') {
            std::size_t close = i + 1;
            while (close < line.size() &&
                   (line[close] != '"' || (close + 1 < line.size() && line[close + 1] == '"'))) {
                close += line[close] == '"' ? 2 : 1;
            }
            std::size_t after = close + 1;
            while (after < line.size() && Blank(line, after) != 0) {
                after += Blank(line, after);
            }
            if (close < line.size() && (after >= line.size() || Separator(line, after) != 0)) {
                fields.push_back(line.substr(begin + 1, close - begin - 1));
                if (after >= line.size()) {
                    return fields;
                }
                i = after + Separator(line, after);
                continue;
            }
            i = close < line.size() ? close + 1 : begin;
        }
        while (i < line.size() && Separator(line, i) == 0) {
            ++i;
        }
        std::string_view field = line.substr(begin, i - begin);
        while (!field.empty() && (field.back() == ' ' || field.back() == '\t' ||
                                  field.ends_with(kIdeographicSpace))) {
            field.remove_suffix(
                field.back() == ' ' || field.back() == '\t' ? 1 : kIdeographicSpace.size());
        }
        fields.push_back(field);
        if (i >= line.size()) {
            return fields;
        }
        i += Separator(line, i);
    }
}

TEST(GeodeticFields, SplitAsThePlainSplitterOnLinesOfEveryLength) {
    std::mt19937_64 random(3);
    // Blanks, commas, digits, a letter, a byte of UTF-8, a CR (no blank);
    // in some rounds also quotes, "，" and U+3000, which only the general
    // splitter reads.
    const std::vector<std::string> plain = {" ", " ", "\t", ",", "0", "1", "2", "3",    "4", "5",
                                            "6", "7", "8",  "9", ".", "-", "a", "\xe6", "\r"};
    std::vector<std::string> all = plain;
    for (const char *more : {"\"", "\"", "\"", "，", "\u3000", "点"}) {
        all.emplace_back(more);
    }
    std::vector<std::string_view> fields;
    for (int round = 0; round < 400; ++round) {
        const std::vector<std::string> &alphabet = round % 3 == 1 ? all : plain;
        for (std::size_t length = 0; length <= 80; ++length) {
            // Lines with commas in a quarter of the rounds only.
            const bool commas = round % 4 == 0;
            std::string line;
            while (line.size() < length) {
                std::string c = alphabet[random() % alphabet.size()];
                if ((c == "," || c == "，") && !commas) {
                    c = " ";
                }
                line += c;
            }
            // Inside a longer text, so that reading past the line would show.
            const std::string text = "x,\t" + line + "\t,x";
            const std::string_view view(text.data() + 3, line.size());
            SCOPED_TRACE("'" + line + "'");
            geodesy::detail::SplitFields(view, fields);
            ASSERT_EQ(fields, PlainFields(view));
            for (const std::string_view field : fields) {
                ASSERT_GE(field.data(), view.data());
                ASSERT_LE(field.data() + field.size(), view.data() + view.size());
            }
            std::array<std::string_view, 4> first;
            const std::size_t count = geodesy::detail::SplitFields(view, first);
            ASSERT_EQ(count, fields.size());
            for (std::size_t k = 0; k < std::min<std::size_t>(count, 4); ++k) {
                ASSERT_EQ(first[k], fields[k]);
            }
        }
    }
}

// The marks of a whole text give each line the marks of the line alone,
// and its line feeds where they are, at every offset in the 64-bit words.
TEST(GeodeticFields, TextMarksGiveEachLineItsOwn) {
    std::mt19937_64 random(4);
    const std::string alphabet = "  \t,0123456789.\n\n\xe6\"";
    geodesy::detail::TextMarks marks;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const std::size_t length = random() % 700;
        for (std::size_t k = 0; k < length; ++k) {
            text += alphabet[random() % alphabet.size()];
        }
        SCOPED_TRACE("'" + text + "'");
        geodesy::detail::MarkText(text, marks);
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t lineFeed = text.find('\n', at);
            const std::size_t end = lineFeed == std::string::npos ? text.size() : lineFeed;
            ASSERT_EQ(marks.NextLineFeed(at, text.size()), end);
            // Every start inside the line finds the same line feed.
            const std::size_t inside = at + (end > at ? random() % (end - at) : 0);
            ASSERT_EQ(marks.NextLineFeed(inside, text.size()), end);
            const std::string_view line(text.data() + at, end - at);
            if (line.size() <= geodesy::detail::kShortLineBytes) {
                const geodesy::detail::ShortLineMarks expected =
                    geodesy::detail::MarkShortLine(line);
                const geodesy::detail::ShortLineMarks got = marks.Of(at, line.size());
                ASSERT_EQ(got.blanks, expected.blanks) << "line at " << at;
                ASSERT_EQ(got.commas, expected.commas) << "line at " << at;
                ASSERT_EQ(got.others, expected.others) << "line at " << at;
            }
            at = end + 1;
        }
    }
}

} // namespace
