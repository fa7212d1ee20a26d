#pragma once

#include "ui/prompts.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The texts of the window's file dialogs and of the questions and messages
// around them (UTF-8), exactly as the user sees them.
namespace ui::texts {

// Coordinate files (batch conversion).

/// The filter of the open and save dialogs of coordinate files, in the
/// "caption|pattern|caption|pattern" form. Its entries are numbered from 1:
/// 1 ".prn" (blank-separated), 2 ".txt" (tab-separated), 3 ".csv"
/// (comma-separated), 4 all files; batch::kFilterEntryCount counts them.
inline constexpr std::string_view kBatchFileFilter =
    "带格式的文本文件(空格分隔)(*.prn)|*.prn|文本文件(制表符分隔)(*.txt)|*.txt|"
    "CSV文件(逗号分隔)(*.csv)|*.csv|所有文件(*.*)|*.*";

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

// Parameter files.

/// Title of the save-file dialog of "保存参数".
inline constexpr std::string_view kSaveParameterFileTitle = "保存配置参数文件";
/// Title of the open-file dialog of "载入参数".
inline constexpr std::string_view kLoadParameterFileTitle = "打开配置参数文件";

/// The file-type list of both dialogs, entry 1 first (and selected at the
/// start); calibration::CompleteParameterFileName takes the entry's number.
inline const std::array<FileFilter, 3> kParameterFileFilters = {{
    {QStringLiteral("坐标参数文件(*.pcs)"), QStringLiteral("*.pcs")},
    {QStringLiteral("标准配置文件(*.ini)"), QStringLiteral("*.ini")},
    {QStringLiteral("所有文件(*.*)"), QStringLiteral("*.*")},
}};

/// The message after a save: "参数已保存到：", a line feed, a carriage
/// return, then @p fullPath (the completed file name with its full path).
inline std::string SavedMessage(std::string_view fullPath) {
    std::string text = "参数已保存到：\n\r";
    text += fullPath;
    return text;
}

/// The message after a load.
inline constexpr std::string_view kLoadedMessage = "转换参数已加载";

/// The message after a load that met keys whose values are no numbers:
/// kLoadedMessage, then a line that says they kept their values, then one
/// line per key as calibration::UnreadableValueText writes it
/// ("[54-CJ] a=-2531700,5").
inline std::string LoadedWithUnreadableMessage(const std::vector<std::string> &keys) {
    std::string text(kLoadedMessage);
    text += "\n以下参数无法读取，保持原值：";
    for (const std::string &key : keys) {
        text += '\n';
        text += key;
    }
    return text;
}

} // namespace ui::texts
