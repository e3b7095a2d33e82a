/*
 * Checks three kinds of conversion in corelib: system attribute bits to the library's own bits and
 * back, file times packed into a fixed binary record, and device paths turned into drive or share
 * paths. Each test feeds literal inputs and compares literal results, failures included. The path
 * cases run through one helper that folds the success flag and the text into a single string, so a
 * refusal is compared like an ordinary result.
 */
#include "corelib/runtime/DevicePaths.h"
#include "corelib/runtime/ErrorNumbers.h"
#include "corelib/runtime/FileTimesRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace
{

TEST(RuntimeSystemRecords, AttributeBitsBothWays)
{
    EXPECT_EQ(corelib::attributesFromSystem(0x10), 0x08u);
    EXPECT_EQ(corelib::attributesFromSystem(0x20), 0x40u);  // archive only: a regular entry
    // Bit by bit: 0x1 stays 0x1, 0x400 gives 0x10 and 0x80 gives 0x20. 0x40 has no source bit
    // here: it is added because the directory bit 0x10 is absent, which is why 0x40 converts back
    // to 0 below.
    EXPECT_EQ(corelib::attributesFromSystem(0x1 | 0x400 | 0x80), 0x1u | 0x10u | 0x20u | 0x40u);
    EXPECT_EQ(corelib::attributesToSystem(0x28), 0x90u);
    EXPECT_EQ(corelib::attributesToSystem(0x40), 0u);
    EXPECT_EQ(corelib::attributesToSystem(0x800 | 0x200), 0x1000u | 0x400000u);
}

TEST(RuntimeSystemRecords, FileTimesRecords)
{
    std::uint8_t record[32] = {};
    // The size goes in as the capacity and comes back as the record's length, so 40 must turn into
    // 32.
    std::uint32_t size = 40;
    const std::uint64_t creation = 0x0102030405060708ull;
    const std::uint64_t written = 0x1112131415161718ull;
    ASSERT_EQ(corelib::writeFileTimesRecord(record, &size, &creation, &written, nullptr, 0x20), 0);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 4), "NIWI");
    std::uint64_t readCreation = 0;
    std::uint64_t readWritten = 0;
    // Starting at 99 shows that the reader really stores the record's zero, which is there because
    // the buffer began zeroed and the writer got no access time.
    std::uint64_t readAccess = 99;
    std::uint32_t attributes = 0;
    ASSERT_EQ(corelib::readFileTimesRecord(record, 32, &readCreation, &readWritten, &readAccess, &attributes), 0);
    EXPECT_EQ(readCreation, creation);
    EXPECT_EQ(readWritten, written);
    EXPECT_EQ(readAccess, 0u);  // not given: left as it was
    EXPECT_EQ(attributes, 0x20u);
    EXPECT_EQ(corelib::readFileTimesRecord(record, 31, nullptr, nullptr, nullptr, nullptr), -1);
    record[0] = 'X';
    EXPECT_EQ(corelib::readFileTimesRecord(record, 32, nullptr, nullptr, nullptr, nullptr), -1);
    // One byte short: the write fails but reports the needed 32, so a caller can retry with a
    // larger buffer.
    size = 31;
    EXPECT_EQ(corelib::writeFileTimesRecord(record, &size, nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorBufferTooSmall);
    EXPECT_EQ(corelib::writeFileTimesRecord(nullptr, &size, nullptr, nullptr, nullptr, 0), -1);

    const std::uint64_t now = corelib::currentFileTime();
    const std::uint64_t expected = (static_cast<std::uint64_t>(std::time(nullptr)) + 11644473600ull) * 10000000ull;
    // The larger value comes first in the subtraction because the unsigned difference would
    // otherwise wrap.
    EXPECT_LT(now > expected ? now - expected : expected - now, 50'000'000ull);  // within 5 s
}

std::u16string converted(const char16_t* path, bool keepDrive = false, std::size_t capacity = 128)
{
    // The capacity is passed on as given, so it must not exceed these 128 units.
    char16_t buffer[128] = {};
    if (!corelib::devicePathToDosPath(path, buffer, capacity, keepDrive))
        return u"<false>";
    return buffer;
}

TEST(RuntimeSystemRecords, DevicePaths)
{
    ::setenv("SystemRoot", "C:\\Windows", 1);
    struct Case
    {
        const char16_t* path;
        bool keepDrive;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"SYSTEM", false, u"SYSTEM"},
        {u"\\SystemRoot\\System32\\drivers\\x.sys", false, u"C:\\Windows\\System32\\drivers\\x.sys"},
        {u"\\Device\\Mup\\server\\share\\f.txt", false, u"\\\\server\\share\\f.txt"},
        {u"\\device\\mup\\server\\share", false, u"\\\\server\\share"},
        {u"\\Device\\LanmanRedirector\\;Z:0000000000001234\\server\\share\\a.txt", true, u"Z:\\server\\share\\a.txt"},
        {u"\\Device\\LanmanRedirector\\;Z:0000000000001234\\server\\share\\a.txt", false, u"\\\\server\\share\\a.txt"},
        {u"\\Device\\Mup\\;LanmanRedirector\\;Y:00000000000000ab\\srv\\s", true, u"Y:\\srv\\s"},
        {u"\\Device\\NwRdr\\server\\vol", false, u"\\\\server\\vol"},
        {u"\\Device\\LanmanRedirector\\;Z:short\\server", false, u"<false>"},
        {u"\\Device\\HarddiskVolume1\\Windows", false, u"<false>"},
        {u"C:\\Windows", false, u"<false>"},
        {u"\\Device\\Mup\\", false, u"<false>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(converted(c.path, c.keepDrive), c.expected);
    // The result has 20 characters and needs a terminator, so capacity 20 fails and 21 is the
    // smallest that works.
    EXPECT_EQ(converted(u"\\Device\\Mup\\server\\share\\f.txt", false, 20), u"<false>");
    EXPECT_EQ(converted(u"\\Device\\Mup\\server\\share\\f.txt", false, 21), u"\\\\server\\share\\f.txt");
}

}  // namespace
