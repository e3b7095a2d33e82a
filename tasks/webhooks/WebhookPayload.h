#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace webhooks
{

// The four kinds of change receivers are told of; the number selects the "eventType" text.
enum class EventKind : std::int32_t
{
    IncidentCreated = 0,
    IncidentUpdated = 1,
    DetectionCreated = 2,
    DetectionUpdated = 3,
};

std::string_view eventTypeText(EventKind kind);
// The noun of the delivery log lines ("created incident").
std::string_view detailNoun(EventKind kind);

// One built payload: the JSON body the receiver gets and the detail text only the log lines quote.
struct WebhookPayload
{
    std::string body;
    std::string detail;
};

}  // namespace webhooks
