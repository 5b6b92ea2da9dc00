#include "base/ProcessTuning.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every test program runs with a QApplication (headless through QT_QPA_PLATFORM=offscreen),
// so window tests and core tests share one main.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tuneProcess();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
