#include "events/ingestion/ClientStateManager.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IngestionTestSupport.h"
#include "events/ingestion/IState.h"
#include "events/ingestion/IStatefulComponentBase.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

using events::ClientStateManager;
using events::IState;
using events::IStatefulComponentBase;

namespace client_state_manager_test
{

using namespace std::chrono_literals;

struct CacheState : IState
{
    int maintained = 0;
    void maintain() override { ++maintained; }
};

struct Writer : IStatefulComponentBase
{
    explicit Writer(std::uint64_t kind = 7) : kind(kind) {}
    std::uint64_t stateKind() const override { return kind; }
    std::shared_ptr<IState> getState() override { return state; }
    void setState(std::shared_ptr<IState> given) override { state = std::move(given); }

    std::uint64_t kind;
    std::shared_ptr<IState> state;
};

class StateManagerTest : public ::testing::Test
{
protected:
    std::unique_ptr<ClientStateManager> make(const std::string& ini, int level = Debug)
    {
        reporter.setLevel(level);
        configuration = std::make_unique<ingestiontest::TestConfiguration>(dir.path() / "config", ini, reporter);
        return std::make_unique<ClientStateManager>(reporter, *configuration->manager, time);
    }

    // One processing run: the new writer takes the computer's state, works, and stores it.
    std::shared_ptr<IState> run(ClientStateManager& manager, std::int32_t client, bool createIfMissing = true)
    {
        Writer writer;
        manager.takeState(client, writer);
        auto before = writer.state;
        if (!writer.state && createIfMissing)
            writer.state = std::make_shared<CacheState>();
        manager.storeState(client, writer);
        return before;
    }

    vqtest::TempDir dir{"vq-states"};
    vqtest::RecordingReporter reporter;
    std::unique_ptr<ingestiontest::TestConfiguration> configuration;
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(17096476796543210))};
};

TEST_F(StateManagerTest, SettingsAreWholeMinutes)
{
    struct Case
    {
        std::string ini;
        utils::Ticks lifeTime;
        utils::Ticks period;
        bool complaint;
    };
    const std::vector<Case> cases{
        {"", 24h, 1h, false},
        {"[Server]\nStateManagerStateLifeTimeHours=0.01\nStateManagerCleanupPeriodHours=0.01\n", 0min, 0min, false},
        {"[Server]\nStateManagerStateLifeTimeHours=0.5\n", 30min, 1h, true},
        {"[Server]\nStateManagerStateLifeTimeHours=2.999\nStateManagerCleanupPeriodHours=0.0333\n", 179min, 1min,
         false},
    };
    for (const auto& c : cases)
    {
        reporter.clear();
        auto manager = make(c.ini);
        EXPECT_EQ(manager->stateLifeTime(), c.lifeTime) << c.ini;
        EXPECT_EQ(manager->cleanupPeriod(), c.period) << c.ini;
        EXPECT_EQ(reporter.contains("ClientStateManager: stateLifeTime should not be shorter than cleanupPeriod"),
                  c.complaint)
            << c.ini;
    }
}

TEST_F(StateManagerTest, StateComesBackWithinItsLifeTimeAndGoesAfter)
{
    auto manager = make("");
    EXPECT_FALSE(run(*manager, 12));
    time.advance(23h);
    const auto kept = run(*manager, 12);
    ASSERT_TRUE(kept);

    // Silent for a day and a little more: the next clean-up (due on any store) drops it.
    time.advance(24h + 1s);
    run(*manager, 40);
    EXPECT_FALSE(run(*manager, 12));
}

TEST_F(StateManagerTest, ExactLimitsAreNotPassed)
{
    auto manager = make("[Server]\nStateManagerStateLifeTimeHours=2\nStateManagerCleanupPeriodHours=1\n");
    run(*manager, 1);
    time.advance(1h);  // a clean-up is not due yet: nothing would be removed either way
    run(*manager, 2);
    time.advance(1h);  // exactly two hours after client 1's store; clean-up due (two hours since construction)
    run(*manager, 3);
    EXPECT_TRUE(run(*manager, 1));
}

TEST_F(StateManagerTest, ZeroDurationsCleanAndMaintainOnEveryStore)
{
    auto manager = make("[Server]\nStateManagerStateLifeTimeHours=0.01\nStateManagerCleanupPeriodHours=0.01\n");
    Writer writer;
    auto state = std::make_shared<CacheState>();
    writer.state = state;
    manager->storeState(5, writer);
    EXPECT_EQ(state->maintained, 1);
    manager->storeState(5, writer);  // the same instant: no time has passed
    EXPECT_EQ(state->maintained, 1);
    time.advance(1s);
    manager->storeState(5, writer);
    EXPECT_EQ(state->maintained, 2);
    time.advance(1s);
    run(*manager, 6);
    Writer next;
    manager->takeState(5, next);
    EXPECT_FALSE(next.state);
}

TEST_F(StateManagerTest, HandedOutStatesAndStatelessWritersAreLeftAlone)
{
    auto manager = make("[Server]\nStateManagerStateLifeTimeHours=0.01\nStateManagerCleanupPeriodHours=0.01\n");
    run(*manager, 1);
    Writer working;
    manager->takeState(1, working);
    ASSERT_TRUE(working.state);
    time.advance(1h);
    run(*manager, 2, false);         // a writer without state: stores nothing, but runs the clean-up
    EXPECT_EQ(manager->size(), 2u);  // client 1's emptied entry and client 2's empty one
    manager->storeState(1, working);
    EXPECT_EQ(run(*manager, 1), working.state);
}

TEST_F(StateManagerTest, KindsAreKeptApartAndDiscardForgets)
{
    auto manager = make("");
    Writer first(1);
    Writer second(2);
    first.state = std::make_shared<CacheState>();
    second.state = std::make_shared<CacheState>();
    manager->storeState(9, first);
    manager->storeState(9, second);
    Writer reader(2);
    manager->takeState(9, reader);
    EXPECT_EQ(reader.state, second.state);

    manager->discardState(9, first);
    Writer again(1);
    manager->takeState(9, again);
    EXPECT_FALSE(again.state);
}

TEST_F(StateManagerTest, CleanupLogsTheRemovedClientsAtDebugOnly)
{
    for (int level : {Debug, Info})
    {
        reporter.clear();
        auto manager = make("", level);
        run(*manager, 12);
        run(*manager, 40);
        time.advance(25h);
        run(*manager, 7);
        bool found = false;
        for (const auto& [lineLevel, text] : reporter.lines())
            if (text.rfind("ClientStateManager cleanup completed.", 0) == 0)
            {
                found = true;
                EXPECT_TRUE(text == "ClientStateManager cleanup completed. 2 states removed. Client ids are: 12, 40" ||
                            text == "ClientStateManager cleanup completed. 2 states removed. Client ids are: 40, 12")
                    << text;
            }
        EXPECT_EQ(found, level == Debug);
    }
}

}  // namespace client_state_manager_test
