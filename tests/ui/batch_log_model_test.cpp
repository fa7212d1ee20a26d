// The batch log lists: newest entry first, fed from a source without
// copying it.
#include "ui/batch_log_model.h"

#include "batch/batch_log.h"

#include "tests/support/row_name.h"

#include <gtest/gtest.h>

#include <QPersistentModelIndex>

#include <string>

namespace ui {
namespace {

// A log of any length whose entries are made on request.
class CountingLog : public batch::EntrySource {
public:
    // Tests set this directly to grow the log between looks; no entries are stored, so five
    // million cost nothing.
    std::size_t count = 0;
    // Mutable because EntryText is const yet has to count its calls.
    mutable std::size_t reads = 0;

    std::size_t EntryCount() const override { return count; }
    // Index 0 is the oldest entry and gets number 1, so index 4 yields "5:(1.0000,2.0000)". The
    // coordinates are constant, which leaves the number as the part that tells rows apart.
    std::string EntryText(std::size_t oldestFirstIndex) const override {
        ++reads;
        return std::to_string(oldestFirstIndex + 1) + ":(1.0000,2.0000)";
    }
};

// An invalid variant turns into an empty string here, so tests for missing rows call data()
// themselves and check isValid().
QString Row(const BatchLogModel &model, int row) {
    return model.data(model.index(row), Qt::DisplayRole).toString();
}

class BatchLogModelTest : public ::testing::Test {
protected:
    // Connected before the test body runs, so a reset caused by SetSource is counted too; tests
    // that care about later resets take a baseline first.
    void SetUp() override {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex &, int first, int last) {
                             // Both ends are inclusive: {0, 1} means two rows.
                             inserted.push_back({first, last});
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
    }

    BatchLogModel model;
    std::vector<std::pair<int, int>> inserted;
    int resets = 0;
};

TEST_F(BatchLogModelTest, ListsTheNewestEntryFirst) {
    batch::BatchLog log;
    log.AddSource(1, 100.5L, 200.25L);
    log.AddSource(2, 101, 201);
    model.SetSource(&log.SourceEntries());
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(Row(model, 0), QStringLiteral("2:(101.0000,201.0000)"));
    EXPECT_EQ(Row(model, 1), QStringLiteral("1:(100.5000,200.2500)"));
    // Two entries fill rows 0 and 1, so row 2 is the first one past the end.
    EXPECT_FALSE(model.data(model.index(2), Qt::DisplayRole).isValid());
}

TEST_F(BatchLogModelTest, NewEntriesArriveAsRowsOnTop) {
    batch::BatchLog log;
    model.SetSource(&log.SourceEntries());
    model.Sync(0);
    log.AddSource(1, 1, 1);
    model.Sync(0);
    log.AddSource(2, 2, 2);
    log.AddSource(3, 3, 3);
    model.Sync(0);
    model.Sync(0); // nothing new
    // The first pair is entry 1 alone; the second is entries 2 and 3 arriving in one batch. The
    // Sync with nothing new must add no pair.
    EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}}));
    EXPECT_EQ(Row(model, 0), QStringLiteral("3:(3.0000,3.0000)"));
    EXPECT_EQ(Row(model, 2), QStringLiteral("1:(1.0000,1.0000)"));
}

TEST_F(BatchLogModelTest, AClearedLogReloads) {
    batch::BatchLog log;
    log.AddSource(1, 1, 1);
    model.SetSource(&log.SourceEntries());
    const int resetsAfterSource = resets;

    // Cleared and refilled to the same length between two looks.
    log.Clear();
    // The length is 1 before and after, so the count cannot reveal the change; the new generation
    // passed to Sync has to.
    log.AddSource(1, 9, 9);
    model.Sync(1);
    EXPECT_EQ(resets, resetsAfterSource + 1);
    EXPECT_EQ(Row(model, 0), QStringLiteral("1:(9.0000,9.0000)"));

    // Shrunk without a new generation.
    log.Clear();
    // The generation is still 1, so here the drop from one entry to none must be enough to cause
    // the reset.
    model.Sync(1);
    EXPECT_EQ(resets, resetsAfterSource + 2);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(BatchLogModelTest, MillionsOfEntriesAreReadOnlyWhereShown) {
    CountingLog log;
    log.count = 5'000'000;
    model.SetSource(&log);
    model.Sync(0);
    EXPECT_EQ(model.rowCount(), 5'000'000);
    EXPECT_EQ(Row(model, 0), QStringLiteral("5000000:(1.0000,2.0000)"));
    EXPECT_EQ(Row(model, 4'999'999), QStringLiteral("1:(1.0000,2.0000)"));
    // One read for each Row call above: neither Sync nor rowCount may fetch entry text.
    EXPECT_EQ(log.reads, 2u);
}

// When a run ends the limit is lifted: the rows shown stay where they are,
// with the current row, and only the entries not yet shown are added.
struct LiftCase {
    const char *name;
    std::size_t duringRun; ///< entries at the last look during the run
    std::size_t atTheEnd;  ///< entries when the limit is lifted
    int heldRow;           ///< a row held (current) during the run
    // Equals heldRow plus the entries added since the last look, as newer entries go in above: 3 +
    // (1510 - 1500) = 13.
    int heldRowAfter;      ///< where that row stands afterwards
};

class LiftLimitTest : public BatchLogModelTest, public ::testing::WithParamInterface<LiftCase> {};

TEST_P(LiftLimitTest, KeepsTheRowsShownWithoutReloading) {
    const LiftCase &c = GetParam();
    CountingLog log;
    model.SetSource(&log);
    model.SetLiveRowLimit(BatchLogModel::kLiveRowLimit);
    log.count = c.duringRun;
    model.Sync(0);
    // Qt moves a persistent index along with inserted rows, so it follows the entry rather than
    // the position. It is taken after Sync because the row must exist first.
    const QPersistentModelIndex held = model.index(c.heldRow);
    const QString heldText = Row(model, c.heldRow);
    const int resetsDuringRun = resets;

    log.count = c.atTheEnd;
    // Lifting the limit and growing the log reach the model in the same Sync, so rows may be
    // needed both above and below those shown.
    model.SetLiveRowLimit(0);
    model.Sync(0);
    EXPECT_EQ(resets, resetsDuringRun);
    EXPECT_EQ(model.rowCount(), static_cast<int>(c.atTheEnd));
    EXPECT_EQ(held.row(), c.heldRowAfter);
    // The same entry must still be under the index. With 1500 entries row 3 shows number 1497;
    // with 1510, row 13 does (1510 - 13).
    EXPECT_EQ(Row(model, held.row()), heldText);
    EXPECT_EQ(Row(model, 0), QString::number(c.atTheEnd) + QStringLiteral(":(1.0000,2.0000)"));
    // The bottom row must be entry 1, which proves the older entries were filled in down to the
    // first.
    EXPECT_EQ(Row(model, static_cast<int>(c.atTheEnd) - 1), QStringLiteral("1:(1.0000,2.0000)"));
}

// Names the row in test listings.
void PrintTo(const LiftCase &row, std::ostream *os) {
    *os << row.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LiftLimitTest,
                         ::testing::Values(LiftCase{.name = "AllShown",
                                                    .duringRun = 2,
                                                    .atTheEnd = 2,
                                                    .heldRow = 0,
                                                    .heldRowAfter = 0},
                                           LiftCase{.name = "NewestShown",
                                                    .duringRun = 1500,
                                                    .atTheEnd = 1500,
                                                    .heldRow = 3,
                                                    .heldRowAfter = 3},
                                           LiftCase{.name = "MoreSinceTheLastLook",
                                                    .duringRun = 1500,
                                                    .atTheEnd = 1510,
                                                    .heldRow = 3,
                                                    .heldRowAfter = 13},
                                           LiftCase{.name = "AllShownAndMore",
                                                    .duringRun = 2,
                                                    .atTheEnd = 5,
                                                    .heldRow = 1,
                                                    .heldRowAfter = 4}),
                         ::testing_support::RowName());

TEST_F(BatchLogModelTest, NoSourceShowsNothing) {
    // A null source is a valid state: Sync must cope with it, and the model then acts as an empty
    // list.
    model.SetSource(nullptr);
    model.Sync(0);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
}

} // namespace
} // namespace ui
