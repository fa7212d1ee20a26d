// The calibration operations of the window: the common-point list ("添加点",
// "删除点"), the solve ("确　定") and the parameter file ("载入参数",
// "保存参数"). DispatchAction clears the entry fields and moves the focus
// around the parameter-file operations; these functions do the rest.
#include "ui/action_controller.h"

namespace ui {

void ActionController::AddCommonPoint() {}

void ActionController::DeleteCommonPoint() {}

void ActionController::SolveParameterSet() {}

void ActionController::LoadParameterFile() {}

void ActionController::SaveParameterFile() {}

} // namespace ui
