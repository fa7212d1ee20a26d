/*
 * Draws solve residuals as a picture and wraps it in a widget that can be clicked and saved. One
 * painting routine serves the screen, the PNG bytes and the SVG bytes; they differ in the painter
 * and canvas handed to it. The widget holds the points and the selected row, and its inner drawing
 * area reads both at every paint, so each change is followed by an update request. A click is
 * matched against a layout computed from the same points and canvas as the painted one, then
 * selects the row and is signalled outward.
 */
#include "ui/residual_picture.h"

#include "core/atomic_file.h"
#include "core/error.h"
#include "ui/text_conversion.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QPushButton>
#include <QSvgGenerator>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace ui {
namespace {

const QColor kInk(30, 30, 30);
const QColor kPointColour(20, 70, 160);
const QColor kSuspectColour(210, 20, 20);
const QColor kArrowColour(0, 120, 60);
const QColor kUpColour(30, 120, 230);
const QColor kDownColour(235, 130, 0);
const QColor kSelectionColour(255, 190, 0);

// 96 dots per inch in dots per metre, for saved pictures.
constexpr int kDotsPerMetre = 3780;

// A scale bar with end ticks and its text, centred above it or, for a bar
// at the picture's left edge, after it.
void DrawBar(QPainter &painter, const QLineF &bar, const QString &text, bool textAfter) {
    // Draws with the caller's pen and font. The ticks are vertical and the text is placed from one
    // end's y, so the bar has to be horizontal.
    painter.drawLine(bar);
    for (const QPointF end : {bar.p1(), bar.p2()}) {
        painter.drawLine(end + QPointF(0, -4), end + QPointF(0, 4));
    }
    const QFontMetricsF metrics(painter.font());
    if (textAfter) {
        // The point given to drawText is the left end of the baseline; lowering it by about half
        // the ascent centres the text on the bar's height.
        painter.drawText(bar.p2() + QPointF(8, metrics.ascent() / 2 - 1), text);
    } else {
        painter.drawText(
            QPointF(bar.center().x() - metrics.horizontalAdvance(text) / 2, bar.p1().y() - 7),
            text);
    }
}

} // namespace

// Expects the layout to keep the order of the points, since names and the selection are looked up
// by the same index. A selected value outside the list, such as -1, draws no ring. Both ways out
// restore the painter's state.
void PaintResidualPicture(QPainter &painter, const std::vector<PicturePoint> &points,
                          const PictureCanvas &canvas, int selected) {
    const PictureLayout layout = LayOutPicture(points, canvas);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), canvas.size), Qt::white);
    if (points.empty()) {
        // Nothing solved yet: no scale bars or north arrow for no points.
        painter.restore();
        return;
    }
    QFont font = painter.font();
    font.setPointSizeF(9);
    painter.setFont(font);

    // The selection ring under everything else.
    if (selected >= 0 && static_cast<std::size_t>(selected) < layout.points.size()) {
        painter.setPen(QPen(kSelectionColour, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(layout.points[static_cast<std::size_t>(selected)].centre, 10, 10);
    }
    // The dots first, then the residuals over them: an arrow shorter than
    // a dot still shows which way it points.
    for (std::size_t i = 0; i < layout.points.size(); ++i) {
        const PointFigure &figure = layout.points[i];
        const QColor colour = figure.suspect ? kSuspectColour : kPointColour;
        painter.setPen(QPen(colour, 1.5));
        // A left-out point is a hollow ring: white inside, with the outline still in its own
        // colour.
        painter.setBrush(figure.leftOut ? QBrush(Qt::white) : QBrush(colour));
        painter.drawEllipse(figure.centre, 3.5, 3.5);
        painter.setPen(figure.suspect ? kSuspectColour : kInk);
        painter.drawText(figure.nameAnchor, QString::fromStdString(points[i].name));
    }
    bool heights = false;
    for (const PointFigure &figure : layout.points) {
        if (figure.heightBar) {
            heights = true;
            // Painter y grows downwards, so a bar from y 100 to y 80 has dy -20 and counts as up.
            const bool up = figure.heightBar->dy() < 0;
            // The flat cap keeps the bar at its exact length; QPen's default square cap would add
            // half the pen width, 2 units, at each end.
            painter.setPen(QPen(up ? kUpColour : kDownColour, 4, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(*figure.heightBar);
        }
        const QColor arrowColour = figure.suspect ? kSuspectColour : kArrowColour;
        painter.setPen(QPen(arrowColour, 1.5));
        painter.drawLine(figure.arrow);
        // A head whose first corner coincides with the tip has no area to fill, so only the shaft
        // is drawn.
        if (figure.head[0] != figure.arrow.p2()) {
            painter.setBrush(arrowColour);
            painter.drawPolygon(QPolygonF({figure.arrow.p2(), figure.head[0], figure.head[1]}));
        }
    }

    // The loop leaves the colours of the last point set, so pen and brush are reset before the
    // scale bars.
    painter.setPen(QPen(kInk, 1.5));
    painter.setBrush(Qt::NoBrush);
    DrawBar(painter, layout.residualBar, layout.residualText, true);
    DrawBar(painter, layout.planeBar, layout.planeText, false);
    // What the bars beside the points are, at the top in the middle (the
    // bottom has no room for it beside the scale bars on a narrow picture).
    if (heights) {
        const QString legend = QStringLiteral("竖条：高程残差（蓝 正，橙 负）");
        const QFontMetricsF metrics(painter.font());
        painter.drawText(QPointF((canvas.size.width() - metrics.horizontalAdvance(legend)) / 2, 24),
                         legend);
    }

    // North: an arrow with "北" beside its foot.
    const QLineF north(layout.northBase, layout.northTip);
    painter.drawLine(north);
    painter.setBrush(kInk);
    painter.drawPolygon(QPolygonF(
        {layout.northTip, layout.northTip + QPointF(-5, 10), layout.northTip + QPointF(5, 10)}));
    const QFontMetricsF metrics(painter.font());
    const QString northText = QStringLiteral("北");
    painter.drawText(layout.northBase +
                         QPointF(-metrics.horizontalAdvance(northText) / 2, metrics.ascent() + 2),
                     northText);
    painter.restore();
}

// QImage starts with undefined pixels; the white fill in PaintResidualPicture is what initialises
// them, even without points. The scale of 96 / 2.54, about 37.8 dots per centimetre, agrees with
// the 3780 dots per metre stored in the image.
QByteArray ResidualPicturePng(const std::vector<PicturePoint> &points, QSize size, int selected) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(kDotsPerMetre);
    image.setDotsPerMeterY(kDotsPerMetre);
    {
        QPainter painter(&image);
        PaintResidualPicture(painter, points, PictureCanvas{QSizeF(size), 96 / 2.54}, selected);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray ResidualPictureSvg(const std::vector<PicturePoint> &points, QSize size, int selected) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    // With the view box equal to the size, one drawing unit is one SVG pixel, so the layout
    // matches that of a PNG of the same size.
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setResolution(96);
    generator.setTitle(QStringLiteral("残差图"));
    {
        // The generator writes its document out when painting ends, so the painter has to be
        // destroyed before the bytes are returned.
        QPainter painter(&generator);
        PaintResidualPicture(painter, points, PictureCanvas{QSizeF(size), 96 / 2.54}, selected);
    }
    return bytes;
}

// The drawing area: paints the owner's picture and hands clicks back.
class ResidualPicture::Area : public QWidget {
public:
    // The owner is also the Qt parent and deletes this widget, so the reference stays valid for as
    // long as the area is in use.
    explicit Area(ResidualPicture &owner) : QWidget(&owner), m_owner(owner) {
        setMinimumSize(320, 260);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        PaintResidualPicture(painter, m_owner.m_points, m_owner.CanvasNow(), m_owner.m_selected);
    }
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton) {
            m_owner.Click(event->position());
        }
        QWidget::mousePressEvent(event);
    }

private:
    ResidualPicture &m_owner;
};

ResidualPicture::ResidualPicture(Prompts &prompts, QWidget *parent)
    : QWidget(parent), m_prompts(prompts), m_folder(QDir::currentPath()) {
    m_canvas = new Area(*this);
    SaveButton = new QPushButton(QStringLiteral("保存图片…"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SaveButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_canvas, 1);
    layout->addLayout(buttons);
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveImage(); });
}

void ResidualPicture::SetPoints(std::vector<PicturePoint> points) {
    m_points = std::move(points);
    // The selection is an index into the points, so an old one could mark an unrelated point in
    // the new list.
    m_selected = -1;
    m_canvas->update();
}

void ResidualPicture::SelectRow(int row) {
    // Anything outside the list clears the selection: with three points, 2 is kept while 3 and -1
    // both become -1.
    m_selected = row >= 0 && static_cast<std::size_t>(row) < m_points.size() ? row : -1;
    m_canvas->update();
}

PictureCanvas ResidualPicture::CanvasNow() const {
    // Converts dots per inch to dots per centimetre for the screen in use; 96 becomes about 37.8.
    return PictureCanvas{QSizeF(m_canvas->size()), m_canvas->logicalDpiX() / 2.54};
}

PictureLayout ResidualPicture::Layout() const {
    return LayOutPicture(m_points, CanvasNow());
}

void ResidualPicture::Click(QPointF position) {
    const int row = PointAt(Layout(), position);
    if (row >= 0) {
        SelectRow(row);
        // Emitted only for clicks that hit a point. SelectRow itself emits nothing, so a receiver
        // may call it back without starting a loop.
        emit rowClicked(row);
    }
}

void ResidualPicture::SaveImage() {
    FileDialogSpec request;
    request.title = QStringLiteral("保存图片");
    request.directory = m_folder;
    request.filters = {{QStringLiteral("PNG 图片(*.png)"), QStringLiteral("*.png")},
                       {QStringLiteral("SVG 图形(*.svg)"), QStringLiteral("*.svg")}};
    request.selectedFilter = 0;
    request.fileName = QStringLiteral("残差图.png");
    const std::optional<FilePick> pick = m_prompts.saveFile(request);
    if (!pick) {
        return;
    }
    QString path = pick->path;
    // The typed extension wins over the chosen filter, in either case of letters: "a.SVG" is saved
    // as SVG even under the PNG filter. Any other name gets the filter's extension appended, so
    // "a.txt" under the second filter becomes "a.txt.svg".
    const QString suffix = QFileInfo(path).suffix().toLower();
    bool svg = suffix == QLatin1String("svg");
    if (suffix != QLatin1String("svg") && suffix != QLatin1String("png")) {
        svg = pick->filterIndex == 1;
        path += svg ? QStringLiteral(".svg") : QStringLiteral(".png");
    }
    // Saved pictures have a fixed size independent of the widget's, and include the selection ring
    // if a point is selected.
    const QByteArray bytes = svg ? ResidualPictureSvg(m_points, kSavedPictureSize, m_selected)
                                 : ResidualPicturePng(m_points, kSavedPictureSize, m_selected);
    try {
        core::AtomicFile file(LocalPath(path));
        file.Write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        file.Commit();
        // Reached only once Commit has returned, so a failed save leaves the next dialog starting
        // in the previous folder.
        m_folder = QFileInfo(path).absolutePath();
    } catch (const core::Error &error) {
        m_prompts.reportError(QString::fromUtf8(error.what()));
    }
}

} // namespace ui
