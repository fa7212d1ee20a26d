// The desktop program: the application object, the main window, the event loop.
#include "exchange/point_file.h"
#include "ui/main_window.h"
#include "ui/qt_prompts.h"
#include "ui/translations.h"
#include "ui/ui_texts.h"
#include "ui/window_fonts.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    // A geoid model that is no GTX grid (a GeoTIFF) is read through GDAL.
    exchange::ReadGeoidGridsThroughGdal();
    QApplication::setApplicationName(ui::texts::kAppTitle);
    // Before any window is built, so every window and dialog gets it.
    ui::InstallChineseTranslations();
    ui::InstallFontSubstitutes();

    ui::QtPrompts prompts;
    ui::TForm1 Form1(prompts);
    prompts.SetParent(&Form1);
    Form1.show();
    return QApplication::exec();
}
