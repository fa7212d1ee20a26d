#pragma once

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

} // namespace calibration
