#include "common/utils/ObjectPool.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace object_pool_test
{

// Each object knows its serial number and whether it is still alive, so a test sees which one it got back.
struct Counted
{
    Counted(int serial, int& alive) : serial(serial), alive(alive) { ++alive; }
    ~Counted() { --alive; }
    int serial;
    int& alive;
};

class ObjectPoolTest : public ::testing::Test
{
protected:
    utils::ObjectPool<Counted> makePool(std::size_t maxObjects)
    {
        return utils::ObjectPool<Counted>("Counted", maxObjects,
                                          [this] { return std::make_unique<Counted>(++built, alive); });
    }

    int built = 0;
    int alive = 0;
};

TEST_F(ObjectPoolTest, AGivenBackObjectIsReusedAndTheBoundHoldsWhileAllAreOut)
{
    auto pool = makePool(2);
    int firstSerial = 0;
    {
        auto first = pool.acquire(2);
        firstSerial = first->serial;
        auto second = pool.acquire(2);
        EXPECT_NE(first->serial, second->serial);
        EXPECT_EQ(pool.inUseCount(), 2u);
        try
        {
            pool.acquire(2);
            FAIL() << "a third object was handed out";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()), "Counted couldn't be created. Pool objects in use: 2/2");
        }
        first = {};
        second = {};
    }
    EXPECT_EQ(pool.inUseCount(), 0u);
    EXPECT_EQ(pool.idleCount(), 2u);
    auto again = pool.acquire(2);
    EXPECT_EQ(again->serial, firstSerial);  // the front of the idle queue
    EXPECT_EQ(built, 2);
}

TEST_F(ObjectPoolTest, AResetDropsIdleObjectsAndObjectsHandedOutBeforeItAreNotKept)
{
    auto pool = makePool(3);
    auto before = pool.acquire(3);
    pool.acquire(3);  // given back at once: idle
    ASSERT_EQ(pool.idleCount(), 1u);
    ASSERT_EQ(alive, 2);

    pool.reset();
    EXPECT_EQ(pool.idleCount(), 0u);
    EXPECT_EQ(alive, 1);

    auto after = pool.acquire(3);
    EXPECT_EQ(after->serial, 3);  // newly built, never one from before the reset
    before = {};
    EXPECT_EQ(pool.idleCount(), 0u);
    EXPECT_EQ(pool.inUseCount(), 1u);
    EXPECT_EQ(alive, 1);
    after = {};
    EXPECT_EQ(pool.idleCount(), 1u);  // of the current generation: kept
}

TEST_F(ObjectPoolTest, FewerWorkersShrinkThePoolAndMoreLetItGrow)
{
    auto pool = makePool(3);
    {
        std::vector<utils::ObjectPool<Counted>::Handle> out;
        for (int i = 0; i < 3; ++i)
            out.push_back(pool.acquire(3));
    }
    ASSERT_EQ(pool.idleCount(), 3u);

    // One worker now: the surplus idle objects go, one is handed out.
    auto one = pool.acquire(1);
    EXPECT_EQ(pool.maxObjects(), 1u);
    EXPECT_EQ(pool.idleCount(), 0u);
    EXPECT_EQ(alive, 1);
    EXPECT_THROW(pool.acquire(1), std::runtime_error);

    auto two = pool.acquire(2);
    EXPECT_EQ(pool.maxObjects(), 2u);
    EXPECT_EQ(pool.inUseCount(), 2u);
}

TEST_F(ObjectPoolTest, AnObjectComingBackToAFullPoolIsDropped)
{
    auto pool = makePool(2);
    auto first = pool.acquire(2);
    auto second = pool.acquire(2);
    // Down to one worker while both are out: nothing idle to drop yet.
    EXPECT_THROW(pool.acquire(1), std::runtime_error);
    first = {};  // one idle plus one out is over the bound of one
    EXPECT_EQ(pool.idleCount(), 0u);
    EXPECT_EQ(alive, 1);
    second = {};
    EXPECT_EQ(pool.idleCount(), 1u);
}

TEST_F(ObjectPoolTest, AFactoryThatGivesNothingIsAnError)
{
    utils::ObjectPool<Counted> pool("Evaluator", 1, [] { return std::unique_ptr<Counted>(); });
    EXPECT_THROW(pool.acquire(1), std::runtime_error);
    EXPECT_EQ(pool.inUseCount(), 0u);
}

}  // namespace object_pool_test
