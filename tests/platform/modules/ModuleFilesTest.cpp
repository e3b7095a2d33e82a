#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/modules/ModuleFileHeader.h"
#include "platform/modules/ModuleFileLookup.h"
#include "support/FileText.h"
#include "support/TempDir.h"

namespace
{

using vqtest::writeFile;

TEST(ModuleFileLookup, TheFileInTheDirectoryItselfOrTheHighestValidBuildFolder)
{
    struct Case
    {
        const char* why;
        std::vector<std::string> nonEmptyFiles;
        std::vector<std::string> emptyFiles;
        const char* expected;
    };
    const Case cases[] = {
        {"the file beside the folders wins", {"modcore.dll", "modcore/12/modcore.dll"}, {}, "modcore.dll"},
        {"an empty file beside them is ignored", {"modcore/12/modcore.dll"}, {"modcore.dll"}, "modcore/12/modcore.dll"},
        {"numeric order, not text order",
         {"modcore/7/modcore.dll", "modcore/12/modcore.dll", "modcore/x12/modcore.dll"},
         {},
         "modcore/12/modcore.dll"},
        {"a build folder with an empty file does not count",
         {"modcore/7/modcore.dll"},
         {"modcore/9/modcore.dll"},
         "modcore/7/modcore.dll"},
        {"0, 4294967295 and 12a are never builds",
         {"modcore/0/modcore.dll", "modcore/4294967295/modcore.dll", "modcore/12a/modcore.dll"},
         {},
         nullptr},
        {"4294967294 is the highest build",
         {"modcore/4294967294/modcore.dll", "modcore/3/modcore.dll"},
         {},
         "modcore/4294967294/modcore.dll"},
        {"nothing there", {}, {}, nullptr},
    };
    for (const Case& c : cases)
    {
        vqtest::TempDir dir("vq-lookup");
        for (const auto& file : c.nonEmptyFiles)
            writeFile(dir.path() / file, "x");
        for (const auto& file : c.emptyFiles)
            writeFile(dir.path() / file, "");
        const auto found = corelib::findModuleFile(dir.path(), "modcore");
        if (c.expected == nullptr)
            EXPECT_FALSE(found) << c.why;
        else
            EXPECT_EQ(found, std::optional(dir.path() / c.expected)) << c.why;
    }
}

std::vector<std::uint8_t> image(const std::vector<std::uint8_t>& records, std::uint32_t declaredLength)
{
    std::vector<std::uint8_t> bytes(100, 0);
    std::memcpy(bytes.data() + 80, "Korvan module", 13);
    for (int index = 0; index < 4; ++index)
        bytes[96 + index] = static_cast<std::uint8_t>(declaredLength >> (8 * index));
    bytes.insert(bytes.end(), records.begin(), records.end());
    return bytes;
}

std::vector<std::uint8_t> record(std::uint32_t type, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t value : {type, static_cast<std::uint32_t>(data.size())})
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

TEST(ModuleFileHeader, RecordsAreReadOnlyFromAWellFormedHeader)
{
    std::vector<std::uint8_t> records;
    for (const auto& r : {record(1, {1, 2}), record(2, {'v', '1', 0, 'x'}), record(1, {0x39, 0x30, 0, 0}),
                          record(2, {'v', '2'}), record(1, {1, 0, 0, 0})})
        records.insert(records.end(), r.begin(), r.end());
    const auto bytes = image(records, static_cast<std::uint32_t>(records.size()));
    const auto header = corelib::readModuleHeader(bytes.data(), bytes.size());
    ASSERT_TRUE(header);
    // A build record needs 4 bytes; the first good one counts, as does the first version (up to its NUL).
    EXPECT_EQ(header->build, std::optional<std::uint32_t>(12345));
    EXPECT_EQ(header->version, std::optional<std::string>("v1"));

    auto otherMagic = bytes;
    otherMagic[80] = 'k';
    const auto tooLong = image(records, static_cast<std::uint32_t>(records.size() + 1));
    struct Case
    {
        const char* why;
        std::vector<std::uint8_t> bytes;
    };
    for (const Case& c : {Case{"99 bytes", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 99)},
                          Case{"another magic", otherMagic}, Case{"record area beyond the image", tooLong}})
        EXPECT_FALSE(corelib::readModuleHeader(c.bytes.data(), c.bytes.size())) << c.why;

    // A record whose data does not fit ends the walk without failing the header.
    auto truncated = record(2, {'a', 'b', 'c'});
    truncated[4] = 50;
    const auto partial = image(truncated, static_cast<std::uint32_t>(truncated.size()));
    const auto partialHeader = corelib::readModuleHeader(partial.data(), partial.size());
    ASSERT_TRUE(partialHeader);
    EXPECT_FALSE(partialHeader->version);
}

}  // namespace
