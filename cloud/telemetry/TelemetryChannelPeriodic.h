#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "cloud/telemetry/ITelemetryChannel.h"

class IReporting;

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace telemetry
{

class ITelemetryClient;

// Owns the thread "Telemetry Channel Upload": the first cycle runs as soon as the thread starts, the next
// ones Common.TelemetryCallbackTimeSec apart. A cycle takes the client's payload and passes each document to
// the inner channel.
class TelemetryChannelPeriodic : public ITelemetryChannel
{
public:
    // clock: the waits' clock (the real one when null).
    TelemetryChannelPeriodic(IReporting& reporting, utils::ConfigurationManager& configuration,
                             ITelemetryClient& client, std::unique_ptr<ITelemetryChannel> inner,
                             utils::ITimeSource& clock);
    // Stops the thread (a cycle ends before its next document) and joins it, then drops the inner channel.
    ~TelemetryChannelPeriodic() override;

    void start();
    // Asks the thread to end; it does at its next wait or before its next document.
    void requestStop();

    bool send(const std::string& document) override { return m_inner->send(document); }
    void onTestingEnvironmentDetected() override { m_inner->onTestingEnvironmentDetected(); }

    ITelemetryChannel& inner() { return *m_inner; }

private:
    enum State : int
    {
        Idle = 0,
        RunNow = 1,
        Stop = 2,
    };

    void run();
    // Waits for the duration unless something is pending; true when the pending state was stop.
    bool waitFor(std::chrono::nanoseconds duration);
    // One cycle; true when a stop arrived during it.
    bool uploadOnce();

    IReporting& m_reporting;
    utils::ConfigurationManager& m_configuration;
    ITelemetryClient& m_client;
    std::unique_ptr<ITelemetryChannel> m_inner;
    utils::ITimeSource& m_clock;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    int m_state = RunNow;
    std::thread m_thread;
};

}  // namespace telemetry
