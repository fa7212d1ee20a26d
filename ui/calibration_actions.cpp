// The calibration operations of the window: the common-point list ("添加点",
// "删除点"), the solve ("确　定") and the parameter file ("载入参数",
// "保存参数"). DispatchAction clears the entry fields and moves the focus
// around the parameter-file operations; these functions do the rest.
//
// Also the routing of files dropped on the window, for both states that take
// one: a common-points file in calibration, a coordinate file in Batch.
#include "ui/action_controller.h"

#include "batch/batch_reader.h"
#include "batch/batch_result_writer.h"
#include "calibration/calibration_report.h"
#include "calibration/common_point_text.h"
#include "calibration/parameter_file.h"
#include "calibration/parameter_solver.h"
#include "core/atomic_file.h"
#include "core/error.h"
#include "ui/file_texts.h"
#include "ui/residual_picture_points.h"
#include "ui/text_conversion.h"
#include "ui/ui_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>
#include <string_view>
#include <vector>

namespace ui {
namespace {

// An open or save dialog of the parameter file: the three file types, the
// first selected.
FileDialogSpec ParameterFileDialog(std::string_view title, const QString &folder) {
    FileDialogSpec request;
    request.title = FromUtf8(title);
    request.directory = folder;
    request.filters.assign(texts::kParameterFileFilters.begin(),
                           texts::kParameterFileFilters.end());
    request.selectedFilter = 0;
    return request;
}

} // namespace

int BatchFilterOfDroppedFile(const QString &path) {
    // Letter case does not count, as for the batch reader: DATA.PRN is a .prn.
    return batch::PreselectedFilterEntry(
               batch::ExtensionOf(QFileInfo(path).fileName().toStdString())) -
           1;
}

// --- Common points --------------------------------------------------------------

void ActionController::AddCommonPoint() {
    const std::optional<calibration::CommonPoint> point = calibration::ReadCommonPoint(
        m_form.SourceText(0).toStdString(), m_form.SourceText(1).toStdString(),
        m_form.TargetText(0).toStdString(), m_form.TargetText(1).toStdString());
    if (!point) {
        m_prompts.inform(texts::kAddPointMessage);
        return;
    }
    m_points.Add(*point);
    // The newest point goes on top.
    m_commonPointLog.insert(0, calibration::CommonPointBlock(m_points, m_points.PointCount()));
    m_form.SetSourceText(0, QString());
    m_form.SetSourceText(1, QString());
    m_form.SetTargetText(0, QString());
    m_form.SetTargetText(1, QString());
    m_form.MoveFocus(FocusTarget::SourceField0);
}

void ActionController::DeleteCommonPoint() {
    if (m_points.PointCount() <= 0) {
        m_prompts.inform(texts::kNothingToDeleteMessage);
        return;
    }
    const std::optional<QString> answer =
        m_prompts.askText(texts::kDeleteTitle, texts::kDeletePrompt,
                          QString::fromStdString(calibration::DeleteProposal(m_points)));
    if (!answer) {
        return;
    }
    // 0 and negative numbers are refused like numbers above the list.
    const calibration::DeleteChoice choice =
        calibration::ChoosePointToDelete(answer->toStdString(), m_points.PointCount());
    if (!choice.Ok()) {
        m_prompts.inform(FromUtf8(choice.message));
        return;
    }
    m_points.Remove(choice.number);
    m_commonPointLog = calibration::CommonPointLog(m_points);
}

// --- The solve ----------------------------------------------------------------------

void ActionController::SolveParameterSet() {
    if (m_points.PointCount() < 2) {
        m_prompts.inform(texts::kTooFewPointsMessage);
        return;
    }
    const std::string sourceText = m_form.SystemText(SystemList::Source).toStdString();
    const std::string targetText = m_form.SystemText(SystemList::Target).toStdString();
    const std::optional<core::CoordinateSystem> source = core::SystemFromCaption(sourceText);
    const std::optional<core::CoordinateSystem> target = core::SystemFromCaption(targetText);
    const std::optional<calibration::CalibrationTarget> calibrated =
        calibration::CalibrationForCaptions(sourceText, targetText);
    if (!source || !target || !calibrated) {
        // The lists are locked in calibration on the pair checked on entry.
        m_prompts.inform(texts::kChooseSystemsMessage);
        return;
    }
    // Throws "Invalid floating point operation" when all points share one
    // source: the store is then unchanged.
    const std::optional<core::ParameterSet> set =
        calibration::SolveParameterSet(m_points, calibrated->orientation);
    if (!set) {
        m_prompts.inform(texts::kTooFewPointsMessage);
        return;
    }
    m_store.Set(calibrated->slot, *set);

    // The report is what the user checks the set by. A set that has no
    // inverse (all targets alike give c = d = 0) is stored all the same, as
    // every solve is, and the details say why there is no report.
    // The picture beside it shows where the points lie and which way each
    // misses.
    std::optional<calibration::CalibrationReport> report;
    QString details;
    try {
        report = calibration::BuildCalibrationReport(*source, *target, m_points, *set);
        details = QString::fromStdString(calibration::FormatCalibrationReport(*report));
    } catch (const core::Error &error) {
        details = texts::kNoCalibrationReport + QString::fromUtf8(error.what());
    }
    if (report) {
        m_prompts.informWithPicture(texts::kSolvedMessage, details,
                                    CalibrationPicturePoints(m_points, *report));
    } else {
        m_prompts.informWithDetails(texts::kSolvedMessage, details);
    }
}

// --- The parameter file -----------------------------------------------------------------

void ActionController::LoadParameterFile() {
    const std::optional<FilePick> pick =
        m_prompts.openFile(ParameterFileDialog(texts::kLoadParameterFileTitle, DialogFolder()));
    if (!pick) {
        return;
    }
    const calibration::ParameterLoad load =
        calibration::LoadParameterFile(LocalPath(pick->path), m_store);
    RememberFile(pick->path);
    if (load.unreadable.empty()) {
        m_prompts.inform(FromUtf8(texts::kLoadedMessage));
        return;
    }
    // The other keys are read all the same; the message says which ones
    // kept their values, so a typo is not taken for a load.
    std::vector<std::string> keys;
    for (const calibration::UnreadableValue &value : load.unreadable) {
        keys.push_back(calibration::UnreadableValueText(value));
    }
    m_prompts.inform(FromUtf8(texts::LoadedWithUnreadableMessage(keys)));
}

void ActionController::SaveParameterFile() {
    const std::optional<FilePick> pick =
        m_prompts.saveFile(ParameterFileDialog(texts::kSaveParameterFileTitle, DialogFolder()));
    if (!pick) {
        return;
    }
    const QString path = QString::fromStdString(
        calibration::CompleteParameterFileName(pick->path.toStdString(), pick->filterIndex + 1));
    // Written whole or not at all; a failure names the file and leaves the
    // old one as it was.
    calibration::SaveParameterFile(LocalPath(path), m_store);
    RememberFile(path);
    const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    m_prompts.inform(QString::fromStdString(texts::SavedMessage(fullPath.toStdString())));
}

// --- Dropped files --------------------------------------------------------------------------

void ActionController::DropFiles(const QStringList &paths) {
    if (paths.isEmpty()) {
        return;
    }
    if (m_busy > 0) {
        m_prompts.inform(texts::kDropWhileBusy);
        return;
    }
    const PageState state = State();
    if (!IsCalibration(state) && state != PageState::Batch) {
        m_prompts.inform(texts::kDropWrongState);
        return;
    }
    if (paths.size() != 1) {
        m_prompts.inform(texts::kDropOneFile);
        return;
    }
    const QString &path = paths.front();
    if (QFileInfo(path).isDir()) {
        m_prompts.inform(texts::kDropNoFolder);
        return;
    }
    if (state == PageState::Batch) {
        ConvertBatchFileAt(path, BatchFilterOfDroppedFile(path));
        return;
    }

    // Calibration: every point of the file, or none of them.
    const std::string bytes = core::ReadWholeFile(LocalPath(path)); // failures name the file
    calibration::CommonPointList read;
    try {
        read = calibration::ReadCommonPointText(bytes);
    } catch (const core::Error &error) {
        throw core::Error("Cannot read common points from \"" + path.toStdString() +
                          "\": " + error.what());
    }
    RememberFile(path);
    if (read.PointCount() == 0) {
        m_prompts.inform(texts::kDropNoCommonPoints);
        return;
    }
    for (int number = 1; number <= read.PointCount(); ++number) {
        m_points.Add(read.Point(number), read.Name(number));
    }
    m_commonPointLog = calibration::CommonPointLog(m_points);
}

} // namespace ui
