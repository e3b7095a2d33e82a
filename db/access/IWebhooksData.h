#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/WebhookRecords.h"

namespace da
{

// The webhook receivers and the event batches sent to them. The calling rules are those of IDataAccess.
class IWebhooksData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IWebhooksData() = default;

    // Webhooks.
    // Receivers never initialised start at the newest event of every stream; every enabled receiver's
    // failure count returns to 0. True when the initialising update changed rows.
    virtual bool initNewWebhooksReceivers() = 0;
    // Stores the four progress indexes of the receiver.
    virtual bool updateSingleWebhooksProgress(const WebhooksReceiverDbRecord& receiver) = 0;
    virtual void updateWebhooksUnavailableTimestamp(std::int32_t receiverId, std::optional<time_point> since) = 0;
    virtual void updateWebhooksFailsCounter(std::int32_t receiverId, std::uint32_t count) = 0;
    // Appends the addresses of enabled receivers not yet in the list while it holds fewer than
    // maxReceivers; added counts the appended ones (the caller sets it first). True when added > 0.
    virtual bool syncActiveWebhooksReceivers(std::uint64_t maxReceivers, std::vector<std::string>& addresses,
                                             std::int32_t& added) = 0;
    // Disables the receivers that have been unavailable since before the time.
    virtual bool disableExpiredReceivers(const time_point& expiredBefore) = 0;
    virtual bool isWebhooksReceiverEnabled(const std::string& address) = 0;
    virtual bool getSingleEnabledWebhooksReceiver(const std::string& address, WebhooksReceiverDbRecord* out) = 0;
    // Creates the receivers, or enables again the ones that exist.
    virtual bool insertWebhookReceivers(const std::vector<WebhookAddressesData>& receivers) = 0;
    virtual bool getAllWebhookReceivers(std::vector<WebhooksReceiverDbRecord>* out) = 0;
    virtual bool setWebhookEnabled(std::int32_t receiverId, bool enabled) = 0;
    // At most batchSize events of a stream after the id, in id order; true when any came.
    virtual bool getWebhooksEventsBatch(std::int32_t afterIncidentId, std::vector<IncidentId>* out,
                                        std::uint32_t batchSize) = 0;
    virtual bool getWebhooksEventsBatch(std::int64_t afterActionHistoryId, std::vector<IncidentUpdated>* out,
                                        std::uint32_t batchSize) = 0;
    virtual bool getWebhooksEventsBatch(std::int32_t afterAlarmId, std::vector<AlarmId>* out,
                                        std::uint32_t batchSize) = 0;
    virtual bool getWebhooksEventsBatch(std::int64_t afterActionHistoryId, std::vector<AlarmModificationInfo>* out,
                                        std::uint32_t batchSize) = 0;
    // The first id of a stream after *id whose event is not older than since; *id is left alone when
    // there is none.
    virtual bool getNextAlarmIdNewerThan(std::int32_t* id, time_point since) = 0;
    virtual bool getNextActionHistoryIdNewerThan(std::int64_t* id, time_point since) = 0;
    virtual bool getNextIncidentIdNewerThan(std::int32_t* id, time_point since) = 0;
};

}  // namespace da
