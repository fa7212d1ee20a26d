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

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Split at every comma (blanks around a field trimmed) when the line holds
// one, else at runs of blanks.
std::vector<std::string_view> PlainFields(std::string_view line) {
    std::vector<std::string_view> fields;
    if (line.find(',') != std::string_view::npos) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = line.find(',', start);
            std::string_view field = line.substr(
                start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            while (!field.empty() && IsBlank(field.front())) {
                field.remove_prefix(1);
            }
            while (!field.empty() && IsBlank(field.back())) {
                field.remove_suffix(1);
            }
            fields.push_back(field);
            if (comma == std::string_view::npos) {
                return fields;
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
    return fields;
}

TEST(GeodeticFields, SplitAsThePlainSplitterOnLinesOfEveryLength) {
    std::mt19937_64 random(3);
    // Blanks, commas, digits, a letter, a byte of UTF-8, a CR (no blank).
    const std::string alphabet = "  \t,0123456789.-a\xe6\r";
    std::vector<std::string_view> fields;
    for (int round = 0; round < 400; ++round) {
        for (std::size_t length = 0; length <= 80; ++length) {
            // Lines with commas in a quarter of the rounds only.
            const bool commas = round % 4 == 0;
            std::string line;
            for (std::size_t k = 0; k < length; ++k) {
                char c = alphabet[random() % alphabet.size()];
                if (c == ',' && !commas) {
                    c = ' ';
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
    const std::string alphabet = "  \t,0123456789.\n\n\xe6";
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
            }
            at = end + 1;
        }
    }
}

} // namespace
