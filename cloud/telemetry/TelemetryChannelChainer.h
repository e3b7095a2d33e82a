#pragma once

#include <memory>

#include "cloud/telemetry/ITelemetryChannel.h"

namespace telemetry
{

// Writes each document into the dump file, then uploads it.
class TelemetryChannelChainer : public ITelemetryChannel
{
public:
    TelemetryChannelChainer(std::unique_ptr<ITelemetryChannel> file, std::unique_ptr<ITelemetryChannel> upload);

    // True only when both parts succeeded; a part that cannot send counts as failed.
    bool send(const std::string& document) override;
    void onTestingEnvironmentDetected() override;

    ITelemetryChannel& file() { return *m_file; }
    ITelemetryChannel& upload() { return *m_upload; }

private:
    std::unique_ptr<ITelemetryChannel> m_file;
    std::unique_ptr<ITelemetryChannel> m_upload;
};

}  // namespace telemetry
