#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "StubEngine.h"
#include "rules/engine/RuleEngineLazyLoaderWrapper.h"
#include "support/FakeStoredRulesData.h"
#include "support/RecordingReporter.h"

namespace
{

// An engine that remembers the state of the stored rules it was filled at (-1: never filled).
class RevisionEngine : public vqtest::StubEngine
{
public:
    explicit RevisionEngine(int number) : number(number) {}
    int number;
    int revision = -1;
};

class CountingListener : public rules::RuleEngineWrapperResetListener
{
public:
    void onEngineReplaced() override { ++calls; }
    std::atomic<int> calls{0};
};

class LazyLoaderTest : public ::testing::Test
{
protected:
    // The stored rules' state, which a load reads when it runs: the count of new or updated rules stands for it.
    void storeRevision(std::int64_t revision) { stored->script.answer("getNewOrUpdatedRulesCount", revision); }

    void SetUp() override { storeRevision(12); }

    // The revision the held engine was filled at, and the engine's build number.
    std::pair<int, int> held() const
    {
        std::pair<int, int> result{-2, -2};
        wrapper.withEngine([&](rules::IEngine& engine) {
            const auto& revisionEngine = static_cast<RevisionEngine&>(engine);
            result = {revisionEngine.revision, revisionEngine.number};
        });
        return result;
    }

    vqtest::RecordingReporter log;
    std::shared_ptr<vqtest::FakeStoredRulesData> stored = std::make_shared<vqtest::FakeStoredRulesData>();
    // The objects the wrapper asked for, one per load.
    std::atomic<int> created{0};
    std::atomic<int> built{0};
    std::atomic<int> loads{0};
    bool failLoading = false;
    // When set, a load waits for it after reading the revision: a reload that is under way.
    std::shared_future<void> loadHeld;
    std::promise<void> loadEntered;
    mutable rules::RuleEngineLazyLoaderWrapper wrapper{
        log,
        [this]() -> std::shared_ptr<da::IStoredRulesData> {
            ++created;
            return stored;
        },
        [this] { return std::make_unique<RevisionEngine>(++built); },
        [this](IReporting&, da::IStoredRulesData& access, rules::IEngine& engine) {
            ++loads;
            if (failLoading)
                throw std::runtime_error("not supported value to initialize event filters!");
            static_cast<RevisionEngine&>(engine).revision = static_cast<int>(access.getNewOrUpdatedRulesCount());
            if (loadHeld.valid())
            {
                loadEntered.set_value();
                loadHeld.wait();
                loadHeld = {};
            }
        }};
};

TEST_F(LazyLoaderTest, NothingIsBuiltUntilFirstUseAndMarkingAFreshWrapperDoesNothing)
{
    wrapper.markForReload();
    EXPECT_FALSE(wrapper.hasEngine());
    EXPECT_EQ(built, 0);
    wrapper.ensureLoaded();
    // An empty engine first, then the loaded one swapped in.
    EXPECT_EQ(built, 2);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(held(), std::make_pair(12, 2));
    wrapper.ensureLoaded();
    EXPECT_EQ(loads, 1);
}

TEST_F(LazyLoaderTest, MarksBeforeOneUseCauseOneReloadOfTheCurrentRules)
{
    wrapper.ensureLoaded();
    storeRevision(13);
    wrapper.markForReload();
    wrapper.markForReload();
    EXPECT_EQ(held(), std::make_pair(12, 2));
    wrapper.ensureLoaded();
    wrapper.ensureLoaded();
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(created, 2);
    EXPECT_EQ(held(), std::make_pair(13, 3));
}

TEST_F(LazyLoaderTest, AFailedLoadKeepsTheEngineItHadAndTheNextUseTriesAgain)
{
    failLoading = true;
    EXPECT_THROW(wrapper.ensureLoaded(), std::runtime_error);
    EXPECT_TRUE(wrapper.hasEngine());
    EXPECT_EQ(held(), std::make_pair(-1, 1));  // the empty engine: no rules
    EXPECT_THROW(wrapper.ensureLoaded(), std::runtime_error);
    EXPECT_EQ(held(), std::make_pair(-1, 1));
    failLoading = false;
    wrapper.ensureLoaded();
    EXPECT_EQ(held().first, 12);
}

TEST_F(LazyLoaderTest, ListenersHearOfEveryReplacementWhileTheyExist)
{
    auto listener = std::make_shared<CountingListener>();
    auto gone = std::make_shared<CountingListener>();
    wrapper.addResetListener(listener);
    wrapper.addResetListener(gone);
    gone.reset();
    wrapper.ensureLoaded();
    EXPECT_EQ(listener->calls, 2);
    wrapper.markForReload();
    wrapper.ensureLoaded();
    EXPECT_EQ(listener->calls, 3);
}

TEST_F(LazyLoaderTest, ConcurrentFirstUsesLoadOnce)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([this] { wrapper.ensureLoaded(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(built, 2);
    EXPECT_EQ(held().first, 12);
}

TEST_F(LazyLoaderTest, AReloadUnderWayLetsOthersGoOnWithTheHeldRulesAndAMarkMeanwhileIsNotLost)
{
    wrapper.ensureLoaded();
    storeRevision(13);
    wrapper.markForReload();
    std::promise<void> release;
    loadHeld = release.get_future().share();
    std::thread reloading([this] { wrapper.ensureLoaded(); });
    loadEntered.get_future().wait();

    // Another cycle neither waits for the reload nor starts one of its own; it uses the rules held.
    std::future<void> other = std::async(std::launch::async, [this] { wrapper.ensureLoaded(); });
    const bool waited = other.wait_for(std::chrono::seconds(20)) != std::future_status::ready;
    // Rules change again while the reload, which read them before, is still under way; marking waits for nothing.
    storeRevision(14);
    std::future<void> marking = std::async(std::launch::async, [this] { wrapper.markForReload(); });
    const bool markWaited = marking.wait_for(std::chrono::seconds(20)) != std::future_status::ready;
    EXPECT_EQ(held(), std::make_pair(12, 2));
    release.set_value();
    reloading.join();
    EXPECT_FALSE(waited) << "a cycle waited for the reload";
    EXPECT_FALSE(markWaited) << "a mark waited for the reload";
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(held(), std::make_pair(13, 3));

    // The mark made during the reload is not lost: the next use loads what changed since.
    wrapper.ensureLoaded();
    EXPECT_EQ(loads, 3);
    EXPECT_EQ(held(), std::make_pair(14, 4));
}

}  // namespace
