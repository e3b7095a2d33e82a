#include "cloud/telemetry/TelemetryChannelFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace telemetry
{

namespace
{

bool writeAll(int descriptor, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size())
    {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0)
            return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace

TelemetryChannelFile::TelemetryChannelFile(std::string path, bool appendMode)
    : m_path(std::move(path)), m_appendMode(appendMode)
{
}

bool TelemetryChannelFile::send(const std::string& document)
{
    const bool append = m_appendMode || !m_firstWrite;
    // The documents carry what agents reported: readable by the service's user only.
    const int descriptor = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
    if (descriptor >= 0)
    {
        if (m_firstWrite || writeAll(descriptor, ",\n"))
            writeAll(descriptor, document);
        ::close(descriptor);
    }
    m_firstWrite = false;
    return true;
}

}  // namespace telemetry
