#pragma once

#include <QString>

// The fixed texts of the window: captions, prompts and messages, exactly as
// the user sees them. "\u3000" is the full-width space that two-character
// button captions hold between their characters.
namespace ui::texts {

/// The application title: task bar, message boxes.
inline const QString kAppTitle = QStringLiteral("Tessaro");
/// Ends the window caption after the version and a full-width space.
inline const QString kEditionLabel = QStringLiteral("正式版");

// System lists: the prompts shown while no system is chosen.
inline const QString kSourcePrompt = QStringLiteral("转换前坐标系");
inline const QString kTargetPrompt = QStringLiteral("转换后坐标系");

// Modes: the captions of the mode buttons and of the mode frame.
inline const QString kSingleMode = QStringLiteral("独立坐标转换");
inline const QString kBatchMode = QStringLiteral("批量坐标转换");
inline const QString kCalibrationSuffix = QStringLiteral("[校验参数]");

// Home page.
inline const QString kTitle = QStringLiteral("Tessaro");
inline const QString kHelp = QStringLiteral("说\u3000明");
inline const QString kExit = QStringLiteral("退\u3000出");

// Action buttons.
inline const QString kConvert = QStringLiteral("计\u3000算");
inline const QString kCalibrate = QStringLiteral("校验参数");
inline const QString kClear = QStringLiteral("清\u3000空");
inline const QString kBack = QStringLiteral("返\u3000回");
inline const QString kStartBatch = QStringLiteral("开始转换");
inline const QString kSaveResult = QStringLiteral("保存结果");
inline const QString kLoadParameters = QStringLiteral("载入参数");
inline const QString kSolve = QStringLiteral("确\u3000定");
inline const QString kSaveParameters = QStringLiteral("保存参数");

/// Shown on the mode frame's line, beside a batch run's progress.
inline const QString kEscStopsRun = QStringLiteral("按Esc键停止");

// Work page labels and buttons.
inline const QString kPointLabels[8] = {QStringLiteral("点A_x"), QStringLiteral("点A_y"),
                                        QStringLiteral("点B_x"), QStringLiteral("点B_y"),
                                        QStringLiteral("点A_X"), QStringLiteral("点A_Y"),
                                        QStringLiteral("点B_X"), QStringLiteral("点B_Y")};
inline const QString kDistanceLabels[2] = {QStringLiteral("AB两点间距离为："),
                                           QStringLiteral("米")};
inline const QString kBatchLabels[2] = {QStringLiteral("转换前"), QStringLiteral("转换后")};
inline const QString kPointButtons[2] = {QStringLiteral("添加点"), QStringLiteral("删除点")};

// The context menu of the batch logs.
inline const QString kCopy = QStringLiteral("复制");
inline const QString kSelectAll = QStringLiteral("全选");

// Messages.
inline const QString kEnterNumber = QStringLiteral("请输入数字");
inline const QString kNotANumber = QStringLiteral("不允许输入非数字");

// Files dropped on the window.
inline const QString kDropOneFile = QStringLiteral("一次只能拖入一个文件");
inline const QString kDropNoFolder = QStringLiteral("请拖入文件，不能拖入文件夹");
inline const QString kDropWhileBusy = QStringLiteral("正在处理，请稍后再拖入文件");
inline const QString kDropWrongState = QStringLiteral("请在批量坐标转换或校验参数时拖入文件");
inline const QString kDropNoCommonPoints = QStringLiteral("拖入的文件中没有公共点");

// Calibration: entering it and solving.

/// No pair of two different systems is chosen ("校验参数").
inline const QString kChooseSystemsMessage = QStringLiteral("请先选择转换前后的坐标系");
/// A solve with fewer than two common points ("确\u3000定").
inline const QString kTooFewPointsMessage =
    QStringLiteral("请至少输入两组校验用公共点方可计算转换参数");
/// A solve that replaced its set.
inline const QString kSolvedMessage = QStringLiteral("参数校验完成");
/// Begins the details of kSolvedMessage when no report can be made; the
/// reason follows.
inline const QString kNoCalibrationReport = QStringLiteral("无法生成校验报告：");

// Calibration: the common points. The messages on the number typed into the
// delete input box come from calibration::ChoosePointToDelete.

/// One of point A's four fields is empty or no number ("添加点").
inline const QString kAddPointMessage =
    QStringLiteral("请正确输入转换前后的公共点坐标后再点击“添加点”按钮");
/// "删除点" with an empty list.
inline const QString kNothingToDeleteMessage = QStringLiteral("尚未输入公共校验点坐标，无法删除");
/// Title of the delete input box.
inline const QString kDeleteTitle = QStringLiteral("删除公共校验点");
/// Prompt of the delete input box.
inline const QString kDeletePrompt = QStringLiteral("请输入需要删除的点号");

} // namespace ui::texts
