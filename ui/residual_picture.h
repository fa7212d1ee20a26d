#pragma once

#include "ui/prompts.h"
#include "ui/residual_picture_layout.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QWidget>

#include <vector>

class QPainter;
class QPushButton;

namespace ui {

/// The size of a saved picture (pixels; 96 dpi, so that its "1 cm" is a
/// centimetre where the file is shown at its own size).
inline constexpr QSize kSavedPictureSize{960, 720};

/// Paints @p points laid out by LayOutPicture for @p canvas with QPainter:
/// a white ground, each point a dot (red when suspect, hollow when left out)
/// with its name, its horizontal residual as an arrow and its vertical one
/// as a bar (blue upwards, orange downwards), the point @p selected (a row,
/// or −1) ringed, the residual factor's scale bar, the plane's scale bar,
/// a north arrow and, when there are vertical residuals, what their bars are.
void PaintResidualPicture(QPainter &painter, const std::vector<PicturePoint> &points,
                          const PictureCanvas &canvas, int selected);

/// The picture as PNG bytes of @p size pixels at 96 dpi.
QByteArray ResidualPicturePng(const std::vector<PicturePoint> &points, QSize size, int selected);
/// The picture as an SVG document of @p size pixels at 96 dpi.
QByteArray ResidualPictureSvg(const std::vector<PicturePoint> &points, QSize size, int selected);

/// The residual picture of a solve, for beside its report: the picture, and
/// under it "保存图片…". A click near a point selects it and emits
/// rowClicked; SelectRow highlights a row chosen elsewhere.
class ResidualPicture : public QWidget {
    Q_OBJECT

public:
    /// @param[in] prompts the save dialog and any error box
    explicit ResidualPicture(Prompts &prompts, QWidget *parent = nullptr);

    /// Shows @p points; no point is selected.
    void SetPoints(std::vector<PicturePoint> points);
    const std::vector<PicturePoint> &Points() const { return m_points; }

    /// Highlights the point of @p row (−1 for none), without rowClicked.
    void SelectRow(int row);
    int SelectedRow() const { return m_selected; }

    /// The folder the save dialog starts in.
    void SetFolder(const QString &folder) { m_folder = folder; }

    /// Where the marks lie on the drawing area as it is now.
    PictureLayout Layout() const;
    /// The drawing area (clicks land on it).
    QWidget *Canvas() const { return m_canvas; }
    QPushButton *SaveButton = nullptr; ///< "保存图片…"

    /// "保存图片…": asks for a file and writes the picture, whole or not at
    /// all: SVG for a name ending in ".svg", PNG for one ending in ".png",
    /// else the type of the filter chosen, whose extension is then added.
    /// A file that cannot be written is reported in an error box.
    void SaveImage();

signals:
    /// A point was clicked: its row (from 0).
    void rowClicked(int row);

private:
    class Area;
    friend class Area;

    PictureCanvas CanvasNow() const;
    void Click(QPointF position);

    Prompts &m_prompts;
    std::vector<PicturePoint> m_points;
    int m_selected = -1;
    QString m_folder;
    QWidget *m_canvas = nullptr;
};

} // namespace ui
