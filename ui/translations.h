#pragma once

#include <QString>
#include <QTranslator>

namespace ui {

/// The texts the program gives Qt's own dialogs and menus itself: where Qt
/// has no Chinese text, where its text reads oddly here, and the few that
/// every box and file dialog shows, so that these read Chinese even where
/// Qt's translations are not installed. A text it does not hold is left to
/// the translators installed before it.
class ProgramTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    /// The text for @p sourceText of Qt class @p context, whatever
    /// @p disambiguation and @p n; empty when this translator has none.
    QString translate(const char *context, const char *sourceText,
                      const char *disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
};

/// Makes the toolkit's own texts (file dialogs, box buttons, context menus)
/// Chinese whatever the language of the machine, since the window is
/// Chinese by design: installs Qt's translations "qtbase_zh_CN" from Qt's
/// translations folder, then a ProgramTranslator, and makes Chinese (China)
/// the default locale of Qt's widgets. Call once after the application
/// object exists and before any window is built; later calls do nothing.
/// Number text is not affected: the program never formats numbers through
/// the locale.
/// @return true when Qt's own translations were found and installed
bool InstallChineseTranslations();

} // namespace ui
