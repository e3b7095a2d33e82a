/*
 * Turns the byte counts gathered since the last run into rates per second. Each run empties both
 * shared counters, divides by the interval, and passes each rate to the callback and to telemetry.
 */
#include "cloud/telemetry/NetworkLoadMeasurmentTask.h"

namespace telemetry
{

NetworkLoadMeasurmentTask::NetworkLoadMeasurmentTask(IReporting& reporting, telemetry::ITelemetryClient& client,
                                                     da::DataAreaSupplier<da::IDatabaseServerData> databaseServer,
                                                     std::string dbProcessName, MeasurementCallback callback,
                                                     std::atomic<std::uint64_t>& received,
                                                     std::atomic<std::uint64_t>& sent, utils::TimePoint now,
                                                     utils::ITimeSource& time)
    : PerformanceMeasurmentTask(reporting, "NetworkLoadMeasurmentTask", client, std::move(databaseServer),
                                std::move(dbProcessName), std::move(callback), now, time),
      m_received(received),
      m_sent(sent)
{
}

NetworkLoadMeasurmentTask::~NetworkLoadMeasurmentTask()
{
    // The wait must happen here and not only in the base destructor: by then measure and the two
    // counter references of this class are already gone.
    waitForRun();
}

void NetworkLoadMeasurmentTask::measure()
{
    // Taken first, so that the bytes of a run that fails later are not counted again in the next one.
    const std::uint64_t received = m_received.exchange(0);
    // The exchange reads and clears in one step, so bytes that a listener adds meanwhile fall into
    // the next run.
    const std::uint64_t sent = m_sent.exchange(0);
    // 600,000,000 ticks at 10,000,000 per second make 60. The divisions below drop the remainder,
    // so 6,059 bytes give 100 per second.
    const std::uint64_t seconds = kInterval.count() / 10'000'000;
    const std::uint64_t receivedPerSecond = received / seconds;
    const std::uint64_t sentPerSecond = sent / seconds;
    report(receivedPerSecond, measurement_type::NetworkIn);
    report(sentPerSecond, measurement_type::NetworkOut);
    addSample("/Network_Load", "Inbound", receivedPerSecond);
    addSample("/Network_Load", "Outbound", sentPerSecond);
}

}  // namespace telemetry
