/*
 * Checks how a wrapper around a replaceable rule engine forwards calls, swaps engines and tells
 * its listeners. Marked engines go in through reset, and the tests recognise the one that answered
 * by a number in its results or by the calls it wrote to a list the test owns. The cases cover a
 * wrapper with no engine, one whose engine is replaced and then removed, and listeners that call
 * back into the wrapper, are released early, are registered twice or throw.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "StubEngine.h"
#include "rules/engine/IRuleEvaluator.h"
#include "rules/engine/RuleEngineSyncWrapper.h"
#include "support/RecordingReporter.h"

namespace
{

// Answers every call with its own mark, so a test sees which engine answered.
class MarkedEngine : public vqtest::StubEngine
{
public:
    // The list is borrowed, so it must outlive every call made on this engine; with null, calls
    // are answered but not recorded.
    explicit MarkedEngine(std::uint64_t mark, std::vector<std::string>* calls = nullptr) : mark(mark), calls(calls) {}

    bool validateDefinitionWithDefaultContext(const pugi::xml_node&, utils::ErrorInfo& error) override
    {
        note("validate");
        // The mark travels back through the error's offset, which shows that the caller's own
        // error object reached the engine.
        error.offset = static_cast<std::int64_t>(mark);
        return true;
    }
    bool addExclusion(rules::RuleMetadata&, const pugi::xml_node&, const rules::RuleId& exclusionId,
                      const rules::RuleId&, utils::ErrorInfo&, bool active) override
    {
        note("exclusion " + std::to_string(rules::databaseIdOf(exclusionId)) + (active ? " active" : " inactive"));
        return true;
    }
    bool attachExclusions(const rules::RuleId& ruleId, const std::vector<rules::RuleId>& ids) override
    {
        // Only the number of ids is noted, not the ids: attaching 4 and 5 to rule 9 gives "attach
        // 9 2".
        note("attach " + std::to_string(rules::databaseIdOf(ruleId)) + " " + std::to_string(ids.size()));
        return true;
    }
    void forEachPropertiesProvider(const std::function<void(const rules::IPropertiesProvider&)>&) const override
    {
        note("providers");
    }
    // Two different numbers from one mark, so 10 gives 10 and 5. This call is not noted and so
    // never appears in a recorded list.
    rules::EngineStatistics getStatistics() const override { return {mark, mark / 2}; }

    std::uint64_t mark;
    std::vector<std::string>* calls;

private:
    void note(const std::string& call) const
    {
        if (calls)
            calls->push_back(call);
    }
};

class ProbeConsumer : public events::IEventsConsumer
{
public:
    bool consume(events::BaseEvent&) override { return true; }
};

class Listener : public rules::RuleEngineWrapperResetListener
{
public:
    explicit Listener(std::function<void()> action = {}) : action(std::move(action)) {}
    void onEngineReplaced() override
    {
        // Counted before the action runs, so a notification whose action throws still counts.
        ++calls;
        if (action)
            action();
    }
    int calls = 0;
    std::function<void()> action;
};

TEST(RuleEngineSyncWrapperTest, WithoutAnEngineEveryCallAnswersNothing)
{
    vqtest::RecordingReporter log;
    rules::RuleEngineSyncWrapper wrapper(log);
    pugi::xml_document document;
    document.load_string("<rule><definition/></rule>");
    utils::ErrorInfo error;
    rules::RuleMetadata metadata;
    ProbeConsumer consumer;
    EXPECT_FALSE(wrapper.hasEngine());
    EXPECT_FALSE(wrapper.validateDefinition(metadata, document.document_element(), error));
    EXPECT_FALSE(wrapper.validateDefinitionWithDefaultContext(document.document_element(), error));
    EXPECT_FALSE(wrapper.addRuleNode(metadata, document.document_element(), 1, 1, {}, error, true, std::nullopt,
                                     std::nullopt, std::nullopt));
    EXPECT_FALSE(wrapper.addExclusion(metadata, document.document_element(), 1, -1, error, true));
    EXPECT_FALSE(wrapper.attachExclusions(1, {2}));
    EXPECT_EQ(wrapper.createEvaluator(nullptr, 3, consumer), nullptr);
    // The flag would turn true if the visitor ran even once without an engine.
    bool visited = false;
    wrapper.forEachPropertiesProvider([&](const rules::IPropertiesProvider&) { visited = true; });
    EXPECT_FALSE(visited);
    EXPECT_EQ(wrapper.getStatistics(), rules::EngineStatistics{});
}

TEST(RuleEngineSyncWrapperTest, CallsReachTheHeldEngineAndAResetReplacesIt)
{
    vqtest::RecordingReporter log;
    rules::RuleEngineSyncWrapper wrapper(log);
    std::vector<std::string> first;
    wrapper.reset(std::make_unique<MarkedEngine>(10, &first));
    EXPECT_TRUE(wrapper.hasEngine());
    pugi::xml_document document;
    document.load_string("<rule><definition/></rule>");
    utils::ErrorInfo error;
    rules::RuleMetadata metadata;
    EXPECT_TRUE(wrapper.validateDefinitionWithDefaultContext(document.document_element(), error));
    EXPECT_EQ(error.offset, 10);
    EXPECT_TRUE(wrapper.addExclusion(metadata, document.document_element(), 4, -1, error, false));
    EXPECT_TRUE(wrapper.attachExclusions(9, {4, 5}));
    wrapper.forEachPropertiesProvider([](const rules::IPropertiesProvider&) {});
    EXPECT_EQ(wrapper.getStatistics(), (rules::EngineStatistics{10, 5}));
    // The whole list is compared, so each call must arrive exactly once and in the order made;
    // "inactive" comes from the false passed to addExclusion.
    EXPECT_EQ(first, (std::vector<std::string>{"validate", "exclusion 4 inactive", "attach 9 2", "providers"}));

    wrapper.reset(std::make_unique<MarkedEngine>(20));
    EXPECT_EQ(wrapper.getStatistics(), (rules::EngineStatistics{20, 10}));
    // Resetting to null is allowed and brings the wrapper back to holding no engine.
    wrapper.reset(nullptr);
    EXPECT_FALSE(wrapper.hasEngine());
}

TEST(RuleEngineSyncWrapperTest, ListenersAreToldAfterTheSwapWithoutTheWrapperLocked)
{
    vqtest::RecordingReporter log;
    rules::RuleEngineSyncWrapper wrapper(log);
    std::vector<std::uint64_t> seen;
    // A listener that reads the wrapper from its notification finds the new engine and no lock held.
    auto reader = std::make_shared<Listener>([&] { seen.push_back(wrapper.getStatistics().conditions); });
    auto gone = std::make_shared<Listener>();
    auto twice = std::make_shared<Listener>([&] { EXPECT_TRUE(wrapper.hasEngine()); });
    wrapper.addResetListener(reader);
    wrapper.addResetListener(gone);
    wrapper.addResetListener(twice);
    wrapper.addResetListener(twice);
    // Drops the test's only reference before the first reset, so both resets run after the test
    // has let go of a registered listener.
    gone.reset();
    wrapper.reset(std::make_unique<MarkedEngine>(3));
    wrapper.reset(std::make_unique<MarkedEngine>(4));
    // Notifying before the swap would fail here: the second notification would still read 3 from
    // the old engine instead of 4.
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{3, 4}));
    // Registering the same listener again is not merged: two registrations times two resets make
    // four calls.
    EXPECT_EQ(twice->calls, 4);
}

TEST(RuleEngineSyncWrapperTest, AFailingListenerIsLoggedAndTheOthersAreStillTold)
{
    vqtest::RecordingReporter log;
    rules::RuleEngineSyncWrapper wrapper(log);
    auto failing = std::make_shared<Listener>([] { throw std::runtime_error("pool is gone"); });
    auto after = std::make_shared<Listener>();
    // The failing listener is registered first, so the count of the second one shows that the
    // exception did not end the round.
    wrapper.addResetListener(failing);
    wrapper.addResetListener(after);
    // The exception stays inside reset, and the new engine is kept although a listener failed.
    EXPECT_NO_THROW(wrapper.reset(std::make_unique<MarkedEngine>(1)));
    EXPECT_TRUE(wrapper.hasEngine());
    EXPECT_EQ(after->calls, 1);
    EXPECT_TRUE(log.contains("Rule engine reset listener failed. pool is gone"));
}

}  // namespace
