/*
 * Checks when taking a pooled evaluator makes the engine reload its rules after the revisions in
 * the database move. Each cycle acquires an evaluator and releases it at once, a fake clock
 * decides whether a new look at the revisions is due, and counters record the loads of rules and
 * targets. The database is replaced by scripted answers, so a test changes the stored revisions,
 * advances the clock and runs a cycle, in that order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "StubEngine.h"
#include "common/config/ConfigurationManager.h"
#include "events/ingestion/ICycleRuleEvaluation.h"
#include "rules/engine/IRuleEvaluator.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "rules/engine/PooledRuleEvaluation.h"
#include "rules/engine/RuleEngineLazyLoaderWrapper.h"
#include "support/FakeRulesVersionsData.h"
#include "support/FakeStoredRulesData.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"

namespace pooled_rule_evaluation_test
{

// An evaluator that evaluates nothing: the cycles here only take one.
class IdleEvaluator : public rules::IRuleEvaluator
{
public:
    bool consume(events::BaseEvent&) override { return false; }
    void resetProcessCaches() override {}
    void beginEvaluation(IReporting&, utils::ConfigurationManager&, groups::INodePtr, std::int32_t,
                         events::IEventsConsumer&) override
    {
    }
    void endEvaluation() override {}
    void setRuleFilters(std::vector<rules::Filter>) override {}
    void logMemoryUsage() override {}
};

// Both ways of creating an evaluator return an idle one, so the pool has a real object to hand out
// whether or not it passes targets along.
class IdleEngine : public vqtest::StubEngine
{
public:
    std::unique_ptr<rules::IRuleEvaluator> createEvaluator(groups::INodePtr, std::int32_t,
                                                           events::IEventsConsumer&) override
    {
        return std::make_unique<IdleEvaluator>();
    }
    std::unique_ptr<rules::IRuleEvaluator> createEvaluatorWithTargets(rules::ITargetsForRulesAndExclusionsHandler&,
                                                                      groups::INodePtr, std::int32_t,
                                                                      events::IEventsConsumer&) override
    {
        return std::make_unique<IdleEvaluator>();
    }
};

// Counts the reloads of the targets the changed rules bring along.
class CountingTargets : public rules::ITargetsForRulesAndExclusionsHandler
{
public:
    bool reload() override
    {
        // Counted before the result is decided, so a failed reload counts as well. The last step
        // of the first test relies on this when it expects 2.
        ++reloads;
        return reloadSucceeds;
    }
    std::vector<std::int32_t> getRuleFamilyTargets(std::int32_t) override { return {}; }
    std::vector<std::int32_t> getExclusionTargets(std::int32_t) override { return {}; }
    std::vector<boost::uuids::uuid> getRuleFamilyTargetUuids(std::int32_t) override { return {}; }
    std::vector<boost::uuids::uuid> getExclusionTargetUuids(std::int32_t) override { return {}; }
    std::vector<std::int32_t> toTargetIds(const std::vector<boost::uuids::uuid>&,
                                          const std::vector<std::int32_t>& fallback) override
    {
        return fallback;
    }
    void setRuleFamilyTargets(std::int32_t, const std::vector<std::int32_t>&) override {}
    void setExclusionTargets(std::int32_t, const std::vector<std::int32_t>&) override {}

    int reloads = 0;
    bool reloadSucceeds = true;
};

class PooledRuleEvaluationTest : public ::testing::Test
{
protected:
    // Every test starts with rules revision 5 and exclusions version 7, the pair that later looks
    // are compared with. The refusing source fails as soon as the rules revision is asked for.
    PooledRuleEvaluationTest()
    {
        store(5, 7);
        refusing->script.refuse("getCurrentRulesRevision");
    }

    // The rules revision and the exclusions version the database holds.
    void store(std::int32_t rules, std::int32_t exclusions)
    {
        versions->script.answer("getCurrentRulesRevision", rules);
        versions->script.answer("getExclusionsVersion", exclusions);
    }

    // One processing cycle's start: it takes an evaluator and lets it go.
    void cycle() { evaluation.acquire(); }

    void wait(std::chrono::seconds by) { time.advance(std::chrono::duration_cast<utils::Ticks>(by)); }

    // The order of the members matters: evaluation is handed the log, configuration, engine, clock
    // and targets declared above it. Declared last, it is built after them and destroyed before
    // them.
    vqtest::RecordingReporter log;
    utils::ConfigurationManager configuration{log, std::nullopt, utils::ConfigurationManager::Role::Server};
    vqtest::FakeTimeSource time{utils::TimePoint{utils::Ticks{1}}};
    std::shared_ptr<vqtest::FakeRulesVersionsData> versions = std::make_shared<vqtest::FakeRulesVersionsData>();
    // A database that is away.
    std::shared_ptr<vqtest::FakeRulesVersionsData> refusing = std::make_shared<vqtest::FakeRulesVersionsData>();
    // Read by the lambda below at each request for the versions data, so a test can switch the
    // database off and on between cycles.
    bool databaseAway = false;
    int loads = 0;
    CountingTargets targets;
    // The loader callback loads no rules and just counts, which makes loads the number of times
    // the engine was filled.
    rules::RuleEngineLazyLoaderWrapper engine{log, [] { return std::make_shared<vqtest::FakeStoredRulesData>(); },
                                              [] { return std::make_unique<IdleEngine>(); },
                                              [this](IReporting&, da::IStoredRulesData&, rules::IEngine&) { ++loads; }};
    rules::PooledRuleEvaluation evaluation{log,
                                           configuration,
                                           engine,
                                           [] { return std::size_t{2}; },
                                           [this]() -> std::shared_ptr<da::IRulesVersionsData> {
                                               if (databaseAway)
                                                   return refusing;
                                               return versions;
                                           },
                                           time,
                                           &targets};
};

// The default interval is 30 seconds: a look at the revisions at most that often, and a reload only when one of
// them moved since the last look.
TEST_F(PooledRuleEvaluationTest, MovedRevisionsReloadTheRulesAndTheirTargetsAtMostOncePerInterval)
{
    cycle();
    EXPECT_EQ(loads, 1) << "the first cycle loads the rules";
    EXPECT_EQ(versions->script.count("getCurrentRulesRevision"), 1u);

    // The revision moves right after the first look, but 29 seconds later the next look isn't due,
    // so the change stays unnoticed for now.
    store(6, 7);
    wait(std::chrono::seconds(29));
    cycle();
    EXPECT_EQ(versions->script.count("getCurrentRulesRevision"), 1u) << "looked again within the interval";
    EXPECT_EQ(loads, 1);

    // 29 and 1 make exactly 30 seconds, so a look is already due when the interval has just
    // passed, not one tick later.
    wait(std::chrono::seconds(1));
    cycle();
    EXPECT_EQ(loads, 2);
    // One target reload against two rule loads: the first load doesn't go through this handler, a
    // detected change does.
    EXPECT_EQ(targets.reloads, 1);
    EXPECT_TRUE(log.contains("Rules or exclusions changed in the database (revisions 6 and 7); reloading the rules"));

    // Nothing moved: no reload.
    wait(std::chrono::seconds(30));
    cycle();
    // The third look did take place, so the unchanged load count comes from comparing the
    // revisions and not from a skipped look.
    EXPECT_EQ(versions->script.count("getCurrentRulesRevision"), 3u);
    EXPECT_EQ(loads, 2);

    // The exclusions alone moved; the targets cannot be read, and those read before stay.
    store(6, 8);
    targets.reloadSucceeds = false;
    wait(std::chrono::seconds(30));
    cycle();
    // The rules are reloaded even though reading their targets fails, so a problem with the
    // targets doesn't hold back changed rules.
    EXPECT_EQ(loads, 3);
    EXPECT_EQ(targets.reloads, 2);
    EXPECT_TRUE(log.contains("Cannot read the targets of the changed rules; the targets read before stay"));
}

// A failed look must neither throw out of the cycle nor overwrite the remembered revisions.
TEST_F(PooledRuleEvaluationTest, ADatabaseThatIsAwayKeepsTheRulesAndTheNextLookCompares)
{
    cycle();
    // The rules revision moves from 5 to 9 while the database can't be read, so the change can be
    // noticed only after it returns.
    store(9, 7);
    databaseAway = true;
    wait(std::chrono::seconds(30));
    // The failure ends up in the log and the cycle goes on with the rules already loaded, hence
    // the unchanged load count.
    EXPECT_NO_THROW(cycle());
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(log.contains("Cannot read the revision of the rules in the database"));

    // The revisions seen before the failure are what the next look compares with.
    databaseAway = false;
    // Another full interval passes before the retry. The look then compares 9 and 7 with the
    // remembered 5 and 7 and reloads. Had the failed look replaced the remembered pair with the
    // new one, this change would be missed.
    wait(std::chrono::seconds(30));
    cycle();
    EXPECT_EQ(loads, 2);
}

}  // namespace pooled_rule_evaluation_test
