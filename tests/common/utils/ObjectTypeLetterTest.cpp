#include <gtest/gtest.h>

#include <cstdint>

#include "common/utils/ObjectTypeLetter.h"

namespace
{

TEST(ObjectTypeLetterTest, CodesGiveTheirLetters)
{
    struct Case
    {
        std::int32_t code;
        std::int32_t letter;
    };
    const Case cases[] = {
        {0, 'F'},  {32, 'F'}, {1, 'P'},  {6, 'P'},   {24, 'P'}, {33, 'P'}, {2, '<'}, {3, '<'}, {7, '<'},   {34, '<'},
        {39, '<'}, {8, 'Z'},  {16, 'Z'}, {255, '2'}, {40, 40},  {9, 9},    {31, 31}, {-1, -1}, {254, 254}, {256, 256},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::objectTypeLetter(c.code), c.letter) << c.code;
}

}  // namespace
