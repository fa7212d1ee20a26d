// The batch log lists while a run adds entries: only the newest rows, updated
// in place, then the whole log once the run is over.
#include "ui/batch_log_model.h"

#include "batch/batch_log.h"
#include "tests/ui/qstring_printer.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace ui {
namespace {

class BatchLogLimitTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(
            &model, &QAbstractItemModel::rowsInserted,
            [this](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex &top, const QModelIndex &bottom) {
                             changed.push_back({top.row(), bottom.row()});
                         });
        model.SetSource(&log.SourceEntries());
        model.Sync(generation);
        resets = 0;
    }

    // Appends entries numbered up to @p last, as a slice of a run does.
    void AddUpTo(int last) {
        for (int n = static_cast<int>(log.SourceCount()) + 1; n <= last; ++n) {
            log.AddSource(n, n, n);
        }
    }

    // The numbers the rows show, top first.
    QStringList Numbers() const {
        QStringList numbers;
        for (int row = 0; row < model.rowCount(); ++row) {
            numbers << model.data(model.index(row)).toString().section(QLatin1Char(':'), 0, 0);
        }
        return numbers;
    }

    batch::BatchLog log;
    BatchLogModel model;
    std::uint64_t generation = 1;
    int resets = 0;
    int inserted = 0;
    std::vector<std::pair<int, int>> changed;
};

TEST_F(BatchLogLimitTest, GrowingLogShowsItsNewestEntriesThenAllOfThem) {
    model.SetLiveRowLimit(3);
    struct Step {
        const char *name;
        int last; ///< the log holds entries 1 to last
        QStringList rows;
    };
    const Step steps[] = {
        {"BelowTheLimit", 2, {"2", "1"}},
        {"ReachesTheLimit", 4, {"4", "3", "2"}},
        {"BeyondIt", 9, {"9", "8", "7"}},
        {"NothingNew", 9, {"9", "8", "7"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        AddUpTo(step.last);
        model.Sync(generation);
        EXPECT_EQ(Numbers(), step.rows);
    }
    // One reset when the run's entries began to arrive, then updates in place.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{1, 2}, {0, 2}}));

    model.SetLiveRowLimit(0);
    model.Sync(generation);
    EXPECT_EQ(Numbers(), (QStringList{"9", "8", "7", "6", "5", "4", "3", "2", "1"}));
    // The older entries come in below the rows shown, without a reload.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(inserted, 1 + 6);
}

TEST_F(BatchLogLimitTest, LogThatDoesNotGrowStaysWhole) {
    AddUpTo(5);
    model.Sync(generation);
    model.SetLiveRowLimit(3); // a save: the entries stay as they are
    model.Sync(generation);
    model.SetLiveRowLimit(0);
    model.Sync(generation);
    EXPECT_EQ(Numbers(), (QStringList{"5", "4", "3", "2", "1"}));
    EXPECT_EQ(resets, 0);
}

TEST_F(BatchLogLimitTest, ClearedAndRefilledLogStartsAgain) {
    model.SetLiveRowLimit(3);
    AddUpTo(5);
    model.Sync(generation);
    log.Clear();
    ++generation;
    AddUpTo(4);
    model.Sync(generation);
    EXPECT_EQ(Numbers(), (QStringList{"4", "3", "2"}));
    log.Clear();
    ++generation;
    model.Sync(generation); // emptied while limited
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
} // namespace ui
