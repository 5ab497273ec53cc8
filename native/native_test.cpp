// Placeholder replaced below.
#include <gtest/gtest.h>
TEST(Native, Builds) {}
