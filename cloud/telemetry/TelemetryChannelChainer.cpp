#include "cloud/telemetry/TelemetryChannelChainer.h"

namespace telemetry
{

TelemetryChannelChainer::TelemetryChannelChainer(std::unique_ptr<ITelemetryChannel> file,
                                                 std::unique_ptr<ITelemetryChannel> upload)
    : m_file(std::move(file)), m_upload(std::move(upload))
{
}

bool TelemetryChannelChainer::send(const std::string& document)
{
    const bool written = m_file->canSend() && m_file->send(document);
    const bool uploaded = m_upload->canSend() && m_upload->send(document);
    return written && uploaded;
}

void TelemetryChannelChainer::onTestingEnvironmentDetected()
{
    m_file->onTestingEnvironmentDetected();
    m_upload->onTestingEnvironmentDetected();
}

}  // namespace telemetry
