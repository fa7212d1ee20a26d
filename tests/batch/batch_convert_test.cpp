/*
 * Checks that ConvertBatchStream writes the same bytes, and fails with the same error text, as
 * running a batch and then saving its log. RunAndSave produces the expected text, so the
 * parameterized rows state only inputs and no outputs. ManyRecords builds input with blank lines,
 * zero records and an optional bad field, and CrLineEnds turns such input into text with lone CRs.
 * The plain tests after them cover a large file written to disk, a different output separator with
 * progress reports, and the error for a missing file.
 */
#include "batch/batch_convert.h"
#include "batch/batch_result_writer.h"
#include "batch/batch_run.h"
#include "core/atomic_file.h"
#include "core/error.h"
#include "core/parameter_store.h"

#include "batch_test_support.h"

#include "tests/support/memory_bytes.h"
#include "tests/support/row_name.h"

#include <gtest/gtest.h>

namespace batch {
namespace {

using testing_support::ScratchFolder;
using testing_support::Slurp;

using ::testing_support::StringSink;

// Both sides of a comparison get their transform from this one call, so a difference in bytes
// cannot come from different parameters.
core::PreparedTransform From54ToCJ() {
    return testing_support::DefaultForward(core::Slot::S54_CJ);
}

// What the window writes: a run, then a save in the source's format.
std::string RunAndSave(const ScratchFolder &folder, const std::string &path,
                       const std::string &separator, std::string *error) {
    BatchState state;
    BatchLog log;
    *error = testing_support::RunAll(path, separator, From54ToCJ(), state, log);
    // The save follows even when the run reported an error, so the text still holds the rows
    // logged before the failing line. The separator comes from the state after the run, since the
    // one passed in is empty for rows whose extension settles the format.
    const std::string out = folder.PathOf("saved");
    SaveBatchResult(out, log, state.SourceSeparator);
    return Slurp(out);
}

// One input file and the separator given with it. There is no expected output here: the test
// derives it from RunAndSave.
struct StreamRow {
    const char *name;
    // The extension matters: .prn, .txt and .csv select a format by themselves, while .dat relies
    // on the separator below.
    const char *file;
    std::string bytes;
    const char *separator;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StreamRow. Without it a failing row would be printed as raw object bytes.
void PrintTo(const StreamRow &row, std::ostream *os) {
    *os << row.name;
}

class ConvertBatchStreamTest : public testing::TestWithParam<StreamRow> {};

// The command line writes exactly what the window saves, whatever the number
// of threads and the size of the blocks, and up to the same line on an error.
TEST_P(ConvertBatchStreamTest, GivesTheBytesOfARunAndASave) {
    const StreamRow &row = GetParam();
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.Put(row.file, row.bytes);
    std::string windowError;
    const std::string saved = RunAndSave(folder, path, row.separator, &windowError);
    for (const unsigned threads : {1u, 3u}) {
        // Sixteen bytes is less than one ordinary record ("1001 2570001.1234 429999.5" has 26), so
        // lines outgrow the block. One MiB holds any of the row files whole.
        for (const std::size_t blockBytes : {std::size_t{16}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, blocks of " +
                         std::to_string(blockBytes));
            StreamOptions options;
            options.separator = row.separator;
            options.threads = threads;
            options.blockBytes = blockBytes;
            StringSink sink;
            std::string error;
            // The error is caught rather than left to end the test, because the rows written
            // before it must still be compared. If nothing is thrown, error stays empty and the
            // window's error must be empty too.
            try {
                ConvertBatchStream(path, From54ToCJ(), options, sink);
            } catch (const core::Error &e) {
                error = e.what();
            }
            EXPECT_EQ(sink.text, saved);
            EXPECT_EQ(error, windowError);
        }
    }
}

// Record 1 reads "1001 2570001.1234 429999.5" with a blank as separator. At @p badAt the x field
// becomes "x", which is no number; 0 means no bad record, as i starts at 1.
std::string ManyRecords(int count, const char *separator, int badAt) {
    std::string bytes;
    for (int i = 1; i <= count; ++i) {
        bytes += std::to_string(1000 + i) + separator;
        bytes += i == badAt ? "x" : std::to_string(2570000 + i) + ".1234";
        bytes += std::string(separator) + std::to_string(430000 - i) + ".5\r\n";
        if (i % 7 == 0) {
            bytes += "\r\n";
        }
        // Zero coordinates are read as a record but give no output row: the progress test below
        // counts them in passes and not in written.
        if (i % 11 == 0) {
            bytes += std::to_string(i) + separator + "0" + separator + "0\r\n";
        }
    }
    return bytes;
}

// @p bytes with every CR LF made a lone CR.
std::string CrLineEnds(std::string bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only an LF right after a CR is dropped, so "1\r\n2\n" becomes "1\r2\n". The test for i
        // == 0 comes first to keep bytes[i - 1] inside the string.
        if (bytes[i] != '\n' || i == 0 || bytes[i - 1] != '\r') {
            out += bytes[i];
        }
    }
    return out;
}

// Byte strings are split after a hex escape because the escape would otherwise swallow the digits
// that follow: "\xAC2570000" would be read as one huge escape. The GBK row holds the comma as A3
// AC in the file but gives the separator as an ordinary literal.
INSTANTIATE_TEST_SUITE_P(
    Files, ConvertBatchStreamTest,
    testing::Values(
        StreamRow{
            .name = "prn", .file = "a.prn", .bytes = ManyRecords(300, " ", 0), .separator = ""},
        StreamRow{.name = "txt_upper_case",
                  .file = "a.TXT",
                  .bytes = ManyRecords(300, "\t", 0),
                  .separator = ""},
        StreamRow{.name = "csv_without_final_line_end",
                  .file = "a.csv",
                  .bytes = "1,2570000,430000\r\n2,1,2",
                  .separator = ""},
        StreamRow{.name = "typed_two_semicolons",
                  .file = "a.dat",
                  .bytes = ManyRecords(300, ";;", 0),
                  .separator = ";;"},
        StreamRow{.name = "gbk_full_width_comma",
                  .file = "a.dat",
                  .bytes = "1\xA3\xAC"
                           "2570000\xA3\xAC"
                           "430000\xA3\xAC\xB2\xE2\r\n",
                  .separator = "，"},
        StreamRow{.name = "utf8_with_mark",
                  .file = "a.csv",
                  .bytes = "\xEF\xBB\xBF"
                           "1,2570000,430000\r\n",
                  .separator = ""},
        StreamRow{.name = "mark_only", .file = "a.csv", .bytes = "\xEF\xBB\xBF", .separator = ""},
        StreamRow{.name = "empty", .file = "a.csv", .bytes = "", .separator = ""},
        StreamRow{.name = "error_in_a_late_block",
                  .file = "a.csv",
                  .bytes = ManyRecords(300, ",", 250),
                  .separator = ""},
        StreamRow{.name = "error_on_the_first_line",
                  .file = "a.csv",
                  .bytes = "1,2\r\n",
                  .separator = ""},
        StreamRow{.name = "short_line",
                  .file = "a.prn",
                  .bytes = ManyRecords(20, " ", 0) + "7 1\r\n",
                  .separator = ""},
        StreamRow{.name = "cr_line_ends",
                  .file = "a.csv",
                  .bytes = CrLineEnds(ManyRecords(300, ",", 250)),
                  .separator = ""},
        StreamRow{.name = "cr_line_ends_prn",
                  .file = "a.prn",
                  .bytes = CrLineEnds(ManyRecords(300, " ", 0)),
                  .separator = ""}),
    ::testing_support::RowName());

// Several megabytes through the default blocks into a file: the blocks
// written straight to the file, the writeback started as they go, and the
// window's save (which goes through the same file writer) agree byte for byte
// — with a byte-order mark too, which is written before the first block.
TEST(ConvertBatchStream, LargeFileIsWrittenAsTheWindowSavesIt) {
    struct Source {
        const char *name;
        std::string bytes;
    };
    const Source sources[] = {
        {"big.prn", ManyRecords(200000, " ", 0)},
        {"big.csv", "\xEF\xBB\xBF" + ManyRecords(200000, ",", 0)},
    };
    for (const Source &source : sources) {
        SCOPED_TRACE(source.name);
        ScratchFolder folder;
        ASSERT_TRUE(folder.Ok());
        const std::string path = folder.Put(source.name, source.bytes);
        std::string windowError;
        const std::string saved = RunAndSave(folder, path, "", &windowError);
        ASSERT_EQ(windowError, "");
        // Guards the purpose of the test: if the generated rows became much shorter, the
        // comparison would no longer cover megabytes of output.
        ASSERT_GT(saved.size(), std::size_t{5} << 20);

        class FileSink : public core::ByteSink {
        public:
            explicit FileSink(const std::string &target) : file(target) {}
            void Write(std::string_view bytes) override { file.Write(bytes); }
            // Public so that the test can commit the file itself once the stream has returned.
            core::AtomicFile file;
        };
        const std::string out = folder.PathOf("streamed");
        FileSink sink(out);
        const StreamSummary summary = ConvertBatchStream(path, From54ToCJ(), StreamOptions{}, sink);
        // The commit must come before the target is read back below.
        sink.file.Commit();
        // 200000 records plus 18181 zero records, one after every eleventh.
        EXPECT_EQ(summary.passes, 200000 + 200000 / 11);
        // Compared with == inside EXPECT_TRUE so that a failure does not print megabytes of both
        // strings.
        EXPECT_TRUE(Slurp(out) == saved) << "the streamed file differs from the saved one";
    }
}

TEST(ConvertBatchStream, OtherOutputSeparatorAndProgress) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string bytes = ManyRecords(5000, " ", 0);
    const std::string path = folder.Put("a.prn", bytes);
    StreamOptions options;
    options.outSeparator = "|";
    // The input is over 140000 bytes, so blocks of 4096 give many steps for the progress checks.
    options.blockBytes = 4096;
    options.threads = 2;
    StringSink sink;
    std::vector<core::StreamProgress> seen;
    // The callback appends to seen without a lock, so the test relies on the calls coming one at a
    // time even with two threads.
    const StreamSummary summary =
        ConvertBatchStream(path, From54ToCJ(), options, sink,
                           [&](const core::StreamProgress &p) { seen.push_back(p); });
    // The output row starts with 1 although the first record's point number is 1001.
    EXPECT_EQ(sink.text.substr(0, sink.text.find('\r')), "1|40156.8534|43391.4725");
    EXPECT_EQ(summary.passes, 5000 + 5000 / 11);
    EXPECT_EQ(summary.written, 5000);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().bytesDone, bytes.size());
    EXPECT_EQ(seen.back().fileBytes, bytes.size());
    // Progress must rise strictly: a repeated or out-of-order report fails here, and the last one
    // must equal the file size.
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_LT(seen[i - 1].bytesDone, seen[i].bytesDone);
    }
}

TEST(ConvertBatchStream, NamesAMissingFile) {
    StringSink sink;
    try {
        ConvertBatchStream("/nonexistent/a.prn", From54ToCJ(), StreamOptions{}, sink);
        // Reached only when no exception was thrown, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE() << "read a missing file";
    } catch (const core::Error &e) {
        EXPECT_NE(std::string(e.what()).find("\"/nonexistent/a.prn\""), std::string::npos);
    }
}

} // namespace
} // namespace batch
