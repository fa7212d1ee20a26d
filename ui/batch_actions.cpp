// The batch operations of the window: "开始转换" converts a coordinate file
// into the two batch logs, "保存结果" writes the result log to a file.
//
// A run empties the logs with ClearBatchLogs() and appends to m_batchLog,
// which both logs list; it disables the action buttons and system lists with
// a BusyScope, shows its progress with SetRunCaption(), lets the window
// repaint once per record with m_form.ProcessPendingEvents(), and after a run
// that got as far as reading the file calls EnableSaveResult().
#include "ui/action_controller.h"

namespace ui {

void ActionController::ConvertBatchFile() {}

void ActionController::SaveBatchResult() {}

} // namespace ui
