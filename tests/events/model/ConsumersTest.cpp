/*
 * Tests the objects that pass events along. A consumer answers each event with true or false;
 * SimpleForwarder hands it to a list of consumers, and FilteringForwarder first asks a visitor
 * whether it may pass. Both also hand on flush() and checkState(), which the tests observe through
 * Recorder.
 */
#include "events/model/ConstVisitor.h"
#include "events/model/FilteringForwarder.h"
#include "events/model/ProcessEvent.h"
#include "events/model/RuleHitCount.h"
#include "events/model/SimpleForwarder.h"

#include <gtest/gtest.h>

#include <vector>

using events::BaseEvent;
using events::ConstVisitor;
using events::FilteringForwarder;
using events::IEventsConsumer;
using events::ProcessEvent;
using events::RuleHitCount;
using events::SimpleForwarder;

namespace
{

const utils::TimePoint kConsumerTime{utils::Ticks{1}};

// Keeps the address of each event it gets, so the events must outlive the comparison. The answer
// and the state are public so that a test can change them between calls.
class Recorder : public IEventsConsumer
{
public:
    explicit Recorder(bool answer) : answer(answer) {}
    bool consume(BaseEvent& event) override
    {
        seen.push_back(&event);
        return answer;
    }
    void flush() override { ++flushes; }
    bool checkState() override { return state; }

    bool answer;
    bool state = true;
    std::vector<BaseEvent*> seen;
    int flushes = 0;
};

// Overrides consume() alone, which leaves flush() and checkState() to the interface.
class OnlyConsume : public IEventsConsumer
{
public:
    bool consume(BaseEvent&) override { return true; }
};

// Passes hit counts only.
class HitCountsOnly : public ConstVisitor
{
public:
    // The other visit methods are inherited, and the filter test relies on them refusing a
    // ProcessEvent.
    bool visitRuleHitCount(const RuleHitCount*) override { return true; }
};

TEST(IEventsConsumer, DefaultsFlushNothingAndReportAGoodState)
{
    OnlyConsume consumer;
    consumer.flush();
    EXPECT_TRUE(consumer.checkState());
}

// The consumer that answers false comes first, which shows that a refusal does not keep the event
// from the next one. The combined answer is true only if all agree, and therefore also true for an
// empty list.
TEST(SimpleForwarder, HandsEveryEventToAllAndCombinesTheAnswers)
{
    auto no = std::make_shared<Recorder>(false);
    auto yes = std::make_shared<Recorder>(true);
    SimpleForwarder forwarder({no, yes});
    ProcessEvent event(nullptr, kConsumerTime);

    EXPECT_FALSE(forwarder.consume(event));
    EXPECT_EQ(no->seen, std::vector<BaseEvent*>{&event});
    EXPECT_EQ(yes->seen, std::vector<BaseEvent*>{&event});

    no->answer = true;
    EXPECT_TRUE(forwarder.consume(event));

    forwarder.flush();
    EXPECT_EQ(no->flushes, 1);
    EXPECT_EQ(yes->flushes, 1);

    EXPECT_TRUE(forwarder.checkState());
    yes->state = false;
    EXPECT_FALSE(forwarder.checkState());
    EXPECT_TRUE(SimpleForwarder().consume(event));
}

// A refused event gives false without reaching the next consumer. For a passed event the answer is
// that of the next consumer, so it can still be false.
TEST(FilteringForwarder, DropsWhatTheFilterRefusesAndForwardsTheRest)
{
    auto next = std::make_shared<Recorder>(true);
    FilteringForwarder forwarder(std::make_shared<HitCountsOnly>(), next);

    ProcessEvent refused(nullptr, kConsumerTime);
    EXPECT_FALSE(forwarder.consume(refused));
    EXPECT_TRUE(next->seen.empty());

    RuleHitCount passed(kConsumerTime);
    EXPECT_TRUE(forwarder.consume(passed));
    EXPECT_EQ(next->seen, std::vector<BaseEvent*>{&passed});

    next->answer = false;
    EXPECT_FALSE(forwarder.consume(passed));

    forwarder.flush();
    EXPECT_EQ(next->flushes, 1);
    next->state = false;
    EXPECT_FALSE(forwarder.checkState());
}

}  // namespace
