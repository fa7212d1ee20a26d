/*
 * Tests the steps that turn a source file into records: choosing a format from the extension,
 * cutting the file into blocks of whole lines, counting lines, and parsing one line into x and y.
 * SourceReader hands out blocks, LineCursor walks the lines of a block, and RecordParser judges a
 * line as a record, blank or refused. Where a fast routine exists, it is checked against a slower
 * equivalent: Parse against ParsePlain, and CountLines against a LineCursor loop. NextBlock and
 * ReadBlock are run over the same inputs and must give the same lines.
 */
#include "batch/batch_reader.h"
#include "core/error.h"

#include "batch_test_support.h"

#include "tests/support/row_name.h"

#include <gtest/gtest.h>

#include <random>

namespace batch {
namespace {

// The extension runs from the last dot of the file name, dot included, so "a.b.csv" gives ".csv"
// and "points." gives ".". A dot in a folder name does not count, and a name that starts with its
// only dot is all extension.
TEST(ExtensionOf, KeepsDotAndLetterCase) {
    struct Row {
        const char *path;
        const char *extension;
    };
    const Row rows[] = {
        {"data.prn", ".prn"},    {"/home/u/DATA.PRN", ".PRN"}, {"a.b.csv", ".csv"},
        {"points", ""},          {"folder.d/points", ""},      {"points.", "."},
        {"测量/点.dat", ".dat"}, {".hidden", ".hidden"},       {"x.数据", ".数据"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(ExtensionOf(row.path), row.extension);
    }
}

// One format can have two separators: .prn and .txt are both blank separated, but the first gives
// a space and the second a tab. The typed ";" comes back only for extensions that are not
// recognised, and ".prn2" shows that the whole extension must match, not just its start.
TEST(FormatForExtension, IgnoresLetterCase) {
    struct Row {
        const char *extension;
        SourceFormat format;
        const char *separator; // of the source's format, with ";" typed
    };
    const Row rows[] = {
        {".prn", SourceFormat::BlankSeparated, " "},
        {".PRN", SourceFormat::BlankSeparated, " "},
        {".txt", SourceFormat::BlankSeparated, "\t"},
        {".Txt", SourceFormat::BlankSeparated, "\t"},
        {".csv", SourceFormat::CommaSeparated, ","},
        {".CSV", SourceFormat::CommaSeparated, ","},
        {".dat", SourceFormat::SeparatorSeparated, ";"},
        {"", SourceFormat::SeparatorSeparated, ";"},
        {".prn2", SourceFormat::SeparatorSeparated, ";"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.extension);
        EXPECT_EQ(FormatForExtension(row.extension), row.format);
        EXPECT_EQ(SourceFormatSeparator(row.extension, ";"), row.separator);
    }
}

// A text with n delimiters gives n + 1 elements, empty ones included, so ",," gives three. Empty
// text is the exception and gives none, not one empty element. An empty delimiter leaves the text
// whole.
TEST(SplitByDelimiter, SplitsAtEveryOccurrence) {
    struct Row {
        const char *name;
        const char *text;
        const char *delimiter;
        // The views point into string literals, so they stay valid for the whole test.
        std::vector<std::string_view> elements;
    };
    const Row rows[] = {
        {"comma", "1,2.5,3.5", ",", {"1", "2.5", "3.5"}},
        {"trailing_delimiter_gives_empty_last", "1,2,", ",", {"1", "2", ""}},
        {"two_character_delimiter", "7;;1;;2", ";;", {"7", "1", "2"}},
        {"empty_text_gives_nothing", "", ",", {}},
        {"empty_delimiter_never_matches", "1 2 3", "", {"1 2 3"}},
        {"no_occurrence", "123", ",", {"123"}},
        {"only_delimiters", ",,", ",", {"", "", ""}},
        {"full_width_comma", "1，2，3", "，", {"1", "2", "3"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SplitByDelimiter(row.text, row.delimiter), row.elements);
    }
}

// The range is that of a signed 32-bit integer: 2147483647 passes and 2147483648 does not. Leading
// spaces, a sign and leading zeros are accepted, but a leading tab or a trailing space is not.
TEST(IsPointNumber, WholeNumbersOfThirtyTwoBits) {
    for (const char *text : {"1", "0", "  -7", "+12", "2147483647", "-2147483648", "007"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(IsPointNumber(text));
    }
    for (const char *text : {"", " ", "+", "1 ", "1.0", "K1", "1e3", "2147483648", "-2147483649",
                             "99999999999999999999", "\t1", "1,5"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(IsPointNumber(text));
    }
}

// One line with the outcome expected of it. x and y are compared only for records, and why is
// searched for only when the line is refused.
struct ParseRow {
    const char *name;
    SourceFormat format;
    const char *separator;
    std::string line;
    RecordParser::Result result;
    core::Real x;    // for records
    core::Real y;    // for records
    const char *why; // part of Describe() for refused lines
};

// Shows the row by name in test output instead of as raw bytes.
void PrintTo(const ParseRow &row, std::ostream *os) {
    *os << row.name;
}

class RecordParserTest : public testing::TestWithParam<ParseRow> {};

TEST_P(RecordParserTest, ReadsOneLine) {
    const ParseRow &row = GetParam();
    const RecordParser parser(row.format, row.separator, core::TextEncoding::Utf8);
    // No row expects -1 for x or y, so a parser that reports a record without setting the point is
    // caught.
    SourcePoint point{-1, -1};
    EXPECT_EQ(parser.Parse(row.line, point), row.result);
    if (row.result == RecordParser::Result::Record) {
        // The comparison is exact, with no tolerance: the parser must round a decimal text to the
        // same value as the compiler rounds the literal in the row.
        EXPECT_EQ(point.x, row.x);
        EXPECT_EQ(point.y, row.y);
    }
    if (row.result == RecordParser::Result::Refused) {
        // Describe() works from the line alone, so it can be called after Parse() has refused it,
        // without any state kept from that call.
        EXPECT_NE(parser.Describe(row.line).find(row.why), std::string::npos)
            << parser.Describe(row.line);
    }
    // The plain reading, without the fast paths, gives the same.
    SourcePoint plain{-1, -1};
    EXPECT_EQ(parser.ParsePlain(row.line, plain), row.result);
    if (row.result == RecordParser::Result::Record) {
        EXPECT_EQ(plain.x, row.x);
        EXPECT_EQ(plain.y, row.y);
    }
}

constexpr auto kBlank = SourceFormat::BlankSeparated;
constexpr auto kComma = SourceFormat::CommaSeparated;
constexpr auto kSplit = SourceFormat::SeparatorSeparated;
constexpr auto kRecord = RecordParser::Result::Record;
// Named kEmpty because kBlank above already stands for the blank-separated format.
constexpr auto kEmpty = RecordParser::Result::Blank;
constexpr auto kRefused = RecordParser::Result::Refused;

// The rows fix what is tolerated. Fields after the third are ignored, but fewer than three refuse
// the line. Spaces around x and y are accepted in comma files, while "1 " as a point number is
// not. A typed separator may be a character that also occurs in numbers: with "0", the line
// "1015025" splits into 1, 15 and 25.
INSTANTIATE_TEST_SUITE_P(
    Lines, RecordParserTest,
    testing::Values(
        ParseRow{"blank_spaces", kBlank, "", "1 100.5 200.25", kRecord, 100.5L, 200.25L, ""},
        ParseRow{"blank_tabs_and_spaces", kBlank, "", "\t1\t 100.5 \t200.25\t", kRecord, 100.5L,
                 200.25L, ""},
        ParseRow{"blank_fourth_token_ignored", kBlank, "", "1 100.5 200.25 K7 note", kRecord,
                 100.5L, 200.25L, ""},
        ParseRow{"blank_exponent_and_sign", kBlank, "", "-3 -1e2 +2.5E1", kRecord, -100.0L, 25.0L,
                 ""},
        ParseRow{"blank_trailing_cr", kBlank, "", "1 2 3\r", kRecord, 2.0L, 3.0L, ""},
        ParseRow{"blank_two_tokens_refused", kBlank, "", "1 100.5", kRefused, 0, 0,
                 "a record needs a point number, x and y, but the line holds \"1 100.5\""},
        ParseRow{"blank_point_name_refused", kBlank, "", "K1 100.5 200.25", kRefused, 0, 0,
                 "the point number \"K1\" is not a whole number"},
        ParseRow{"blank_comma_decimal_refused", kBlank, "", "1 100,5 200.25", kRefused, 0, 0,
                 "x \"100,5\" is not a number"},
        ParseRow{"blank_bad_y_refused", kBlank, "", "1 100.5 y", kRefused, 0, 0,
                 "y \"y\" is not a number"},
        ParseRow{"empty_line_is_blank", kBlank, "", "", kEmpty, 0, 0, ""},
        ParseRow{"whitespace_line_is_blank", kBlank, "", " \t \r", kEmpty, 0, 0, ""},
        ParseRow{"csv", kComma, "", "1,100.5,200.25", kRecord, 100.5L, 200.25L, ""},
        ParseRow{"csv_spaces_around_numbers", kComma, "", "7, 100.5 , 200.25", kRecord, 100.5L,
                 200.25L, ""},
        ParseRow{"csv_fourth_field_ignored", kComma, "", "1,100.5,200.25,note,more", kRecord,
                 100.5L, 200.25L, ""},
        ParseRow{"csv_whitespace_line_is_blank", kComma, "", "   ", kEmpty, 0, 0, ""},
        ParseRow{"csv_two_fields_refused", kComma, "", "1,100.5", kRefused, 0, 0,
                 "separated by \",\", but the line holds \"1,100.5\""},
        ParseRow{"csv_empty_y_refused", kComma, "", "1,100.5,", kRefused, 0, 0,
                 "y \"\" is not a number"},
        ParseRow{"csv_bad_x_refused", kComma, "", "1,abc,200.25", kRefused, 0, 0,
                 "x \"abc\" is not a number"},
        ParseRow{"csv_point_with_trailing_space_refused", kComma, "", "1 ,100.5,200.25", kRefused,
                 0, 0, "the point number \"1 \" is not a whole number"},
        ParseRow{"csv_point_too_large_refused", kComma, "", "3000000000,1,2", kRefused, 0, 0,
                 "is not a whole number"},
        ParseRow{"two_semicolons", kSplit, ";;", "7;;1.5;;2.5", kRecord, 1.5L, 2.5L, ""},
        ParseRow{"single_semicolon_does_not_split_pairs", kSplit, ";;", "7;1.5;2.5", kRefused, 0, 0,
                 "separated by \";;\""},
        ParseRow{"space_as_typed_separator", kSplit, " ", "7 1.5 2.5", kRecord, 1.5L, 2.5L, ""},
        ParseRow{"full_width_comma", kSplit, "，", "7，1.5，2.5，备注", kRecord, 1.5L, 2.5L, ""},
        ParseRow{"empty_separator_refused", kSplit, "", "1 2 3", kRefused, 0, 0,
                 "no separator was given"},
        // The common record is read in one pass; every line next to that
        // form must read as the fields one by one read.
        ParseRow{"blank_realistic", kBlank, "", "1 2577989.9396 439634.0561", kRecord,
                 2577989.9396L, 439634.0561L, ""},
        ParseRow{"blank_seven_digits_each_side", kBlank, "", "12345678 1234567.1234567 -7654321.7",
                 kRecord, 1234567.1234567L, -7654321.7L, ""},
        ParseRow{"blank_eight_decimals", kBlank, "", "1 2570000.12345678 430000.5", kRecord,
                 2570000.12345678L, 430000.5L, ""},
        ParseRow{"blank_nine_digit_point_number", kBlank, "", "123456789 1.5 2.5", kRecord, 1.5L,
                 2.5L, ""},
        ParseRow{"blank_lone_point_is_zero", kBlank, "", "1 . 2", kRecord, 0.0L, 2.0L, ""},
        ParseRow{"blank_x_runs_into_a_letter_refused", kBlank, "", "1 2570000.5x 430000.5",
                 kRefused, 0, 0, "x \"2570000.5x\" is not a number"},
        ParseRow{"blank_x_with_two_points_refused", kBlank, "", "1 2570000.5.5 1", kRefused, 0, 0,
                 "x \"2570000.5.5\" is not a number"},
        ParseRow{"blank_point_number_runs_into_a_letter_refused", kBlank, "", "12a 1 2", kRefused,
                 0, 0, "the point number \"12a\" is not a whole number"},
        ParseRow{"csv_realistic", kComma, "", "1,2577989.9396,439634.0561", kRecord, 2577989.9396L,
                 439634.0561L, ""},
        ParseRow{"csv_signs", kComma, "", "1,-2.5,+3.5", kRecord, -2.5L, 3.5L, ""},
        ParseRow{"csv_leading_zeros_in_point_number", kComma, "", "007,1,2", kRecord, 1.0L, 2.0L,
                 ""},
        ParseRow{"csv_y_with_exponent", kComma, "", "1,2.5,3e2", kRecord, 2.5L, 300.0L, ""},
        ParseRow{"point_as_typed_separator", kSplit, ".", "7.1.2", kRecord, 1.0L, 2.0L, ""},
        ParseRow{"minus_as_typed_separator", kSplit, "-", "7-1.5-2.5", kRecord, 1.5L, 2.5L, ""},
        ParseRow{"digit_as_typed_separator", kSplit, "0", "1015025", kRecord, 15.0L, 25.0L, ""},
        ParseRow{"tab_as_typed_separator", kSplit, "\t", "7\t1.5\t2.5\tnote", kRecord, 1.5L, 2.5L,
                 ""}),
    ::testing_support::RowName());

// Here the separator is given in the bytes of the source encoding, A3 AC, while the description
// comes back as UTF-8.
TEST(RecordParser, ShowsGbkLinesAsUtf8AndCutsLongOnes) {
    const RecordParser gbk(SourceFormat::SeparatorSeparated, "\xA3\xAC", core::TextEncoding::Gbk);
    // "点1，100.5" in GBK: the point number is a name.
    EXPECT_NE(gbk.Describe("\xB5\xE3"
                           "1\xA3\xAC"
                           "100.5\xA3\xAC"
                           "2")
                  .find("the point number \"点1\" is not a whole number"),
              std::string::npos);
    const RecordParser blank(SourceFormat::BlankSeparated, "", core::TextEncoding::Utf8);
    // A line of 502 bytes must give a message under 200, with the ellipsis showing that it was
    // cut.
    const std::string described = blank.Describe("1 " + std::string(500, 'x'));
    EXPECT_LT(described.size(), 200u) << described;
    EXPECT_NE(described.find("…"), std::string::npos);
}

// The lines and records as a run counts them: every line LineCursor gives,
// the blank ones not as records.
void CountByLine(std::string_view block, std::int64_t &lines, std::int64_t &records) {
    LineCursor cursor(block);
    std::string_view line;
    while (cursor.Next(line)) {
        ++lines;
        if (!IsBlankLine(line)) {
            ++records;
        }
    }
}

// The fourth from simplest case shows the two counts parting: "1 2 3\r\n\r\n \t\r\n4 5 6" has four
// lines but two records, since the empty line and the one with a blank and a tab hold none.
TEST(CountLines, CountsAsTheLinesAreRead) {
    // The row with NUL bytes passes its length, 6, to the constructor; without it the string would
    // end at the first NUL and be empty.
    const std::string rows[] = {
        "",
        "\n",
        "\r\n",
        "1 2 3",
        "1 2 3\r\n",
        "1 2 3\r\n\r\n \t\r\n4 5 6",
        "  1 2 3\r\n\t4 5 6\r\n   \r\n", // indented records are records
        "1,2,3\n\n\n\n",
        std::string("\0\0\n\x01x\n", 6), // NUL and control bytes are blank
        "\xA3\xAC\n\xEF\xBB\xBF 1\n",    // bytes from 0x80 on are not
        std::string(40, ' ') + "\n" + std::string(40, 'x'),
        "1 2570000.1234 430000.5678\r\n2 2570001.1234 430001.5678\r\n   \r\n"
        "3 2570002.1234 430002.5678\r\n\r\n",
    };
    for (const std::string &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row));
        // Both counters start above zero to show that CountLines adds to what it is given. A
        // version that assigned the counts would pass with zeros.
        std::int64_t lines = 5;
        std::int64_t records = 7;
        CountLines(row, lines, records);
        std::int64_t expectedLines = 5;
        std::int64_t expectedRecords = 7;
        CountByLine(row, expectedLines, expectedRecords);
        EXPECT_EQ(lines, expectedLines);
        EXPECT_EQ(records, expectedRecords);
    }
}

// Random blocks of the bytes that matter, every length up to a few chunks
// of sixteen and every position of a blank line's start within one.
TEST(CountLines, AgreesWithTheLinesOnRandomBlocks) {
    // The bytes sit close to the limits of what counts as blank: '!' is the first code after the
    // space, and \x80 and \xff are negative where char is signed. LF stands twice to make short
    // lines more frequent.
    const char alphabet[] = {'\n', '\n', '\r', ' ', '\t', '\0', '1', '.', ',', '\x80', '\xff', '!'};
    // The fixed seed makes each run test the same blocks, so a failure can be repeated.
    std::mt19937 random(20261215);
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 69, which takes in four full chunks of sixteen and a remainder.
        std::string block(random() % 70, ' ');
        // Only the first reach entries of the alphabet are used in a block. Up to 6 they are line
        // ends and blanks alone, so many blocks have no record at all; larger values mix in
        // visible characters.
        const auto reach = 1 + random() % std::size(alphabet);
        for (char &c : block) {
            c = alphabet[random() % reach];
        }
        std::int64_t lines = 0;
        std::int64_t records = 0;
        CountLines(block, lines, records);
        std::int64_t expectedLines = 0;
        std::int64_t expectedRecords = 0;
        CountByLine(block, expectedLines, expectedRecords);
        // ASSERT stops at the first block that disagrees, and so prints one block instead of
        // thousands.
        ASSERT_EQ(lines, expectedLines) << testing::PrintToString(block);
        ASSERT_EQ(records, expectedRecords) << testing::PrintToString(block);
    }
}

TEST(SourceReader, GivesWholeLinesInBlocks) {
    testing_support::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    struct Row {
        const char *name;
        std::string bytes;
        // Sixteen forces lines and line ends across reads; 1 << 20 takes the small files in one
        // go.
        std::size_t blockBytes;
        std::vector<std::string> lines; // as LineCursor gives them
    };
    // Lines of 0 to 22 bytes with every kind of end in turn, so that CRs and
    // their next bytes fall at every place of the reader's 16-byte steps.
    std::string mixedBytes;
    std::vector<std::string> mixedLines;
    // The order matters. A lone CR is followed by a line that ends in CR LF, so even when that
    // line is empty no LF comes directly after the lone CR to merge with it.
    const char *const ends[] = {"\r", "\r\n", "\n", "\r\r\n"};
    for (int i = 0; i < 200; ++i) {
        // Lengths repeat every 23 lines and ends every 4, so a length meets each kind of end
        // within 92 lines. The digit changes from line to line, which makes a lost or joined line
        // visible.
        const std::string line(static_cast<std::size_t>(i % 23), static_cast<char>('0' + i % 10));
        const std::string end = ends[i % 4];
        mixedBytes += line + end;
        mixedLines.push_back(line);
        if (end == "\r\r\n") {
            mixedLines.emplace_back(); // the lone CR ended a line, the CR LF an empty one
        }
    }
    // In "crlf_across_a_read" fifteen digits and the CR fill the 16 bytes of a block, and the LF
    // is the next byte. It must not count as a second line end, so the expected lines are the
    // digits and "2", with no empty line between them.
    const Row rows[] = {
        {"crlf_lines", "1 2 3\r\n4 5 6\r\n", 1 << 20, {"1 2 3", "4 5 6"}},
        {"every_end_at_every_place", mixedBytes, 1 << 20, mixedLines},
        {"every_end_at_every_place_small_blocks", mixedBytes, 16, mixedLines},
        {"no_final_line_end", "1 2 3\n4 5 6", 1 << 20, {"1 2 3", "4 5 6"}},
        {"mark_dropped",
         "\xEF\xBB\xBF"
         "1,2,3\r\n",
         1 << 20,
         {"1,2,3"}},
        {"lines_longer_than_the_block",
         "1 " + std::string(100, '7') + " 3\n4 5 6\n",
         16,
         {"1 " + std::string(100, '7') + " 3", "4 5 6"}},
        {"blank_lines_kept_for_the_parser", "\n\r\n1 2 3\n\n", 16, {"", "", "1 2 3", ""}},
        {"empty_file", "", 16, {}},
        // A lone CR ends a line, wherever the reads cut the file.
        {"cr_only_lines", "1 2 3\r4 5 6\r", 1 << 20, {"1 2 3", "4 5 6"}},
        {"cr_only_lines_small_blocks",
         "1 2 3456789012345\r4 5 6\r7 8 9",
         16,
         {"1 2 3456789012345", "4 5 6", "7 8 9"}},
        {"crlf_across_a_read", std::string(15, '1') + "\r\n2\r\n", 16, {std::string(15, '1'), "2"}},
        {"cr_at_the_very_end", "1 2 3\r", 16, {"1 2 3"}},
        {"lone_cr_then_crlf", "1\r\r\n2\n\r3", 16, {"1", "", "2", "", "3"}},
        {"mark_then_cr_lines",
         "\xEF\xBB\xBF"
         "1,2,3\r4,5,6\r",
         16,
         {"1,2,3", "4,5,6"}},
    };
    for (const Row &row : rows) {
        const std::string path = folder.Put(std::string(row.name) + ".prn", row.bytes);
        // NextBlock() hands out its own buffer; ReadBlock() reads into the
        // caller's, which may be reused and start larger than the block.
        for (const bool own : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (own ? ", ReadBlock" : ", NextBlock"));
            // Each pass opens the file anew, because the previous reader has already run to its
            // end.
            SourceReader reader(path, row.blockBytes);
            std::vector<std::string> lines;
            std::string_view block;
            // For ReadBlock the buffer starts with five stray bytes, which must not turn up in the
            // lines.
            std::string buffer(own ? 5 : 0, 'x');
            while (own ? reader.ReadBlock(buffer, block) : reader.NextBlock(block)) {
                LineCursor cursor(block);
                std::string_view line;
                while (cursor.Next(line)) {
                    // The line is copied into a string: the view refers to a buffer that the next
                    // read may overwrite.
                    lines.emplace_back(line);
                }
            }
            EXPECT_EQ(lines, row.lines);
            // The byte-order mark counts as read although it is dropped from the lines:
            // "mark_dropped" has 10 bytes, 3 of them the mark.
            EXPECT_EQ(reader.BytesRead(), row.bytes.size());
            EXPECT_EQ(reader.HadBom(), row.bytes.starts_with("\xEF\xBB\xBF"));
        }
    }
}

// The line that fits has kMaxLineBytes - 1 digits and so reaches the limit only with its LF. The
// refused one has kMaxLineBytes + 1 digits before its LF.
TEST(SourceReader, RefusesALineOfTheLongestLengthAndMore) {
    testing_support::ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string longest(core::kMaxLineBytes - 1, '7');
    const std::string fits = folder.Put("fits.prn", longest + "\n1 2 3\n");
    const std::string tooLong = folder.Put("long.prn", longest + "77\n");
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "ReadBlock" : "NextBlock");
        // The same buffer serves both files, so for ReadBlock the refused read starts with
        // whatever the first file left in it.
        std::string buffer;
        std::string_view block;
        std::size_t lines = 0;
        SourceReader reader(fits);
        while (own ? reader.ReadBlock(buffer, block) : reader.NextBlock(block)) {
            LineCursor cursor(block);
            std::string_view line;
            while (cursor.Next(line)) {
                // The first line is the long one, and any later one must be the five bytes of "1 2
                // 3", which shows that reading goes on correctly after a line of that size.
                EXPECT_EQ(line.size(), lines == 0 ? longest.size() : 5);
                ++lines;
            }
        }
        EXPECT_EQ(lines, 2u);
        // Constructed outside the try block: opening the file must succeed, and the error has to
        // come from reading it.
        SourceReader refused(tooLong);
        try {
            // The body is empty because only the reads matter; the loop is expected to end by an
            // exception, not by reaching the end of the file.
            while (own ? refused.ReadBlock(buffer, block) : refused.NextBlock(block)) {
            }
            ADD_FAILURE() << "read a line of 16 MiB";
        } catch (const core::Error &e) {
            EXPECT_NE(std::string(e.what()).find("has a line longer than 16 MiB"),
                      std::string::npos)
                << e.what();
        }
    }
}

// Opening happens in the constructor, so a missing file is reported before any block is asked for,
// and the message quotes the path.
TEST(SourceReader, NamesTheFileItCannotOpen) {
    try {
        SourceReader reader("/nonexistent/points.prn");
        ADD_FAILURE() << "opened a missing file";
    } catch (const core::Error &e) {
        EXPECT_NE(std::string(e.what()).find("\"/nonexistent/points.prn\""), std::string::npos)
            << e.what();
    }
}

} // namespace
} // namespace batch
