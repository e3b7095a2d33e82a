/*
 * Checks the registry that tells which thread serves a request and for which owner. Most entries
 * are made by a Scope, which adds one when it is constructed and erases it when it is destroyed,
 * so the tests steer the registry by where a scope ends: at a block's end, by an exception or from
 * another thread.
 */
#include <optional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "common/system/ThreadName.h"
#include "common/utils/UuidText.h"
#include "web/grid/RunningRequestsRegistry.h"

namespace
{

const boost::uuids::uuid runningRequestA = utils::parseUuid("0f0e0d0c-0b0a-0908-0706-050403020100");
const jwt::Token::UserUuid runningOwnerAlice(utils::parseUuid("11111111-2222-3333-4444-555555555555"));
const jwt::Token::UserUuid runningOwnerBob(utils::parseUuid("99999999-8888-7777-6666-555555555555"));

TEST(RunningRequestsRegistryTest, ScopeRegistersTheServingThreadAndItsOwnerUntilItEnds)
{
    web::RunningRequestsRegistry registry;
    {
        const web::RunningRequestsRegistry::Scope scope(registry, runningRequestA, runningOwnerAlice);
        const std::optional<web::RunningRequestsRegistry::Entry> entry = registry.find(runningRequestA);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->threadId, utils::currentThreadId());
        EXPECT_EQ(entry->owner, runningOwnerAlice);
    }
    EXPECT_FALSE(registry.find(runningRequestA));
    EXPECT_EQ(registry.size(), 0u);
}

TEST(RunningRequestsRegistryTest, ScopeWithoutIdentifierNeverTouchesTheRegistry)
{
    web::RunningRequestsRegistry registry;
    // The entry is added directly and with another owner, so a scope that wrongly wrote or erased
    // something would show in the size or in the final comparison.
    registry.add(runningRequestA, 7, runningOwnerBob);
    {
        const web::RunningRequestsRegistry::Scope scope(registry, std::nullopt, runningOwnerAlice);
        EXPECT_EQ(registry.size(), 1u);
    }
    EXPECT_EQ(registry.find(runningRequestA), (web::RunningRequestsRegistry::Entry{7, runningOwnerBob}));
}

TEST(RunningRequestsRegistryTest, EntryIsErasedWhenTheRequestThrows)
{
    web::RunningRequestsRegistry registry;
    // Unwinding destroys the scope before the exception reaches EXPECT_THROW, so the registry can
    // be checked right after it.
    EXPECT_THROW(
        {
            const web::RunningRequestsRegistry::Scope scope(registry, runningRequestA, runningOwnerAlice);
            throw std::invalid_argument("query out of range");
        },
        std::invalid_argument);
    EXPECT_EQ(registry.size(), 0u);
}

// Two list requests sent with one identifier: the later registration wins, and the first to finish removes
// the entry, after which nothing is found.
TEST(RunningRequestsRegistryTest, SameIdentifierTwiceOverwritesAndTheFirstToFinishErases)
{
    web::RunningRequestsRegistry registry;
    // An optional lets the second thread end this scope by reset while its own scope is still
    // open.
    std::optional<web::RunningRequestsRegistry::Scope> first;
    first.emplace(registry, runningRequestA, runningOwnerAlice);
    std::optional<web::RunningRequestsRegistry::Entry> seenInSecond;
    std::thread second([&] {
        const web::RunningRequestsRegistry::Scope scope(registry, runningRequestA, runningOwnerBob);
        seenInSecond = registry.find(runningRequestA);
        // Erasing goes by the identifier alone: ending Alice's scope removes the entry Bob's scope
        // wrote. Bob's scope then ends with nothing left to erase, which must be harmless.
        first.reset();
        EXPECT_FALSE(registry.find(runningRequestA));
    });
    // The join must come before seenInSecond is read here, as the other thread writes it without a
    // lock.
    second.join();
    ASSERT_TRUE(seenInSecond);
    EXPECT_EQ(seenInSecond->owner, runningOwnerBob);
    EXPECT_NE(seenInSecond->threadId, utils::currentThreadId());
    EXPECT_EQ(registry.size(), 0u);
}

}  // namespace
