#pragma once

#include "events/model/BaseEvent.h"
#include "events/model/DnsReply.h"

#include <string>
#include <vector>

namespace events
{

// A DNS lookup of the acting process and its answers.
class DnsResolveEvent : public BaseEvent
{
public:
    DnsResolveEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    DnsResolveEvent(const DnsResolveEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // The answers as one text ("A 10.0.0.1; CNAME alias"); with quoted every answer is enclosed in
    // apostrophes and apostrophes and backslashes of names are escaped. Without answers, the
    // reply code's error text.
    std::u16string repliesText(bool quoted) const;

    std::vector<DnsReply> replies;
    std::u16string query;
    std::uint16_t replyCode = 0;  // RCODE
};

}  // namespace events
