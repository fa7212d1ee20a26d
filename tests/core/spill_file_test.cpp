/*
 * Writes numbered lines to a spill file and checks that its readers give the same bytes back in
 * order, whether the text stays in memory or outgrows its allowance. Each case sets the allowance
 * and the number of writes, and the expected text is built alongside to check size, place and
 * content. A separate test takes two readers one after the other from the same file.
 */
#include "core/spill_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Everything a reader gives, read in pieces of @p piece bytes.
std::string ReadAll(core::ByteSource &source, std::size_t piece) {
    std::string all;
    std::string buffer(piece, '\0');
    // A read of zero bytes ends the loop. A short read does not, so just the n bytes filled are
    // appended.
    while (const std::size_t n = source.Read(buffer.data(), buffer.size())) {
        all.append(buffer.data(), n);
    }
    return all;
}

struct SpillCase {
    const char *what;
    std::size_t memoryBytes;
    std::size_t writes;
};

class SpillFileTest : public testing::TestWithParam<SpillCase> {};

TEST_P(SpillFileTest, ReadsBackWhatWasWrittenInOrder) {
    const SpillCase &c = GetParam();
    core::SpillFile spill(c.memoryBytes);
    std::string expected;
    for (std::size_t i = 0; i < c.writes; ++i) {
        const std::string line =
            "P" + std::to_string(i) + ",3380000." + std::to_string(i % 997) + ",38500000.25,12.5\n";
        spill.Write(line);
        expected += line;
    }
    EXPECT_EQ(spill.Size(), expected.size());
    // The allowance is inclusive: text of exactly memoryBytes still counts as in memory.
    EXPECT_EQ(spill.InMemory(), expected.size() <= c.memoryBytes);
    const auto reader = spill.Reader("\"points\"");
    EXPECT_EQ(reader->Name(), "\"points\"");
    EXPECT_EQ(reader->Size(), expected.size());
    EXPECT_EQ(ReadAll(*reader, 4093), expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SpillFileTest,
                         testing::Values(SpillCase{"Nothing", 64, 0},
                                         SpillCase{"InMemory", 1 << 20, 100},
                                         SpillCase{"JustOverMemory", 100, 3},
                                         // Past the write buffer more than once.
                                         SpillCase{"ManyBuffers", 1 << 10, 120000}),
                         [](const auto &info) { return std::string(info.param.what); });

TEST(SpillFile, AReaderCanBeTakenAgain) {
    // The text is 23 bytes in a single write against an allowance of 8. Each reader then has to
    // start at the first byte, whatever the one before it consumed.
    core::SpillFile spill(8);
    spill.Write("first line\nsecond line\n");
    EXPECT_FALSE(spill.InMemory());
    EXPECT_EQ(ReadAll(*spill.Reader("a"), 5), "first line\nsecond line\n");
    EXPECT_EQ(ReadAll(*spill.Reader("b"), 100), "first line\nsecond line\n");
}

} // namespace
