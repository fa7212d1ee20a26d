#include "ui/window_fonts.h"

#include <QStringList>

#include <cmath>

namespace ui {
namespace {

// Families that draw Chinese with Chinese glyph shapes on Debian.
const QStringList kChineseFallbacks = {QStringLiteral("AR PL UMing CN"),
                                       QStringLiteral("WenQuanYi Micro Hei")};

QStringList StandIns(const QString &family) {
    if (family == QStringLiteral("宋体")) {
        return {QStringLiteral("AR PL UMing CN")};
    }
    if (family == QStringLiteral("隶书")) {
        return {QStringLiteral("AR PL UKai CN")};
    }
    if (family == QStringLiteral("Times New Roman")) {
        return {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")};
    }
    if (family == QStringLiteral("MS Sans Serif")) {
        return {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    }
    return {};
}

} // namespace

void InstallFontSubstitutes() {
    // Keep these names in step with the branches of StandIns.
    for (const QString &family :
         {QStringLiteral("宋体"), QStringLiteral("隶书"), QStringLiteral("Times New Roman"),
          QStringLiteral("MS Sans Serif")}) {
        QFont::insertSubstitutions(family, StandIns(family) + kChineseFallbacks);
    }
}

QFont WindowFont(const QString &family, int points) {
    QFont font;
    QStringList families{family};
    families << StandIns(family);
    for (const QString &fallback : kChineseFallbacks) {
        // "宋体" already brings in "AR PL UMing CN", so only "WenQuanYi Micro Hei" is appended.
        if (!families.contains(fallback)) {
            families << fallback;
        }
    }
    font.setFamilies(families);
    // Rounds, since 8 pt gives 10.67 and a bare cast would cut it to 10.
    font.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
    return font;
}

} // namespace ui
