/*
 * Checks how ingestion figures are turned into telemetry metrics. IngestionTelemetry is given a
 * client that sends nothing and instead writes each added or removed metric as a line of text into
 * one list. The test makes a few reports and compares the whole list, so names, values and order
 * all count.
 */
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/application/IngestionTelemetry.h"
#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/MetricTypes.h"

namespace ingestion_telemetry_test
{

// What reached the client, in order: the metric's name and what it held.
class ObservingTelemetry : public telemetry::ITelemetryClient
{
public:
    // The base class wants a function that supplies the client's identification; an empty one is
    // enough, as nothing is sent.
    ObservingTelemetry() : telemetry::ITelemetryClient([] { return telemetry::TelemetryClientIdentification{}; }) {}
    std::size_t getMetricsCount() const override { return seen.size(); }
    void clearMetrics() override { seen.clear(); }
    // Removals go into the same list as additions, which lets the test see that the old delay is
    // removed before the new one is added.
    void removeMetric(std::string_view name) override { seen.push_back("removed " + std::string(name)); }
    bool isTestingEnvironment() override { return true; }
    // Finds the concrete metric type by casting and writes its figures in a fixed order: count,
    // sum, min, max, and for durations also the mean. An unexpected type becomes "other", which
    // fails the comparison instead of passing unnoticed.
    void addMetric(std::string_view name, const telemetry::MetricInterface& metric) override
    {
        std::string text = std::string(name) + " ";
        if (const auto* sample = dynamic_cast<const telemetry::MetricSampled*>(&metric))
        {
            const auto& s = sample->element();
            text += "sample " + std::to_string(s.count) + "/" + std::to_string(s.sum) + "/" + std::to_string(s.min) +
                    "/" + std::to_string(s.max);
        }
        else if (const auto* duration = dynamic_cast<const telemetry::MetricSampledDuration*>(&metric))
        {
            const auto& s = duration->element();
            text += "seconds " + std::to_string(s.count) + "/" + std::to_string(s.sum.count()) + "/" +
                    std::to_string(s.min.count()) + "/" + std::to_string(s.max.count()) + "/" +
                    std::to_string(s.mean.count());
        }
        else if (const auto* keyed = dynamic_cast<const telemetry::MetricsCounted*>(&metric))
        {
            for (const auto& [key, counter] : keyed->entries())
                text += "count " + key + "=" + std::to_string(counter.count);
        }
        else
        {
            text += "other";
        }
        seen.push_back(text);
    }
    std::vector<std::string> collectPayload(bool) override { return {}; }
    bool addTelemetryJson(const std::string&) override { return true; }

    std::vector<std::string> seen;
};

// The first queue report has length 3 and 4 delays totalling 10 seconds, between 1 and 5, so the
// expected mean is 10 / 4 = 2.5. The second has no delays: its length 0 is still reported, but the
// delay is only removed.
TEST(IngestionTelemetryTest, FiguresBecomeTheirMetricsAndTheQueueDelayReplacesTheLastOne)
{
    ObservingTelemetry client;
    application::IngestionTelemetry telemetry(client);
    telemetry.addEventsOfType("Process", 7);
    telemetry.reportQueue(3, 4, 10.0, 1.0, 5.0);
    telemetry.reportEventRate(250);
    telemetry.reportQueue(0, 0, 0.0, 0.0, 0.0);

    const std::vector<std::string> expected{
        "BackEnd/Events_Type count Process=7",
        "BackEnd/Event_QueueLength sample 1/3/3/3",
        "removed BackEnd/Event_QueueDelay",
        "BackEnd/Event_QueueDelay seconds 4/10.000000/1.000000/5.000000/2.500000",
        "BackEnd/Event_Rate sample 1/250/250/250",
        "BackEnd/Event_QueueLength sample 1/0/0/0",
        // A period without queued tasks leaves no delay figures behind.
        "removed BackEnd/Event_QueueDelay",
    };
    EXPECT_EQ(client.seen, expected);
}

}  // namespace ingestion_telemetry_test
