// The texts of the file dialogs and of the messages around them.
#include "ui/file_texts.h"

#include "tests/ui/qstring_printer.h"

#include <gtest/gtest.h>

namespace ui::texts {
namespace {

TEST(BatchTexts, ProgressCaption) {
    EXPECT_EQ(ProgressCaption("批量坐标转换", 25), "批量坐标转换→已转换：25个坐标");
    EXPECT_EQ(kBatchFileFilter,
              "带格式的文本文件(空格分隔)(*.prn)|*.prn|文本文件(制表符分隔)(*.txt)|"
              "*.txt|CSV文件(逗号分隔)(*.csv)|*.csv|所有文件(*.*)|*.*");
}

TEST(ParameterFileMessages, AreTheWindowsTexts) {
    EXPECT_EQ(SavedMessage("/home/survey/a.pcs"), "参数已保存到：\n\r/home/survey/a.pcs");
    EXPECT_EQ(kLoadedMessage, "转换参数已加载");
    EXPECT_EQ(kParameterFileFilters[0].label, QStringLiteral("坐标参数文件(*.pcs)"));
    EXPECT_EQ(kParameterFileFilters[2].pattern, QStringLiteral("*.*"));
}

} // namespace
} // namespace ui::texts
