// A program for the harness test beside it: one suite whose shared set-up throws, one test that skips itself.
#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

struct SuiteWithBrokenSetUp : testing::Test
{
    static void SetUpTestSuite() { throw std::runtime_error("the shared set-up broke"); }
};

TEST_F(SuiteWithBrokenSetUp, NeverRuns) {}

TEST(SkippingTest, SkipsItself)
{
    GTEST_SKIP() << "skipped on purpose";
}

}  // namespace
