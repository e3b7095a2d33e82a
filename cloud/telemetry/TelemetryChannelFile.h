#pragma once

#include <string>

#include "cloud/telemetry/ITelemetryChannel.h"

namespace telemetry
{

// Writes the documents into a local file, separated by ",\n". Without appendMode the file is emptied at the
// first document of the process.
class TelemetryChannelFile : public ITelemetryChannel
{
public:
    TelemetryChannelFile(std::string path, bool appendMode);

    // Always true, also when the file cannot be opened: the dump is a diagnostic aid.
    bool send(const std::string& document) override;

    const std::string& path() const noexcept { return m_path; }
    bool appendMode() const noexcept { return m_appendMode; }

private:
    std::string m_path;
    bool m_appendMode;
    bool m_firstWrite = true;
};

}  // namespace telemetry
