/*
 * Fills a map whose entries can be found by a SHA-1, a SHA-256 or both, then checks which entry
 * answers a key and that the pointers handed out stay valid as the map grows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/identifiers/ModuleHashMap.h"

namespace
{

// Fills a digest with one repeated byte, so key(1, 2) has a SHA-1 of 0x01 bytes and a SHA-256 of
// 0x02 bytes. nullopt leaves the digest absent, which is not the same as filling it with zeros.
utils::UniqueModuleIdentifier key(std::optional<std::uint8_t> sha1, std::optional<std::uint8_t> sha256)
{
    utils::UniqueModuleIdentifier identifier;
    if (sha1)
    {
        identifier.sha1.emplace();
        identifier.sha1->fill(*sha1);
    }
    if (sha256)
    {
        identifier.sha256.emplace();
        identifier.sha256->fill(*sha256);
    }
    return identifier;
}

TEST(ModuleHashMap, AKeyFindsTheEntryOfEitherDigestPreferringTheSha256)
{
    utils::ModuleHashMap<std::string> map;
    std::string* both = map.insertIfAbsent(key(1, 2), "both");
    map.insertIfAbsent(key(3, std::nullopt), "sha1 only");
    map.insertIfAbsent(key(std::nullopt, 4), "sha256 only");
    ASSERT_NE(both, nullptr);

    // key(9, 2) is found by its SHA-256 although its SHA-1 is unknown, and key(3, 9) falls back to
    // its SHA-1.
    const struct
    {
        utils::UniqueModuleIdentifier key;
        const char* found;
    } cases[] = {
        {key(1, std::nullopt), "both"}, {key(std::nullopt, 2), "both"}, {key(9, 2), "both"},
        {key(3, 4), "sha256 only"},  // two entries answer: the SHA-256 wins
        {key(3, 9), "sha1 only"},       {key(9, 9), nullptr},           {key(std::nullopt, std::nullopt), nullptr},
    };
    for (const auto& c : cases)
    {
        const std::string* found = std::as_const(map).find(c.key);
        if (c.found)
        {
            ASSERT_NE(found, nullptr) << c.found;
            EXPECT_EQ(*found, c.found);
        }
        else
            EXPECT_EQ(found, nullptr);
    }

    // An existing entry is kept, a key without digests is refused, and entries do not move as others come.
    EXPECT_EQ(map.insertIfAbsent(key(std::nullopt, 2), "again"), both);
    EXPECT_EQ(map.insertIfAbsent(key(std::nullopt, std::nullopt), "nothing"), nullptr);
    for (std::uint8_t i = 10; i < 200; ++i)
        map.insertIfAbsent(key(i, std::nullopt), "filler");
    EXPECT_EQ(map.find(key(1, std::nullopt)), both);
    EXPECT_EQ(*both, "both");
    // The 3 first entries plus 190 fillers (10 to 199); the repeated and the refused insert add
    // nothing.
    EXPECT_EQ(map.size(), 193u);
}

}  // namespace
