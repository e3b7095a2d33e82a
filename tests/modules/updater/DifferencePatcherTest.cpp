#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corelib/runtime/Checksums.h"
#include "modules/updater/DifferencePatcher.h"

namespace
{
using updater::applyDifference;

std::string word(std::uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::uint32_t crc(const std::string& bytes)
{
    return bytes.empty() ? 0 : corelib::crc32Update(bytes.data(), bytes.size(), 0);
}

std::string difference(const std::string& base, const std::string& target, const std::string& operations)
{
    return "KDIF" + word(static_cast<std::uint32_t>(base.size())) + word(crc(base)) +
           word(static_cast<std::uint32_t>(target.size())) + word(crc(target)) + operations;
}

TEST(DifferencePatcherTest, OperationsRebuildTheTargetAndDamageIsRefused)
{
    const std::string base = "the installed module";
    const std::string target = "the patched installed module!";
    const std::string copyHead = "C" + word(0) + word(4);
    const std::string insert = "I" + word(8) + "patched ";
    const std::string copyTail = "C" + word(4) + word(16) + "I" + word(1) + "!";
    struct Case
    {
        std::string name;
        std::string base;
        std::string difference;
        std::uint64_t maxBytes;
        std::uint32_t code;
    };
    const std::vector<Case> cases = {
        {"applies", base, difference(base, target, copyHead + insert + copyTail), 1024, 0},
        {"another base", "another base", difference(base, target, copyHead + insert + copyTail), 1024,
         updater::patch::kBaseMismatch},
        {"no magic", base, "XDIF" + difference(base, target, copyHead).substr(4), 1024, updater::patch::kDamaged},
        {"short header", base, "KDIF" + word(1), 1024, updater::patch::kDamaged},
        {"copy past the base", base, difference(base, target, "C" + word(10) + word(11)), 1024,
         updater::patch::kDamaged},
        {"insert past the end", base, difference(base, target, "I" + word(100) + "x"), 1024, updater::patch::kDamaged},
        {"unknown operation", base, difference(base, target, "Z"), 1024, updater::patch::kDamaged},
        {"result differs", base,
         difference(base, target, copyHead + insert + "C" + word(4) + word(16) + "I" + word(1) + "?"), 1024,
         updater::patch::kDamaged},
        {"result too short", base, difference(base, target, copyHead), 1024, updater::patch::kDamaged},
        {"larger than allowed", base, difference(base, target, copyHead + insert + copyTail), 10,
         updater::patch::kTooLarge},
    };
    for (const Case& c : cases)
    {
        std::string result = "left over";
        EXPECT_EQ(applyDifference(c.base, c.difference, c.maxBytes, result), c.code) << c.name;
        EXPECT_EQ(result, c.code == 0 ? target : std::string()) << c.name;
    }
}

}  // namespace
