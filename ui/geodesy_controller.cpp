#include "ui/geodesy_controller.h"

#include "batch/text_encoding.h"
#include "core/atomic_file.h"
#include "core/byte_order_mark.h"
#include "core/error.h"
#include "geodesy/fields.h"
#include "geodesy/geodetic_lines.h"
#include "ui/geodesy_choices.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QSemaphore>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace ui {
namespace {

std::string Utf8(const QString &text) {
    return text.toStdString();
}

QString FromUtf8(const std::string &text) {
    return QString::fromStdString(text);
}

bool IsAngle(const geodesy::Reference &reference, int index) {
    return reference.form == geodesy::Form::Blh && index < 2;
}

// Whether @p text reads as a coordinate: in @p reference when known, else
// as any number or angle.
bool ReadsAsCoordinate(const QString &text, const geodesy::Reference *reference, int index,
                       geodesy::AngleFormat angles) {
    const std::string bytes = Utf8(text);
    try {
        if (reference != nullptr) {
            geodesy::ReadCoordinateField(bytes, *reference, index, angles);
        } else {
            geodesy::ReadAngle(bytes, geodesy::AngleKind::Longitude, angles);
        }
        return true;
    } catch (const core::Error &) {
        return false;
    }
}

// Why the text of a coordinate cell cannot be read, in the window's words.
QString CellProblem(const QString &axis, const QString &text, const geodesy::Reference &reference,
                    int index, const std::string &reason) {
    if (reason.find("beyond") != std::string::npos) {
        return QStringLiteral("%1「%2」超出范围").arg(axis, text);
    }
    if (reason.find("out of range") != std::string::npos) {
        return QStringLiteral("%1「%2」超出范围").arg(axis, text);
    }
    if (IsAngle(reference, index)) {
        return QStringLiteral("%1「%2」不是%3")
            .arg(axis, text, index == 0 ? QStringLiteral("纬度") : QStringLiteral("经度"));
    }
    return QStringLiteral("%1「%2」不是数").arg(axis, text);
}

bool IsBlankOrComment(const QString &line) {
    const QString trimmed = line.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(u'#');
}

std::string SeparatorOf(GeodesyController::FileFormat format) {
    switch (format) {
    case GeodesyController::FileFormat::Comma:
        return ",";
    case GeodesyController::FileFormat::Tab:
        return "\t";
    case GeodesyController::FileFormat::Blank:
        break;
    }
    return " ";
}

const QString kOpenTitle = QStringLiteral("打开坐标文件");
const QString kSaveTitle = QStringLiteral("保存转换结果");

} // namespace

QStringList SplitGeodesyRow(const QString &line) {
    if (line.contains(u'\t')) {
        QStringList cells = line.split(u'\t');
        for (QString &cell : cells) {
            cell = cell.trimmed();
        }
        return cells;
    }
    const std::string bytes = Utf8(line);
    QStringList cells;
    for (const std::string_view field : geodesy::detail::SplitFields(bytes)) {
        cells << QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size()));
    }
    return cells;
}

GeodesyParsedRows ParseGeodesyRows(const QString &text, const geodesy::Reference *reference,
                                   geodesy::AngleFormat angles) {
    GeodesyParsedRows parsed;
    bool first = true;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            end = text.size();
        }
        QString line = text.mid(start, end - start);
        start = end + 1;
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        if (IsBlankOrComment(line)) {
            continue;
        }
        const QStringList cells = SplitGeodesyRow(line);
        if (first) {
            first = false;
            // A header has no cell that reads as a coordinate; a first point
            // with a bad or empty cell is still a point.
            bool readable = false;
            for (qsizetype i = 1; i < std::min<qsizetype>(cells.size(), 4); ++i) {
                readable = readable ||
                           ReadsAsCoordinate(cells[i], reference, static_cast<int>(i - 1), angles);
            }
            if (!readable) {
                parsed.header = true;
                continue;
            }
        }
        GeodesyInputRow row;
        row.name = cells.value(0);
        for (qsizetype i = 0; i < 3; ++i) {
            row.coordinates[static_cast<std::size_t>(i)] = cells.value(i + 1);
        }
        parsed.rows.push_back(std::move(row));
    }
    return parsed;
}

GeodesyResultRow ConvertGeodesyPoint(const geodesy::Chain &chain, const GeodesyInputRow &point,
                                     geodesy::AngleFormat inputAngles,
                                     geodesy::AngleFormat outputAngles, bool &heightAssumed) {
    GeodesyResultRow result;
    result.done = true;
    const geodesy::Reference &from = chain.From();
    const geodesy::Reference &to = chain.To();
    const QStringList axes = AxisNames(from.form);
    const bool hasHeight = !point.coordinates[2].isEmpty();
    if (!hasHeight && from.form == geodesy::Form::Xyz) {
        result.problem = QStringLiteral("缺少 Z");
        result.badColumn = 3;
        return result;
    }
    const int count = hasHeight ? 3 : 2;
    geodesy::Coordinates input{0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const QString &text = point.coordinates[static_cast<std::size_t>(i)];
        if (text.isEmpty()) {
            result.problem = QStringLiteral("缺少 ") + axes[i];
            result.badColumn = i + 1;
            return result;
        }
        try {
            input[static_cast<std::size_t>(i)] =
                geodesy::ReadCoordinateField(Utf8(text), from, i, inputAngles);
        } catch (const core::Error &e) {
            result.problem = CellProblem(axes[i], text, from, i, e.what());
            result.badColumn = i + 1;
            return result;
        }
    }
    geodesy::Coordinates output{};
    try {
        output = chain.Convert(input);
    } catch (const core::Error &e) {
        result.problem = QStringLiteral("无法转换：") + FromUtf8(e.what());
        return result;
    }
    if (count == 2 && chain.UsesHeight()) {
        heightAssumed = true;
    }
    const int written = to.form == geodesy::Form::Xyz ? 3 : count;
    std::string text;
    for (int i = 0; i < written; ++i) {
        text.clear();
        geodesy::AppendCoordinateField(text, output[static_cast<std::size_t>(i)], to, i,
                                       outputAngles);
        result.values[static_cast<std::size_t>(i)] = FromUtf8(text);
    }
    return result;
}

GeodesyController::GeodesyController(Prompts &prompts, QObject *parent)
    : QObject(parent), m_prompts(prompts), m_generation(std::make_shared<std::atomic<quint64>>(0)) {
    m_pool.setMaxThreadCount(1);
    connect(&m_model, &GeodesyPointsModel::pointEdited, this, &GeodesyController::ConvertRow);
}

GeodesyController::~GeodesyController() {
    ++*m_generation;
    m_pool.waitForDone();
}

QString GeodesyController::ApplySettings(const GeodesySettings &settings) {
    m_settings = settings;
    m_settingsProblem.clear();
    m_chain.reset();
    m_shift.reset();
    std::optional<geodesy::Reference> from;
    std::optional<geodesy::Reference> to;
    try {
        from = geodesy::ParseReference(Utf8(settings.from));
    } catch (const core::Error &e) {
        m_settingsProblem = QStringLiteral("转换前坐标系有误：") + FromUtf8(e.what());
    }
    if (m_settingsProblem.isEmpty()) {
        try {
            to = geodesy::ParseReference(Utf8(settings.to));
        } catch (const core::Error &e) {
            m_settingsProblem = QStringLiteral("转换后坐标系有误：") + FromUtf8(e.what());
        }
    }
    if (m_settingsProblem.isEmpty() && !settings.shift.trimmed().isEmpty()) {
        const auto lookup = [this](std::string_view name) -> std::optional<geodesy::Shift> {
            for (const geodesy::StoredShift &stored : m_storedShifts) {
                if (stored.name == name) {
                    return stored.shift;
                }
            }
            return std::nullopt;
        };
        try {
            m_shift = geodesy::ParseShift(Utf8(settings.shift.trimmed()), lookup);
        } catch (const core::Error &e) {
            m_settingsProblem = QStringLiteral("转换参数有误：") + FromUtf8(e.what());
        }
    }
    if (m_settingsProblem.isEmpty()) {
        if (!m_shift && !from->ellipsoid.SameShape(to->ellipsoid)) {
            m_settingsProblem = QStringLiteral("两个坐标系的椭球不同，须给出七参数或三参数");
        } else {
            try {
                m_chain = std::make_shared<const geodesy::Chain>(*from, *to, m_shift);
            } catch (const core::Error &e) {
                m_settingsProblem = FromUtf8(e.what());
            }
        }
    }
    if (from) {
        m_model.SetAxisNames(AxisNames(from->form),
                             to ? AxisNames(to->form) : m_model.TargetAxisNames());
    }
    Recompute();
    return m_settingsProblem;
}

int GeodesyController::PasteText(const QString &text) {
    const geodesy::Reference *reference = m_chain ? &m_chain->From() : nullptr;
    GeodesyParsedRows parsed = ParseGeodesyRows(text, reference, m_settings.inputAngles);
    const auto added = static_cast<int>(parsed.rows.size());
    if (added == 0) {
        return 0;
    }
    m_model.AppendPoints(std::move(parsed.rows));
    Recompute();
    return added;
}

void GeodesyController::ClearPoints() {
    m_model.Clear();
    Recompute();
}

void GeodesyController::RemovePoints(int first, int count) {
    m_model.RemovePoints(first, count);
    if (m_busy) {
        Recompute();
    } else {
        CountProblems();
        emit statusChanged();
    }
}

void GeodesyController::Recompute() {
    const quint64 generation = ++*m_generation;
    m_model.MarkAllPending();
    m_done = 0;
    m_problems = 0;
    m_heightAssumed = false;
    m_total = m_model.PointCount();
    if (!m_chain || m_total == 0) {
        // Nothing converts: every result is emptied.
        m_model.ApplyResults(0, std::vector<GeodesyResultRow>(m_total));
        m_busy = false;
        emit statusChanged();
        emit conversionFinished();
        return;
    }
    m_busy = true;
    emit statusChanged();
    // At most two slices wait for the window at a time: the worker never
    // runs far ahead of it, and each slice reaches the table in turn with
    // the window's other events between them.
    auto inFlight = std::make_shared<QSemaphore>(kSlicesInFlight);
    auto job = [this, generation, inFlight, counter = m_generation, chain = m_chain,
                rows = m_model.Points(), inputAngles = m_settings.inputAngles,
                outputAngles = m_settings.outputAngles]() {
        for (std::size_t first = 0; first < rows.size(); first += kSliceRows) {
            if (counter->load() != generation) {
                return;
            }
            const std::size_t end = std::min(rows.size(), first + kSliceRows);
            std::vector<GeodesyResultRow> results;
            results.reserve(end - first);
            bool heightAssumed = false;
            for (std::size_t i = first; i < end; ++i) {
                results.push_back(
                    ConvertGeodesyPoint(*chain, rows[i], inputAngles, outputAngles, heightAssumed));
            }
            const bool last = end == rows.size();
            while (!inFlight->tryAcquire(1, 20)) {
                if (counter->load() != generation) {
                    return;
                }
            }
            // Applied on the controller's thread; dropped with the controller.
            QMetaObject::invokeMethod(
                this,
                [this, generation, first, heightAssumed, last, inFlight,
                 results = std::move(results)]() mutable {
                    inFlight->release();
                    ApplySlice(generation, first, std::move(results), heightAssumed, last);
                },
                Qt::QueuedConnection);
        }
    };
    m_pool.start(std::move(job));
}

void GeodesyController::ApplySlice(quint64 generation, std::size_t first,
                                   std::vector<GeodesyResultRow> results, bool heightAssumed,
                                   bool last) {
    if (generation != m_generation->load()) {
        return;
    }
    for (const GeodesyResultRow &result : results) {
        if (!result.problem.isEmpty()) {
            ++m_problems;
        }
    }
    m_done = first + results.size();
    m_heightAssumed = m_heightAssumed || heightAssumed;
    m_model.ApplyResults(first, std::move(results));
    emit conversionProgress(static_cast<qsizetype>(m_done), static_cast<qsizetype>(m_total));
    if (last) {
        m_busy = false;
        emit statusChanged();
        emit conversionFinished();
    }
}

void GeodesyController::ConvertRow(int row) {
    if (m_busy || !m_chain) {
        // A conversion under way read the old text: start again.
        Recompute();
        return;
    }
    const auto index = static_cast<std::size_t>(row);
    if (index >= m_model.PointCount()) {
        return;
    }
    bool heightAssumed = false;
    GeodesyResultRow result =
        ConvertGeodesyPoint(*m_chain, m_model.Points()[index], m_settings.inputAngles,
                            m_settings.outputAngles, heightAssumed);
    m_heightAssumed = m_heightAssumed || heightAssumed;
    m_total = m_model.PointCount();
    m_done = m_total;
    m_model.ApplyResults(index, {std::move(result)});
    CountProblems();
    emit statusChanged();
}

void GeodesyController::CountProblems() {
    m_problems = 0;
    for (const GeodesyResultRow &result : m_model.Results()) {
        if (result.done && !result.problem.isEmpty()) {
            ++m_problems;
        }
    }
    m_total = m_model.PointCount();
    m_done = std::min(m_done, m_total);
}

QString GeodesyController::StatusText() const {
    if (!m_settingsProblem.isEmpty()) {
        return m_settingsProblem;
    }
    if (m_total == 0) {
        return QStringLiteral("粘贴、输入或打开坐标后即自动转换");
    }
    QString text;
    if (m_busy) {
        text = QStringLiteral("正在转换：%1 / %2 点").arg(m_done).arg(m_total);
    } else {
        text = QStringLiteral("共 %1 点，已转换 %2 点").arg(m_total).arg(m_total - m_problems);
    }
    if (m_problems > 0) {
        text += QStringLiteral("，%1 点有误（见“说明”列）").arg(m_problems);
    }
    if (m_heightAssumed) {
        text += QStringLiteral("；无高程的点按 H = 0 计算");
    }
    return text;
}

QString GeodesyController::ResultTableText() const {
    QString text = QStringLiteral("点名");
    for (const QString &axis : m_model.TargetAxisNames()) {
        text += u'\t' + axis;
    }
    text += u'\n';
    const auto &points = m_model.Points();
    const auto &results = m_model.Results();
    for (std::size_t i = 0; i < points.size(); ++i) {
        text += points[i].name;
        const GeodesyResultRow &result = results[i];
        if (!result.problem.isEmpty()) {
            text += QStringLiteral("\t\t\t\t") + result.problem;
        } else {
            for (const QString &value : result.values) {
                if (!value.isEmpty()) {
                    text += u'\t' + value;
                }
            }
        }
        text += u'\n';
    }
    return text;
}

std::optional<double> GeodesyController::FirstPointLongitude() const {
    if (!m_chain) {
        return std::nullopt;
    }
    geodesy::Reference geographic = m_chain->From();
    geographic = geodesy::Reference{geographic.ellipsoid, geodesy::Form::Blh};
    const geodesy::Chain toGeographic(m_chain->From(), geographic);
    const geodesy::Reference &from = m_chain->From();
    for (const GeodesyInputRow &point : m_model.Points()) {
        try {
            geodesy::Coordinates input{0, 0, 0};
            for (int i = 0; i < 3; ++i) {
                const QString &text = point.coordinates[static_cast<std::size_t>(i)];
                if (i < 2 || !text.isEmpty()) {
                    input[static_cast<std::size_t>(i)] =
                        geodesy::ReadCoordinateField(Utf8(text), from, i, m_settings.inputAngles);
                }
            }
            return toGeographic.Convert(input)[1];
        } catch (const core::Error &) {
            continue;
        }
    }
    return std::nullopt;
}

void GeodesyController::OpenFile() {
    FileDialogSpec request;
    request.title = kOpenTitle;
    request.filters = ParseFilterList(QStringLiteral(
        "坐标文件(*.txt;*.csv;*.dat;*.prn)|*.txt;*.csv;*.dat;*.prn|所有文件(*.*)|*.*"));
    const std::optional<FilePick> pick = m_prompts.openFile(request);
    if (pick) {
        LoadFile(pick->path);
    }
}

bool GeodesyController::LoadFile(const QString &path) {
    std::string bytes;
    try {
        bytes = core::ReadWholeFile(path.toStdString());
    } catch (const std::exception &e) {
        m_prompts.reportError(FromUtf8(e.what()));
        return false;
    }
    const batch::TextEncoding encoding = batch::DetectEncoding(bytes);
    std::string_view content = bytes;
    if (encoding == batch::TextEncoding::Utf8WithBom) {
        content.remove_prefix(core::kByteOrderMark.size());
    }
    const QString text = FromUtf8(batch::DecodeText(content, encoding));
    const geodesy::Reference *reference = m_chain ? &m_chain->From() : nullptr;
    GeodesyParsedRows parsed = ParseGeodesyRows(text, reference, m_settings.inputAngles);
    if (parsed.rows.empty()) {
        m_prompts.inform(QStringLiteral("文件“%1”中没有坐标").arg(QFileInfo(path).fileName()));
        return false;
    }
    m_model.Clear();
    m_model.AppendPoints(std::move(parsed.rows));
    Recompute();
    return true;
}

void GeodesyController::SaveFile() {
    if (m_busy) {
        m_prompts.inform(QStringLiteral("正在转换，请稍候再保存"));
        return;
    }
    if (m_model.PointCount() == 0 || !m_chain) {
        m_prompts.inform(QStringLiteral("没有可保存的转换结果"));
        return;
    }
    FileDialogSpec request;
    request.title = kSaveTitle;
    request.filters = ParseFilterList(QStringLiteral(
        "空格分隔(*.txt)|*.txt|逗号分隔(*.csv)|*.csv|制表符分隔(*.txt)|*.txt|所有文件(*.*)|*.*"));
    const std::optional<FilePick> pick = m_prompts.saveFile(request);
    if (!pick) {
        return;
    }
    FileFormat format = FileFormat::Blank;
    if (pick->filterIndex == 1 ||
        pick->path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
        format = FileFormat::Comma;
    } else if (pick->filterIndex == 2) {
        format = FileFormat::Tab;
    }
    SaveTo(pick->path, format);
}

bool GeodesyController::SaveTo(const QString &path, FileFormat format) {
    if (m_busy) {
        m_prompts.inform(QStringLiteral("正在转换，请稍候再保存"));
        return false;
    }
    const auto &points = m_model.Points();
    const auto &results = m_model.Results();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!results[i].done || !results[i].problem.isEmpty()) {
            m_prompts.inform(QStringLiteral("第 %1 行（点“%2”）未能转换：%3\n请改正或删除后再保存")
                                 .arg(i + 1)
                                 .arg(points[i].name, results[i].problem));
            return false;
        }
    }
    const std::string separator = SeparatorOf(format);
    try {
        core::AtomicFile file(path.toStdString());
        std::string line;
        for (std::size_t i = 0; i < points.size(); ++i) {
            line = Utf8(points[i].name);
            for (const QString &value : results[i].values) {
                if (!value.isEmpty()) {
                    line += separator;
                    line += Utf8(value);
                }
            }
            line += "\r\n";
            file.Write(line);
        }
        file.Commit();
    } catch (const std::exception &e) {
        m_prompts.reportError(FromUtf8(e.what()));
        return false;
    }
    return true;
}

bool GeodesyController::LoadParameterFile(const QString &path) {
    try {
        std::vector<geodesy::StoredShift> shifts =
            geodesy::LoadShifts(core::ReadWholeFile(path.toStdString()));
        m_storedShifts = std::move(shifts);
        m_parameterFile = path;
    } catch (const std::exception &e) {
        m_prompts.reportError(FromUtf8(e.what()));
        return false;
    }
    if (m_storedShifts.empty()) {
        m_prompts.inform(
            QStringLiteral("参数文件“%1”中没有七参数或三参数").arg(QFileInfo(path).fileName()));
    }
    return true;
}

} // namespace ui
