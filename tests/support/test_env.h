#pragma once

#include <QString>
#include <QtTest>

// Every test process runs in folders of its own: data (RINGMATE_APPDATA), home, config,
// data home and runtime folders all point into one temporary folder made at start and
// removed at exit, so tests run in parallel and never touch the machine's own settings.
namespace TestEnv {

void setUp();
QString root();

} // namespace TestEnv

// QTEST_MAIN with the isolated folders set up before the application object exists.
#define RINGMATE_TEST_MAIN_CORE(TestClass)                                                         \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        TestEnv::setUp();                                                                          \
        QCoreApplication app(argc, argv);                                                          \
        TestClass tc;                                                                              \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

#define RINGMATE_TEST_MAIN_WIDGETS(TestClass)                                                      \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        TestEnv::setUp();                                                                          \
        QApplication app(argc, argv);                                                              \
        TestClass tc;                                                                              \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
