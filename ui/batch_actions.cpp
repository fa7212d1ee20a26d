// The batch operations of the window: "开始转换" converts a coordinate file
// into the two batch logs, "保存结果" writes the result log to a file.
//
// Both let the window run while they work: the conversion goes in slices of
// kBatchSliceRecords records, the save reports every 65,536 records, and
// between them m_form.ProcessPendingEvents() repaints the window and lets
// Esc (CancelBatchOperation) stop the work. Meanwhile a BusyScope keeps the
// action buttons and the system lists disabled, so that no second operation
// starts and the pair of systems cannot change.
#include "ui/action_controller.h"

#include "batch/batch_reader.h"
#include "batch/batch_result_writer.h"
#include "batch/batch_run.h"
#include "core/conversion_route.h"
#include "core/coordinate_system.h"
#include "core/four_parameter_transform.h"
#include "ui/file_texts.h"
#include "ui/text_conversion.h"
#include "ui/ui_texts.h"

#include <QFile>

#include <string>
#include <string_view>

namespace ui {
namespace {

// The open or save dialog of coordinate files, starting in @p folder with
// filter entry @p selected (from 0) selected.
FileDialogSpec BatchFileDialog(std::string_view title, const QString &folder, int selected) {
    FileDialogSpec request;
    request.title = FromUtf8(title);
    request.directory = folder;
    request.filters = ParseFilterList(FromUtf8(texts::kBatchFileFilter));
    request.selectedFilter = selected;
    return request;
}

// The route of the pair of systems the two lists show; nothing for a pair
// the lists never offer together.
std::optional<core::Route> ChosenRoute(const FormView &form) {
    const auto source = core::SystemFromCaption(form.SystemText(SystemList::Source).toStdString());
    const auto target = core::SystemFromCaption(form.SystemText(SystemList::Target).toStdString());
    if (!source || !target) {
        return std::nullopt;
    }
    return core::ConversionRoute(*source, *target);
}

} // namespace

void ActionController::CancelBatchOperation() {
    if (m_busy > 0) {
        m_cancelRequested = true;
    }
}

void ActionController::ConvertBatchFile() {
    if (!DifferentSystemsChosen()) {
        return;
    }
    ClearBatchLogs();
    const std::optional<FilePick> pick =
        m_prompts.openFile(BatchFileDialog(texts::kOpenDialogTitle, DialogFolder(), 0));
    if (!pick) {
        return;
    }
    RunBatchFile(pick->path, pick->filterIndex);
}

void ActionController::ConvertBatchFileAt(const QString &path, int filterIndex) {
    if (!DifferentSystemsChosen()) {
        return;
    }
    ClearBatchLogs();
    RunBatchFile(path, filterIndex);
}

void ActionController::RunBatchFile(const QString &path, int filterIndex) {
    RememberFile(path);
    QString separator;
    if (filterIndex == batch::kFilterEntryCount - 1) {
        const std::optional<QString> typed = m_prompts.askText(
            FromUtf8(texts::kSeparatorBoxCaption), FromUtf8(texts::kSeparatorBoxPrompt), QString());
        if (!typed) {
            return;
        }
        separator = *typed;
    }
    const std::optional<core::Route> route = ChosenRoute(m_form);
    if (!route) {
        return; // the lists never offer a pair without a route
    }

    BusyScope busy(*this);
    m_cancelRequested = false;
    // However the run ends (at the end of the file, by an error or by Esc),
    // the captions come back and "保存结果" can save what was converted.
    struct RunEnd {
        ActionController &controller;
        ~RunEnd() {
            controller.SetRunCaption(std::nullopt);
            controller.EnableSaveResult();
        }
    } runEnd{*this};

    const core::PreparedTransform transform(m_store.Get(route->slot), route->direction);
    batch::BatchRun run(LocalPath(path), separator.toStdString(), transform, m_batch, m_batchLog);
    SetRunCaption(QString()); // the work page holds the mode's caption from now on
    const std::string frameCaption = texts::kBatchMode.toStdString();
    bool finished = false;
    while (!finished) {
        finished = run.Step(kBatchSliceRecords);
        SetRunCaption(
            QString::fromStdString(texts::ProgressCaption(frameCaption, m_batch.LineCount)));
        m_form.ProcessPendingEvents();
        if (m_cancelRequested) {
            break; // what was converted stays, as after an error
        }
    }
}

void ActionController::SaveBatchResult() {
    const std::optional<FilePick> pick = m_prompts.saveFile(
        BatchFileDialog(texts::kSaveDialogTitle, DialogFolder(),
                        batch::PreselectedFilterEntry(m_batch.SourceExtension) - 1));
    if (!pick) {
        return;
    }
    const batch::ResultFileChoice choice = batch::ChooseResultFile(
        pick->path.toStdString(), pick->filterIndex + 1, m_batch,
        [this] {
            return m_prompts.askYesNo(FromUtf8(texts::kSameFormatQuestionCaption),
                                      FromUtf8(texts::kSameFormatQuestionText));
        },
        [this]() -> std::optional<std::string> {
            const std::optional<QString> typed =
                m_prompts.askText(FromUtf8(texts::kNewSeparatorBoxCaption),
                                  FromUtf8(texts::kNewSeparatorBoxPrompt), QString());
            if (!typed) {
                return std::nullopt;
            }
            return typed->toStdString();
        });
    const QString path = QString::fromStdString(choice.path);
    RememberFile(path);

    BusyScope busy(*this);
    m_cancelRequested = false;
    // Written to a temporary file beside the target and renamed over it at
    // the end: a failure or Esc leaves the target as it was.
    batch::SaveBatchResult(LocalPath(path), m_batchLog, choice.separator, [this](std::size_t) {
        m_form.ProcessPendingEvents();
        return !m_cancelRequested;
    });
}

} // namespace ui
