/*
 * Checks the per-user language store: what an unknown user reads, how a later login replaces an
 * earlier one, and which provider values are kept. The last test runs four writers and a reader on
 * one store at once, then reads back the value stored for each writer's users.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "web/auth/UserLanguageStore.h"

namespace
{

using User = web::UserLanguageStore::UserUuid;

// Spreads the number over the last four bytes, high byte first, so different numbers give
// different users. 500, for example, ends in the bytes 0, 0, 1, 244.
User userNumber(std::uint32_t number)
{
    User user;
    user.data[0] = 0x5a;
    user.data[12] = static_cast<std::uint8_t>(number >> 24);
    user.data[13] = static_cast<std::uint8_t>(number >> 16);
    user.data[14] = static_cast<std::uint8_t>(number >> 8);
    user.data[15] = static_cast<std::uint8_t>(number);
    return user;
}

TEST(UserLanguageStoreTest, UnknownUsersReadEnglishAndTheLastLoginDecides)
{
    web::UserLanguageStore store;
    EXPECT_EQ(store.language(userNumber(1)), 0);
    store.setLanguage(userNumber(1), 3);
    store.setLanguage(userNumber(2), 5);
    store.setLanguage(userNumber(1), 4);
    EXPECT_EQ(store.language(userNumber(1)), 4);
    EXPECT_EQ(store.language(userNumber(2)), 5);
    EXPECT_EQ(store.language(userNumber(3)), 0);
}

TEST(UserLanguageStoreTest, LoginsStoreOnlyTheTranslatedLanguages)
{
    struct Case
    {
        std::int32_t provider;
        std::int32_t stored;
    };
    // Just 3, 4 and 5 are kept; the values around them, a negative one and the largest 32-bit one
    // become 0, which is also what an unknown user reads.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 3}, {4, 4}, {5, 5}, {6, 0}, {-1, 0}, {0x7fffffff, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(web::UserLanguageStore::loginLanguage(c.provider), c.stored) << c.provider;
}

TEST(UserLanguageStoreTest, ConcurrentLoginsAllLandAndReadersSeeWholeValues)
{
    web::UserLanguageStore store;
    constexpr std::uint32_t usersPerThread = 500;
    constexpr std::uint32_t writers = 4;
    // Stored before any thread starts; otherwise the reader could see the default 0 and take it
    // for a torn value.
    store.setLanguage(userNumber(0), 3);
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < writers; ++t)
        threads.emplace_back([&store, t] {
            for (std::uint32_t i = 1; i <= usersPerThread; ++i)
            {
                // The writers' ranges do not overlap: thread 0 covers 1 to 500, thread 1 covers
                // 501 to 1000. Starting at 1 leaves user 0 for the shared case. The languages
                // cycle through 4, 5, 3.
                store.setLanguage(userNumber(t * usersPerThread + i), static_cast<std::int32_t>(3 + i % 3));
                // The shared user flips between two languages while the reader watches it.
                store.setLanguage(userNumber(0), i % 2 ? 4 : 5);
            }
        });
    threads.emplace_back([&store, &torn] {
        for (int i = 0; i < 2000; ++i)
        {
            const auto value = store.language(userNumber(0));
            if (value != 3 && value != 4 && value != 5)
                torn = true;
        }
    });
    for (auto& thread : threads)
        thread.join();
    // Joining first makes the writes visible to this thread, so the flag and the stored values are
    // final when read.
    EXPECT_FALSE(torn);
    for (std::uint32_t t = 0; t < writers; ++t)
        for (std::uint32_t i = 1; i <= usersPerThread; ++i)
            ASSERT_EQ(store.language(userNumber(t * usersPerThread + i)), static_cast<std::int32_t>(3 + i % 3));
}

}  // namespace
