#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/utils/Ticks.h"
#include "db/access/WebhookRecords.h"

namespace http
{
class HttpsClientSession;
}

namespace webhooks
{

// One receiver as its loop keeps it: the stored part, read again at every pass, and the connection of
// the last request, which only the loop's thread touches.
struct WebhooksReceiver
{
    WebhooksReceiver();
    ~WebhooksReceiver();
    WebhooksReceiver(WebhooksReceiver&&) noexcept;
    WebhooksReceiver& operator=(WebhooksReceiver&&) noexcept;

    // Takes the stored fields of a row; the connection stays.
    void assign(const da::WebhooksReceiverDbRecord& record);
    // The row's form of the progress, for storing it.
    da::WebhooksReceiverDbRecord progressRecord() const;
    // Events per request; 0 counts as 1.
    std::uint32_t eventsPerRequest() const noexcept { return batchSize == 0 ? 1u : batchSize; }

    std::int32_t id = 0;
    std::string address;
    std::string registrationAddress;
    std::string hookId;
    std::int32_t lastIncidentId = 0;
    std::int32_t lastAlarmId = 0;
    std::int64_t lastAlarmActionId = 0;
    std::int64_t lastIncidentActionId = 0;
    std::uint32_t failsCounter = 0;
    std::uint32_t batchSize = 1;
    std::optional<utils::TimePoint> unavailableSince;
    std::unique_ptr<http::HttpsClientSession> httpsClient;
};

}  // namespace webhooks
