#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "events/reporters/AuditInfo.h"

namespace remote_syslog
{

class IRemoteSyslogWriter
{
public:
    virtual ~IRemoteSyslogWriter() = default;

    // Sends the entries marked for syslog, in order, over one connection opened for the call. Nothing
    // when all went out; when the connection failed, the id before the entry that could not be sent, so
    // that the next run starts again with it. Errors other than connection errors are thrown.
    virtual std::optional<std::int64_t> write(const std::vector<audit_log::AuditInfo>& entries) = 0;
};

}  // namespace remote_syslog
