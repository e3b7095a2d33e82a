#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "rules/providers/PerEventOperation.h"

namespace
{

TEST(PerEventOperationTest, StoredRowsCountPerEventOnlyForTheirTypes)
{
    struct Case
    {
        std::uint32_t opcode;
        bool perEvent;
    };
    const Case cases[] = {
        {54, true},          // DNS request
        {0x100 + 54, true},  // only the low byte is the operation code
        {25, false},         // file write
        {1, false},          // process creation, listed under two types
        {50, true},          // module drop
        {88, true},          // user login, second code
        {70, true},          // driver load
        {71, false},         // driver unload
        {91, true},          // device disconnected
        {200, false},        // listed by no type
        {0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules::isPerEventOperationOpcode(c.opcode), c.perEvent) << c.opcode;
}

TEST(PerEventOperationTest, TypesTwelveFifteenSeventeenToTwentySevenThirtyTwoAndThirtyEightToFortyFive)
{
    const std::set<int> perEvent = {12, 15, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                    26, 27, 32, 38, 39, 40, 41, 42, 43, 44, 45};
    for (int type = 0; type <= 50; ++type)
        EXPECT_EQ(rules::isPerEventOperationType(static_cast<rules::EOperationType>(type)), perEvent.count(type) == 1)
            << type;
}

}  // namespace
