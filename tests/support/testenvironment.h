#pragma once

#include "core/base/runtimesetup.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

// Points HOME and the XDG folders at a fresh temporary folder, so tests never touch the
// real user's settings, data or browser profile. Create before the application object.
class TestEnvironment
{
public:
    TestEnvironment();
    QString home() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Like QTEST_GUILESS_MAIN, with the isolated environment and the program's run-time set-up:
// logic tests run without any window system, as the command line does.
#define ZIYUAN_CORE_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        TestEnvironment environment;                                                               \
        QCoreApplication app(argc, argv);                                                          \
        RuntimeSetup::afterApplication();                                                          \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
