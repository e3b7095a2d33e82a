#pragma once

#include <cstdint>
#include <string_view>

#include "events/ingestion/IIngestionTelemetry.h"

namespace telemetry
{
class ITelemetryClient;
}

namespace application
{

// The upload road's figures as telemetry metrics of the server's client.
class IngestionTelemetry final : public events::IIngestionTelemetry
{
public:
    static constexpr std::string_view kEventsType = "BackEnd/Events_Type";
    static constexpr std::string_view kQueueLength = "BackEnd/Event_QueueLength";
    static constexpr std::string_view kQueueDelay = "BackEnd/Event_QueueDelay";
    static constexpr std::string_view kEventRate = "BackEnd/Event_Rate";

    explicit IngestionTelemetry(telemetry::ITelemetryClient& client) : m_client(client) {}

    void addEventsOfType(std::string_view counterName, std::uint64_t count) override;
    void reportQueue(std::uint64_t queueLength, std::uint64_t delayCount, double delaySum, double delayMin,
                     double delayMax) override;
    void reportEventRate(std::uint64_t eventRate) override;

private:
    telemetry::ITelemetryClient& m_client;
};

}  // namespace application
