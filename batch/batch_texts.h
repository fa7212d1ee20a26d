#pragma once

#include "batch_reader.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace batch {

/// The filter of the open and save dialogs of coordinate files, in the
/// "caption|pattern|caption|pattern" form. Its entries are numbered from 1:
/// 1 ".prn" (blank-separated), 2 ".txt" (tab-separated), 3 ".csv"
/// (comma-separated), 4 all files.
inline constexpr std::string_view kBatchFileFilter =
    "带格式的文本文件(空格分隔)(*.prn)|*.prn|文本文件(制表符分隔)(*.txt)|*.txt|"
    "CSV文件(逗号分隔)(*.csv)|*.csv|所有文件(*.*)|*.*";

/// The number of filter entries: one for each of kFileKinds, in its order,
/// then "all files".
inline constexpr int kFilterEntryCount = static_cast<int>(std::size(kFileKinds)) + 1;

/// Title of the dialog that opens a coordinate file for a run.
inline constexpr std::string_view kOpenDialogTitle = "打开批量坐标文件";
/// Caption and prompt of the box that asks for the separator of a file
/// opened under the last filter entry.
inline constexpr std::string_view kSeparatorBoxCaption = "坐标分隔符";
inline constexpr std::string_view kSeparatorBoxPrompt = "请输入您用于分隔坐标的分隔符";

/// Title of the dialog that saves the result file.
inline constexpr std::string_view kSaveDialogTitle = "保存批量坐标文件";
/// Caption and text of the question whether to save in the source's format.
inline constexpr std::string_view kSameFormatQuestionCaption = "确认坐标文件格式";
inline constexpr std::string_view kSameFormatQuestionText =
    "是否要以与源坐标文件相同的格式保存坐标？";
/// Caption and prompt of the box that asks for a new separator.
inline constexpr std::string_view kNewSeparatorBoxCaption = "新坐标文件分隔符";
inline constexpr std::string_view kNewSeparatorBoxPrompt = "请指定坐标文件的分隔符";

/// The caption shown during a run: @p frameCaption (such as "批量坐标转换"),
/// "→已转换：", @p lineCount and "个坐标", as in
/// "批量坐标转换→已转换：25个坐标".
inline std::string ProgressCaption(std::string_view frameCaption, std::int64_t lineCount) {
    std::string text(frameCaption);
    text += "→已转换：";
    text += std::to_string(lineCount);
    text += "个坐标";
    return text;
}

} // namespace batch
