#pragma once

#include "events/model/NetworkEvent.h"

#include <string>
#include <string_view>

namespace events
{

// An HTTP or TLS request: protocol 0 "TlsRequest", 1 "HttpRequest", 2 "HttpsRequest".
class HttpEvent : public NetworkEvent
{
public:
    HttpEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    HttpEvent(const HttpEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // The export's name of a protocol code; empty for a code without one.
    static std::string_view protocolName(std::int64_t code);

    std::int32_t protocol = 0;
    std::u16string url;
    std::uint32_t status = 0;
};

}  // namespace events
