#include "eventwriter/StoredModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace
{

utils::UniqueModuleIdentifier storedModulesKey(std::optional<std::uint8_t> sha1, std::optional<std::uint8_t> sha256)
{
    utils::UniqueModuleIdentifier key;
    if (sha1)
    {
        utils::UniqueModuleIdentifier::Sha1Digest digest{};
        digest.fill(*sha1);
        key.sha1 = digest;
    }
    if (sha256)
    {
        utils::UniqueModuleIdentifier::Sha256Digest digest{};
        digest.fill(*sha256);
        key.sha256 = digest;
    }
    return key;
}

}  // namespace

TEST(StoredModulesTest, ALookUpIsAnsweredOnlyWithTheRowTheDatabaseWouldAnswer)
{
    eventwriter::StoredModules stored;
    // Row 10 holds both hashes, row 20 only a SHA-256, row 30 only a SHA-1.
    stored.add({10, storedModulesKey(1, 1)}, stored.generation());
    stored.add({20, storedModulesKey(std::nullopt, 2)}, stored.generation());
    stored.add({30, storedModulesKey(3, std::nullopt)}, stored.generation());
    EXPECT_EQ(stored.size(), 4u);

    const struct
    {
        utils::UniqueModuleIdentifier lookup;
        std::optional<std::int64_t> id;
    } cases[] = {
        {storedModulesKey(1, std::nullopt), 10},
        {storedModulesKey(std::nullopt, 1), 10},
        // The SHA-1 decides, whatever the SHA-256 says.
        {storedModulesKey(1, 9), 10},
        {storedModulesKey(std::nullopt, 2), 20},
        // The database prefers a row holding this SHA-1, which this set cannot rule out.
        {storedModulesKey(2, 2), std::nullopt},
        {storedModulesKey(3, 7), 30},
        {storedModulesKey(7, std::nullopt), std::nullopt},
        {storedModulesKey(std::nullopt, std::nullopt), std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto found = stored.find(c.lookup);
        ASSERT_EQ(found.has_value(), c.id.has_value());
        if (found)
        {
            EXPECT_EQ(found->id, *c.id);
            // The row comes with the hashes it holds, not those it was asked for.
            EXPECT_EQ(found->identifier, *c.id == 10   ? storedModulesKey(1, 1)
                                         : *c.id == 20 ? storedModulesKey(std::nullopt, 2)
                                                       : storedModulesKey(3, std::nullopt));
        }
    }

    stored.forget({10, storedModulesKey(1, 1)});
    EXPECT_FALSE(stored.find(storedModulesKey(1, std::nullopt)));
    EXPECT_FALSE(stored.find(storedModulesKey(std::nullopt, 1)));
    EXPECT_TRUE(stored.find(storedModulesKey(3, std::nullopt)));
    EXPECT_EQ(stored.size(), 2u);

    // Rows without an id or a hash are not kept.
    stored.add({-1, storedModulesKey(4, std::nullopt)}, stored.generation());
    stored.add({40, storedModulesKey(std::nullopt, std::nullopt)}, stored.generation());
    EXPECT_FALSE(stored.find(storedModulesKey(4, std::nullopt)));
    EXPECT_EQ(stored.size(), 2u);
}

TEST(StoredModulesTest, ThePurgeEmptiesTheSetAndARowLearnedBeforeItIsNotKept)
{
    eventwriter::StoredModules stored;
    stored.add({10, storedModulesKey(1, std::nullopt)}, stored.generation());
    // A look-up that began before the purge started, and one that began while it ran.
    const std::uint64_t beforeStart = stored.generation();
    stored.onPurgeStart();
    EXPECT_FALSE(stored.find(storedModulesKey(1, std::nullopt)));
    EXPECT_EQ(stored.size(), 0u);
    const std::uint64_t duringPurge = stored.generation();
    stored.add({20, storedModulesKey(2, std::nullopt)}, beforeStart);
    EXPECT_FALSE(stored.find(storedModulesKey(2, std::nullopt)));
    stored.onPurgeComplete(0);
    stored.add({30, storedModulesKey(3, std::nullopt)}, duringPurge);
    EXPECT_FALSE(stored.find(storedModulesKey(3, std::nullopt)));
    // After the purge, rows are learned again.
    stored.add({40, storedModulesKey(4, std::nullopt)}, stored.generation());
    EXPECT_EQ(stored.find(storedModulesKey(4, std::nullopt))->id, 40);
}

TEST(StoredModulesTest, TheSetStartsAgainEmptyPastItsBound)
{
    eventwriter::StoredModules stored;
    const auto keyOf = [](std::size_t i) {
        utils::UniqueModuleIdentifier::Sha1Digest digest{};
        for (std::size_t b = 0; b < sizeof(i); ++b)
            digest[b] = static_cast<std::uint8_t>(i >> (8 * b));
        return utils::UniqueModuleIdentifier(digest, std::nullopt);
    };
    // Rows of one hash take one key each: twice the bound of rows fills the keys.
    const std::size_t fill = 2 * eventwriter::StoredModules::kMaxRows;
    for (std::size_t i = 0; i < fill; ++i)
        stored.add({static_cast<std::int64_t>(i), keyOf(i)}, stored.generation());
    EXPECT_EQ(stored.size(), fill);
    EXPECT_TRUE(stored.find(keyOf(0)));
    stored.add({static_cast<std::int64_t>(fill), keyOf(fill)}, stored.generation());
    EXPECT_LE(stored.size(), 1u);
    EXPECT_FALSE(stored.find(keyOf(0)));
}

TEST(StoredModulesTest, WritersAddAndFindAtOnceWhileThePurgeClears)
{
    eventwriter::StoredModules stored;
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2000; ++round)
            {
                const auto fill = static_cast<std::uint8_t>((round * 7 + t) % 200);
                const auto key = storedModulesKey(fill, static_cast<std::uint8_t>(fill + 1));
                stored.add({1000 + fill, key}, stored.generation());
                // Whatever a writer finds is the row of those hashes, never another one's.
                if (const auto found = stored.find(key); found && found->id != 1000 + fill)
                    wrong = true;
                if (t == 0 && round % 100 == 0)
                    stored.onPurgeStart();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(wrong.load());
    EXPECT_LE(stored.size(), 400u);
}
