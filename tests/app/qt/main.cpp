// The window's tests need a QApplication before the first widget; the program's style, as it sets it.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/qt/frm_main.h"

int main(int argc, char** argv) {
    // ctest sets the offscreen platform for the test runs; the test listing at build time runs
    // without it, and there may be no display at all. Offscreen's own screen (800 x 600) is shorter
    // than the window: the tests' is 1280 x 1024, as the screenshots' X server has.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" PLL_TEST_SCREEN_FILE);
    }
    QApplication application(argc, argv);
    QApplication::setStyle(app::programStyle());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
