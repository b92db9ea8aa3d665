#pragma once

#include "core/base/runtimesetup.h"
#include "gui/platform/guisetup.h"
#include "support/testenvironment.h"

#include <QApplication>

// Like QTEST_MAIN, with the isolated environment and the program's run-time set-up of a
// process with windows (offscreen in the suite).
#define ZIYUAN_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        TestEnvironment environment;                                                               \
        GuiSetup::beforeApplication();                                                             \
        QApplication app(argc, argv);                                                              \
        RuntimeSetup::afterApplication();                                                          \
        GuiSetup::afterApplication();                                                              \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
