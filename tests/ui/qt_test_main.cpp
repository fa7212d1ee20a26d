// main() of the widget tests: a QApplication on the offscreen platform, so
// the tests need no display, not even to list themselves.
#include "ui/window_fonts.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    ui::InstallFontSubstitutes();
    return RUN_ALL_TESTS();
}
