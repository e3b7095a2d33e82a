#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/WebhookRecords.h"

namespace da
{

// The webhook receivers and the event batches sent to them. The calling rules are those of DataAreas.
class IWebhooksData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IWebhooksData() = default;

    // Webhooks.
    // Receivers never initialised start at the newest event of every stream; every enabled receiver's
    // failure count returns to 0. Returns how many receivers the initialising update changed.
    virtual std::uint64_t initNewWebhooksReceivers() = 0;
    // Stores the four progress indexes of the receiver; returns the rows changed (0 when they were stored).
    virtual std::uint64_t updateSingleWebhooksProgress(const WebhooksReceiverDbRecord& receiver) = 0;
    virtual void updateWebhooksUnavailableTimestamp(std::int32_t receiverId, std::optional<time_point> since) = 0;
    virtual void updateWebhooksFailsCounter(std::int32_t receiverId, std::uint32_t count) = 0;
    // Appends the addresses of enabled receivers not yet in the list while it holds fewer than
    // maxReceivers; returns how many it appended.
    virtual std::size_t syncActiveWebhooksReceivers(std::uint64_t maxReceivers,
                                                    std::vector<std::string>& addresses) = 0;
    // Disables the receivers that have been unavailable since before the time.
    virtual void disableExpiredReceivers(const time_point& expiredBefore) = 0;
    virtual bool isWebhooksReceiverEnabled(const std::string& address) = 0;
    // Empty when no enabled receiver has the address.
    virtual std::optional<WebhooksReceiverDbRecord> getSingleEnabledWebhooksReceiver(const std::string& address) = 0;
    // Creates the receivers, or enables again the ones that exist.
    virtual void insertWebhookReceivers(const std::vector<WebhookAddressesData>& receivers) = 0;
    virtual std::vector<WebhooksReceiverDbRecord> getAllWebhookReceivers() = 0;
    virtual void setWebhookEnabled(std::int32_t receiverId, bool enabled) = 0;
    // At most batchSize events of a stream after the id, in id order.
    virtual std::vector<IncidentId> getWebhooksIncidentsBatch(std::int32_t afterIncidentId,
                                                              std::uint32_t batchSize) = 0;
    virtual std::vector<IncidentUpdated> getWebhooksIncidentChangesBatch(std::int64_t afterActionHistoryId,
                                                                         std::uint32_t batchSize) = 0;
    virtual std::vector<AlarmId> getWebhooksAlarmsBatch(std::int32_t afterAlarmId, std::uint32_t batchSize) = 0;
    virtual std::vector<AlarmModificationInfo> getWebhooksAlarmChangesBatch(std::int64_t afterActionHistoryId,
                                                                            std::uint32_t batchSize) = 0;
    // The first id of a stream after the one given whose event is not older than since; empty when there
    // is none.
    virtual std::optional<std::int32_t> getNextAlarmIdNewerThan(std::int32_t afterId, time_point since) = 0;
    virtual std::optional<std::int64_t> getNextActionHistoryIdNewerThan(std::int64_t afterId, time_point since) = 0;
    virtual std::optional<std::int32_t> getNextIncidentIdNewerThan(std::int32_t afterId, time_point since) = 0;
};

}  // namespace da
