/*
 * Checks how two forwarders hand events, flushes and state checks to the consumers behind them.
 * The consumers write into a vector owned by the test, so one comparison shows both which calls
 * came through and in what order. The answers are set per consumer, which lets a test tell a
 * forwarder's own answer from one passed on.
 */
#include "events/model/FilteringForwarder.h"
#include "events/model/SimpleForwarder.h"

#include "events/model/ConstVisitor.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/HttpEvent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using events::BaseEvent;
using events::ConstVisitor;
using events::FileRenameEvent;
using events::FilteringForwarder;
using events::HttpEvent;
using events::IEventsConsumer;
using events::SimpleForwarder;

namespace
{

// Records every call in one shared journal, answering a set value.
class JournalConsumer : public IEventsConsumer
{
public:
    // The journal is kept by reference, so the vector has to outlive the consumer. The tests
    // declare it ahead of the forwarder, which is therefore destroyed first.
    JournalConsumer(std::string name, bool answer, std::vector<std::string>& journal)
        : m_name(std::move(name)), m_answer(answer), m_journal(journal)
    {
    }

    bool consume(BaseEvent&) override
    {
        m_journal.push_back(m_name + ".consume");
        return m_answer;
    }
    void flush() override { m_journal.push_back(m_name + ".flush"); }
    bool checkState() override
    {
        m_journal.push_back(m_name + ".check");
        return m_answer;
    }

private:
    std::string m_name;
    bool m_answer;
    std::vector<std::string>& m_journal;
};

// Passes HTTP events only.
class HttpOnly : public ConstVisitor
{
public:
    // FileRenameEvent has no override here, so its rejection below rests on what the base visitor
    // answers.
    bool visitHttpEvent(const HttpEvent*) override { return true; }
};

TEST(EventForwardersTest, SimpleForwarderFeedsEveryConsumerAndAnswersForAll)
{
    std::vector<std::string> journal;
    SimpleForwarder forwarder({std::make_shared<JournalConsumer>("a", false, journal),
                               std::make_shared<JournalConsumer>("b", true, journal)});
    FileRenameEvent event(nullptr, utils::TimePoint{});
    // One false among the answers makes the whole answer false, yet "b.consume" in the journal
    // shows that the refusal of "a" does not end the walk.
    EXPECT_FALSE(forwarder.consume(event));
    EXPECT_FALSE(forwarder.checkState());
    forwarder.flush();
    EXPECT_EQ(journal,
              (std::vector<std::string>{"a.consume", "b.consume", "a.check", "b.check", "a.flush", "b.flush"}));

    std::vector<std::string> agreeing;
    SimpleForwarder yes({std::make_shared<JournalConsumer>("a", true, agreeing),
                         std::make_shared<JournalConsumer>("b", true, agreeing)});
    EXPECT_TRUE(yes.consume(event));
    EXPECT_TRUE(yes.checkState());

    // Without consumers nobody can refuse, so both answers are true.
    SimpleForwarder empty;
    EXPECT_TRUE(empty.consume(event));
    EXPECT_TRUE(empty.checkState());
    empty.flush();
}

TEST(EventForwardersTest, FilteringForwarderPassesOnlyAcceptedEventsButAlwaysFlushes)
{
    std::vector<std::string> journal;
    FilteringForwarder forwarder(std::make_shared<HttpOnly>(),
                                 std::make_shared<JournalConsumer>("next", true, journal));
    FileRenameEvent rejected(nullptr, utils::TimePoint{});
    HttpEvent accepted(nullptr, utils::TimePoint{});

    // The consumer behind the filter would answer true, so this false comes from the filter, and
    // the empty journal confirms that the event went no further.
    EXPECT_FALSE(forwarder.consume(rejected));
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(forwarder.consume(accepted));
    forwarder.flush();
    EXPECT_TRUE(forwarder.checkState());
    EXPECT_EQ(journal, (std::vector<std::string>{"next.consume", "next.flush", "next.check"}));

    std::vector<std::string> refusing;
    FilteringForwarder toRefuser(std::make_shared<HttpOnly>(),
                                 std::make_shared<JournalConsumer>("next", false, refusing));
    // The event passes the filter this time, so the false is the consumer's own answer handed
    // back.
    EXPECT_FALSE(toRefuser.consume(accepted));
    EXPECT_FALSE(toRefuser.checkState());
}

}  // namespace
