/*
 * Holds the client's shared parts: the identification comes from a lazy holder around the function
 * given at construction, and the default addCollector destroys the collector it receives.
 */
#include "cloud/telemetry/ITelemetryClient.h"

namespace telemetry
{

ITelemetryClient::ITelemetryClient(IdentificationFunction identification)
    : m_identification(std::move(identification))
{
}

ITelemetryClient::~ITelemetryClient() = default;

const TelemetryClientIdentification& ITelemetryClient::getIdentification() const
{
    return m_identification.get();
}

void ITelemetryClient::addCollector(std::unique_ptr<ITelemetryCollector> collector)
{
    collector.reset();
}

}  // namespace telemetry
