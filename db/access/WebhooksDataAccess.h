/*
 * Gives webhook delivery its database side: a caller looks up a receiver, reads the events that
 * follow its checkpoints, and stores the moved checkpoints. The batch readers take the checkpoint
 * as an argument and do not advance it, so events read but not recorded through
 * updateSingleWebhooksProgress can be read again. The class adds no data members of its own; the
 * connection and the statements come through DataAccessArea. Work runs inside retry helpers and
 * may be repeated after a lost connection.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IWebhooksData.h"

namespace da
{

// IWebhooksData on the calling thread's connection of the shared core.
class WebhooksDataAccess : public virtual DataAccessArea, public virtual IWebhooksData
{
public:
    using time_point = utils::TimePoint;

    // DataAccessArea is a virtual base, so a class derived from this one must initialize it
    // itself, and this initializer is then skipped.
    explicit WebhooksDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::uint64_t initNewWebhooksReceivers() override;
    std::uint64_t updateSingleWebhooksProgress(const da::WebhooksReceiverDbRecord& receiver) override;
    void updateWebhooksUnavailableTimestamp(std::int32_t receiverId, std::optional<time_point> since) override;
    void updateWebhooksFailsCounter(std::int32_t receiverId, std::uint32_t count) override;
    std::size_t syncActiveWebhooksReceivers(std::uint64_t maxReceivers, std::vector<std::string>& addresses) override;
    void disableExpiredReceivers(const time_point& expiredBefore) override;
    bool isWebhooksReceiverEnabled(const std::string& address) override;
    std::optional<da::WebhooksReceiverDbRecord> getSingleEnabledWebhooksReceiver(const std::string& address) override;
    // Does nothing on Microsoft SQL databases and reports nothing about it.
    void insertWebhookReceivers(const std::vector<da::WebhookAddressesData>& receivers) override;
    std::vector<da::WebhooksReceiverDbRecord> getAllWebhookReceivers() override;
    void setWebhookEnabled(std::int32_t receiverId, bool enabled) override;
    std::vector<da::IncidentId> getWebhooksIncidentsBatch(std::int32_t afterIncidentId,
                                                          std::uint32_t batchSize) override;
    std::vector<da::IncidentUpdated> getWebhooksIncidentChangesBatch(std::int64_t afterActionHistoryId,
                                                                     std::uint32_t batchSize) override;
    std::vector<da::AlarmId> getWebhooksAlarmsBatch(std::int32_t afterAlarmId, std::uint32_t batchSize) override;
    std::vector<da::AlarmModificationInfo> getWebhooksAlarmChangesBatch(std::int64_t afterActionHistoryId,
                                                                        std::uint32_t batchSize) override;
    std::optional<std::int32_t> getNextAlarmIdNewerThan(std::int32_t afterId, time_point since) override;
    std::optional<std::int64_t> getNextActionHistoryIdNewerThan(std::int64_t afterId, time_point since) override;
    std::optional<std::int32_t> getNextIncidentIdNewerThan(std::int32_t afterId, time_point since) override;
};

}  // namespace da
