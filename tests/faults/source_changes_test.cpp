// A source file that changes under a run: one deleted while it is read is
// still read whole (the open file stays readable), one cut short ends the run
// with a message that names it instead of passing for complete.
#include "batch/batch_log.h"
#include "batch/batch_reader.h"
#include "batch/batch_run.h"
#include "batch/batch_state.h"
#include "core/error.h"
#include "core/parameter_store.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kPoints = 200'000; // several read blocks

class SourceChanges : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scratch.Ok());
        m_folder = m_scratch.Path();
        m_source = m_folder + "/测量 点.csv";
        std::ofstream file(m_source, std::ios::binary);
        for (int i = 1; i <= kPoints; ++i) {
            file << i << ',' << 2570000 + i % 1000 << ".1234," << 430000 + i % 777 << ".5678\r\n";
        }
    }

    // Steps a run until it has converted @p records, then lets @p change
    // happen, then steps it to its end.
    void RunWith(int records, const std::function<void()> &change) {
        const core::ParameterStore store;
        const core::PreparedTransform transform(store.Get(core::Slot::S54_CJ),
                                                core::TransformDirection::Forward);
        batch::BatchRun run(m_source, "", transform, m_state, m_log);
        while (m_log.ResultCount() < static_cast<std::size_t>(records) && !run.Step(1000)) {
        }
        change();
        while (!run.Step(1000)) {
        }
    }

    testing_support::ScratchFolder m_scratch;
    std::string m_folder;
    std::string m_source;
    batch::BatchState m_state;
    batch::BatchLog m_log;
};

TEST_F(SourceChanges, DeletedWhileReadIsStillReadWhole) {
    RunWith(1000, [&] { fs::remove(m_source); });
    EXPECT_EQ(m_log.ResultCount(), static_cast<std::size_t>(kPoints));
    EXPECT_EQ(m_state.LineCount, kPoints);
}

TEST_F(SourceChanges, CutShortWhileReadEndsWithAMessage) {
    try {
        RunWith(1000, [&] { fs::resize_file(m_source, 4096); });
        ADD_FAILURE() << "the run passed for complete with " << m_log.ResultCount() << " points";
    } catch (const core::Error &e) {
        EXPECT_NE(std::string(e.what()).find(m_source), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("became shorter"), std::string::npos) << e.what();
    }
    // What was converted before stays.
    EXPECT_GE(m_log.ResultCount(), 1000u);
    EXPECT_LT(m_log.ResultCount(), static_cast<std::size_t>(kPoints));
}

TEST_F(SourceChanges, StreamingReaderNoticesACutToo) {
    batch::SourceReader reader(m_source, 64 << 10);
    std::string buffer;
    std::string_view block;
    ASSERT_TRUE(reader.ReadBlock(buffer, block));
    fs::resize_file(m_source, 100);
    try {
        while (reader.ReadBlock(buffer, block)) {
        }
        ADD_FAILURE() << "the cut went unnoticed";
    } catch (const core::Error &e) {
        EXPECT_NE(std::string(e.what()).find(m_source), std::string::npos) << e.what();
    }
}

} // namespace
