// GoogleTest main for tests that build windows: an offscreen QApplication.
#include <QApplication>
#include <gtest/gtest.h>

#include "tests/support/test_env.h"
#include "tests/support/tsan_options.h"

int main(int argc, char** argv) {
    testenv::setUp();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
