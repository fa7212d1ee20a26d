#pragma once

#include <QString>

// The captions of the five coordinate systems, as the lists show them.
namespace ui::test_support {

inline const QString k54 = QStringLiteral("1954北京坐标");
inline const QString k80 = QStringLiteral("1980西安坐标");
inline const QString kCJ = QStringLiteral("广州城建坐标");
inline const QString kM = QStringLiteral("自定义坐标 M");
inline const QString kN = QStringLiteral("自定义坐标 N");

} // namespace ui::test_support
