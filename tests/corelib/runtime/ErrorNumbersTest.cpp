/*
 * Checks the translation between the runtime's error numbers, 32-bit system codes, socket codes
 * and status codes, and the last error kept for a thread. Tables pin single pairs, and the first
 * one is checked in both directions. The last test follows a value from errno through the stored
 * error to a status.
 */
#include "corelib/runtime/ErrorNumbers.h"
#include "corelib/runtime/RuntimeStatus.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace
{

TEST(RuntimeErrorNumbers, StoredAsTheWindowsCodeOrAboveTheRuntimeBaseAndReadBack)
{
    struct Case
    {
        int number;
        std::uint32_t stored;
    };
    // The first ten numbers have a Windows code of their own. The other five are stored as
    // 0xE0080000 plus the number, so 3001, which is 0xBB9, becomes 0xE0080BB9.
    const Case cases[] = {
        {0, 0},
        {2, 8},
        {3, 30},
        {8, 122},
        {10, 87},
        {11, 2},
        {13, 5},
        {14, 32},
        {38, 183},
        {101, 123},
        {1, 0xE0080001u},
        {16, 0xE0080010u},
        {94, 0xE008005Eu},
        {3001, 0xE0080BB9u},
        {0x8005, 0xE0088005u},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(corelib::errorToSystem(c.number), c.stored) << c.number;
        EXPECT_EQ(corelib::errorFromSystem(c.stored), c.number) << c.number;
    }
    // Numbers outside the table and its ranges are invalid arguments.
    EXPECT_EQ(corelib::errorToSystem(4000), 87u);
    // 87 is also the code of number 10, so once stored the two cannot be told apart.
    EXPECT_EQ(corelib::errorToSystem(-3), 87u);
    // Windows codes that only read back, and the unknown rest.
    EXPECT_EQ(corelib::errorFromSystem(33), 19);
    // This goes one way: 303 reads back as 94, while 94 itself is stored above the base.
    EXPECT_EQ(corelib::errorFromSystem(303), 94);
    EXPECT_EQ(corelib::errorFromSystem(10035), 16);
    EXPECT_EQ(corelib::errorFromSystem(1234), 1);
    EXPECT_EQ(corelib::errorFromSystem(0xE0080000u + 1), 1);
    // Lying above the base is not enough: 500 is not accepted as a number and reads back as 1,
    // like an unknown code.
    EXPECT_EQ(corelib::errorFromSystem(0xE0080000u + 500), 1);
}

TEST(RuntimeErrorNumbers, SocketCodes)
{
    struct Case
    {
        std::uint32_t code;
        int number;
    };
    // Codes may share a number, as 10035 and 10036 do, and 10099 falls back to 1. The last two
    // rows are plain system codes, which give the same numbers as errorFromSystem.
    const Case cases[] = {{10004, 17},   {10035, 16}, {10036, 16}, {10038, 63}, {10044, 69},
                          {10045, 3001}, {10048, 72}, {10054, 27}, {10061, 23}, {11001, 80},
                          {10101, 28},   {11004, 55}, {10099, 1},  {2, 11},     {183, 38}};
    for (const Case& c : cases)
        EXPECT_EQ(corelib::errorFromSocket(c.code), c.number) << c.code;
}

TEST(RuntimeErrorNumbers, StatusCodes)
{
    struct Case
    {
        int number;
        int status;
    };
    // The mapping cannot be reversed: 20 and 38 share a status, and 0 gives 5000 just as 1 and 15
    // do.
    const Case cases[] = {{2, 7002},  {3, 9001},  {4, 9002},  {8, 7009},   {10, 7010},  {11, 9010},
                          {12, 9011}, {13, 9006}, {14, 9009}, {20, 12003}, {38, 12003}, {21, 9008},
                          {94, 7027}, {96, 9016}, {98, 9015}, {1, 5000},   {15, 5000},  {0, 5000}};
    for (const Case& c : cases)
        EXPECT_EQ(corelib::statusFromError(c.number), c.status) << c.number;
}

TEST(RuntimeErrorNumbers, LastErrorIsPerThreadAndFollowsErrno)
{
    corelib::setLastErrorNumber(corelib::kErrorSharingViolation);
    EXPECT_EQ(corelib::lastError(), 32u);
    std::thread([] {
        // A new thread starts at 0, whatever the thread that made it has stored.
        EXPECT_EQ(corelib::lastError(), 0u);
        errno = ENOENT;
        corelib::setLastErrorFromErrno();
        EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorFileNotFound);
        EXPECT_EQ(corelib::statusFromLastError(), corelib::kStatusFileNotFound);
    }).join();
    // The other thread has stored its own error and been joined by now, and this one's value is
    // unchanged.
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorSharingViolation);
    errno = EEXIST;
    corelib::setLastErrorFromErrno();
    EXPECT_EQ(corelib::statusFromLastError(), corelib::kStatusAlreadyExists);
}

}  // namespace
