/*
 * Checks which opcodes are accepted for a record's case number in the event union, that opcode
 * sets belong only to numbers the catalogue knows, and which logon types count as remote.
 */
#include <gtest/gtest.h>

#include "events/schema/RecordCatalogue.h"
#include "events/schema/RecordOpcodes.h"

namespace
{

using bundle::RecordOpcodes;

TEST(RecordOpcodesTest, EachRecordKindAcceptsItsOwnCodes)
{
    struct Case
    {
        int caseNumber;
        std::uint32_t opcode;
        bool accepted;
    };
    // Accepted codes are paired with refused neighbours to pin the edges of a set: case 9 takes 10
    // and 18 but neither 9 nor 19. Sets may have gaps, as in case 37, which takes 1 and 3 but not
    // 2.
    const Case cases[] = {
        {37, 1, true},     {37, 3, true},   {37, 40, true}, {37, 2, false},  // start process
        {6, 2, true},      {6, 4, true},    {6, 1, false},                   // terminate process
        {8, 255, true},    {8, 0, false},                                    // remote thread
        {9, 9, false},     {9, 10, true},   {9, 18, true},  {9, 19, false},  // TCP v4
        {10, 15, true},    {55, 0, true},   {56, 1, false}, {23, 0, true},
        {24, 6, false},    {12, 35, false}, {12, 32, true}, {12, 38, true},   // registry
        {13, 64, true},    {13, 255, true}, {13, 2, true},  {13, 67, false},  // file create
        {14, 71, true},    {14, 64, false},                                   // file info
        {15, 67, true},    {15, 1, true},   {15, 73, true}, {15, 69, false},  // file read/write
        {27, 0, true},     {27, 1, false},                                    // module drop
        {38, 12345, true},                                                    // DNS has no opcode
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordOpcodes::accepts(c.caseNumber, c.opcode), c.accepted) << c.caseNumber << "/" << c.opcode;
}

TEST(RecordOpcodesTest, OnlyRecordKindsOfTheUnionHaveOpcodeSets)
{
    // Runs past 90, the highest catalogue number, and includes 0, so a set attached to a stray
    // number just outside the union shows up too.
    for (int n = 0; n <= 100; ++n)
    {
        if (!RecordOpcodes::accepted(n).empty())
        {
            EXPECT_NE(bundle::RecordCatalogue::find(n), nullptr) << n;
        }
    }
}

TEST(RecordOpcodesTest, RemoteLogonTypes)
{
    // Comparing the two booleans tests refusal as well as acceptance: 3 must be true, while 2 and
    // 4 must be false.
    for (std::uint32_t type = 0; type < 16; ++type)
        EXPECT_EQ(RecordOpcodes::isRemoteLogonType(type), type == 3 || type == 8 || type == 10 || type == 12) << type;
}

}  // namespace
