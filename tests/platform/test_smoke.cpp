/*
 * Tests reuse tags, so equal tags must still give different folders.
 */
#include <gtest/gtest.h>

#include "tests/support/test_env.h"

TEST(TestEnvironment, GivesPrivateTempFolders) {
    auto a = testenv::makeTempDir("a");
    auto b = testenv::makeTempDir("a");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.back(), '/');
}
