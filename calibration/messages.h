#pragma once

#include <array>
#include <string>
#include <string_view>

// The fixed texts the window shows around calibration (UTF-8). The window
// shows them as they stand; nothing here depends on Qt.
namespace calibration {

// Entering calibration and solving.

/// No pair of two different systems is chosen ("校验参数").
inline constexpr std::string_view kChooseSystemsMessage = "请先选择转换前后的坐标系";
/// A solve with fewer than two common points ("确　定").
inline constexpr std::string_view kTooFewPointsMessage =
    "请至少输入两组校验用公共点方可计算转换参数";
/// A solve that replaced its set.
inline constexpr std::string_view kSolvedMessage = "参数校验完成";

// Common points.

/// One of point A's four fields is empty or no number ("添加点").
inline constexpr std::string_view kAddPointMessage =
    "请正确输入转换前后的公共点坐标后再点击“添加点”按钮";
/// "删除点" with an empty list.
inline constexpr std::string_view kNothingToDeleteMessage = "尚未输入公共校验点坐标，无法删除";
/// Title of the delete input box.
inline constexpr std::string_view kDeleteTitle = "删除公共校验点";
/// Prompt of the delete input box.
inline constexpr std::string_view kDeletePrompt = "请输入需要删除的点号";
/// The delete input box holds no whole number.
inline constexpr std::string_view kNoValidPointNumberMessage = "请输入有效的校验点序号";
/// The number entered is no point of the list (0 or below, or above PointCount()).
inline constexpr std::string_view kNoSuchPointMessage = "请选择已输入的校验点";

// Parameter file.

/// Title of the save-file dialog of "保存参数".
inline constexpr std::string_view kSaveParameterFileTitle = "保存配置参数文件";
/// Title of the open-file dialog of "载入参数".
inline constexpr std::string_view kLoadParameterFileTitle = "打开配置参数文件";

/// One entry of the file-type list of both dialogs.
struct FileFilter {
    std::string_view display; ///< "坐标参数文件(*.pcs)"
    std::string_view pattern; ///< "*.pcs"
};

/// The file-type list of both dialogs, entry 1 first (and selected at the
/// start); CompleteParameterFileName takes the entry's number.
inline constexpr std::array<FileFilter, 3> kParameterFileFilters = {{
    {"坐标参数文件(*.pcs)", "*.pcs"},
    {"标准配置文件(*.ini)", "*.ini"},
    {"所有文件(*.*)", "*.*"},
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

} // namespace calibration
