#pragma once

#include <string_view>

// The messages the calibration library returns for the window to show
// (UTF-8). Nothing here depends on Qt.
namespace calibration {

/// The delete input box holds no whole number (ChoosePointToDelete).
inline constexpr std::string_view kNoValidPointNumberMessage = "请输入有效的校验点序号";
/// The number entered is no point of the list: 0 or below, or above
/// PointCount() (ChoosePointToDelete).
inline constexpr std::string_view kNoSuchPointMessage = "请选择已输入的校验点";

} // namespace calibration
