// GoogleTest main for tests that need no window system.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "tests/support/test_env.h"
#include "tests/support/tsan_options.h"

int main(int argc, char** argv) {
    testenv::setUp();
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
