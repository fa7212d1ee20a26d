#pragma once

#include <QFont>
#include <QString>

namespace ui {

/// Tells Qt which installed families stand in for the window's fonts where
/// these are missing: "宋体" (a Ming face), "隶书" (a Kai face; Debian has
/// no clerical script), "Times New Roman" and "MS Sans Serif". Call once,
/// after the application object exists.
void InstallFontSubstitutes();

/// A font of the window: @p family first, then its stand-ins, then a Chinese
/// face for any glyph the others lack. The size is the pixel size the point
/// size has at 96 dots per inch (8 pt is 11 pixels), the scale the window's
/// geometry is laid out in.
QFont WindowFont(const QString &family, int points);

} // namespace ui
