#include "rules/actions/IncidentsConsumerReactor.h"

#include "events/model/KillProcessEvent.h"
#include "events/model/ReportIncidentEvent.h"
#include "support/RecordingReporter.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace incidents_reactor_test
{

events::TriggeredRule incidentRule()
{
    events::TriggeredRule rule;
    rule.ruleId = 12;
    return rule;
}

TEST(IncidentsConsumerReactorTest, CallsBackOnceAtTheEndOfABatchWithIncidents)
{
    vqtest::RecordingReporter log;
    int calls = 0;
    {
        rules::IncidentsConsumerReactor reactor(log, [&] { ++calls; });
        events::ReportIncidentEvent first(incidentRule());
        events::KillProcessEvent other(incidentRule());
        events::ReportIncidentEvent second(incidentRule());
        EXPECT_TRUE(reactor.consume(first));
        EXPECT_TRUE(reactor.consume(other));
        EXPECT_TRUE(reactor.consume(second));
        EXPECT_TRUE(reactor.incidentSeen());
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.contains("Incident event found invoking final act"));

    {
        rules::IncidentsConsumerReactor quiet(log, [&] { ++calls; });
        events::KillProcessEvent other(incidentRule());
        EXPECT_TRUE(quiet.consume(other));
        EXPECT_FALSE(quiet.incidentSeen());
    }
    EXPECT_EQ(calls, 1);
}

TEST(IncidentsConsumerReactorTest, CallbackFailuresAreLoggedAndStayInside)
{
    vqtest::RecordingReporter log;
    events::ReportIncidentEvent incident(incidentRule());
    {
        rules::IncidentsConsumerReactor reactor(log, [] { throw std::runtime_error("incident service down"); });
        reactor.consume(incident);
    }
    EXPECT_TRUE(log.contains("Unexpected error was caught when handling incidents callback final act: incident "
                             "service down"));
    log.clear();
    {
        rules::IncidentsConsumerReactor reactor(log, [] { throw 5; });
        reactor.consume(incident);
    }
    EXPECT_TRUE(log.contains("Unexpected error was caught when handling incidents callback final act"));
}

}  // namespace incidents_reactor_test
