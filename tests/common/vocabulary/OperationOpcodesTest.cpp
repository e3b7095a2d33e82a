#include "common/vocabulary/rules/OperationOpcodes.h"

#include <gtest/gtest.h>

namespace
{

using namespace rules;
using Codes = std::vector<std::uint8_t>;

TEST(OperationOpcodesTest, CodesOfTypeLists)
{
    struct Case
    {
        std::vector<int> types;
        Codes codes;
    };
    const Case cases[] = {
        {{0, 1}, {21, 25, 28}},
        {{11}, {1, 6, 201, 203}},
        {{13}, {51, 52, 53}},
        {{11, 47, 48}, {1, 2, 4, 6, 201, 203}},
        {{45, 44, 17}, {55, 88, 90, 91}},
        {{}, {}},
        {{46, 49, 50}, {}},
        {{51, -1}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(opcodesOfOperationTypes(c.types), c.codes);
}

TEST(OperationOpcodesTest, TypeOfCodeAndDetailTest)
{
    struct Case
    {
        std::uint8_t code;
        int type;
        bool detail;
    };
    const Case cases[] = {
        {88, 17, true},  {25, 0, false}, {100, 50, false}, {1, 11, false},  {203, 11, false}, {2, 48, false},
        {4, 48, false},  {50, 12, true}, {54, 15, true},   {66, 27, true},  {67, 29, false},  {70, 32, true},
        {75, 37, false}, {76, 38, true}, {91, 45, true},   {14, 14, false}, {0, 50, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(operationTypeOfOpcode(c.code), c.type) << int(c.code);
        EXPECT_EQ(isDetailOpcode(c.code), c.detail) << int(c.code);
    }
}

TEST(OperationOpcodesTest, RuleOperationNames)
{
    struct Case
    {
        std::vector<std::string> names;
        Codes codes;
    };
    const Case cases[] = {
        {{"WriteFile"}, {1, 2, 4, 6, 25, 201, 203}},
        {{"writefile"}, {1, 2, 4, 6, 25, 201, 203}},
        {{"pedrop"}, {1, 2, 4, 6, 50, 201, 203}},
        {{"PEDROP"}, {1, 2, 4, 6, 50, 201, 203}},
        {{"CreateRemoteThread"}, {1, 2, 4, 6, 14, 201, 203}},
        {{"NoSuchThing", "Bogus"}, {}},
        {{}, {}},
        {{"Bogus", "PnPDeviceDisconnected"}, {1, 2, 4, 6, 91, 201, 203}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(opcodesOfOperationTypes(operationTypesOfRule(c.names)), c.codes);
    EXPECT_EQ(operationTypeFromName("LoadDLL"), 13);
    EXPECT_EQ(operationTypeFromName("UserLogin"), 17);
    EXPECT_EQ(operationTypeFromName("WriteFile "), 50);
}

}  // namespace
