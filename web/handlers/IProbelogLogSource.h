#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"

namespace web
{

// One Probelog log that the management console keeps of a managed computer.
struct ProbelogLogEntry
{
    std::int64_t csn = 0;  // the log's serial number in the console
    utils::TimePoint created{};
};

// Whom the management console runs a request for: the console user behind the caller's session.
struct ProbelogCaller
{
    std::string oneTimeToken;
    boost::uuids::uuid user{};
    std::int32_t languageId = 0;
};

// The management console's Probelog logs. Its connector lives above the web library; the application
// connects it. Both calls block until the console has answered and throw ProbelogSourceError when the
// console call fails.
class IProbelogLogSource
{
public:
    virtual ~IProbelogLogSource() = default;

    // The computer's logs in the console's order.
    virtual std::vector<ProbelogLogEntry> listLogs(const boost::uuids::uuid& computer,
                                                   const std::optional<ProbelogCaller>& caller) = 0;
    // One log's content as the console sends it: Base64 text.
    virtual std::string fetchLog(std::int64_t csn, const std::optional<ProbelogCaller>& caller) = 0;
};

}  // namespace web
