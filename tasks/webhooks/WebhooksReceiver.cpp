#include "tasks/webhooks/WebhooksReceiver.h"

#include "common/http/HttpsClientSession.h"

namespace webhooks
{

WebhooksReceiver::WebhooksReceiver() = default;
WebhooksReceiver::~WebhooksReceiver() = default;
WebhooksReceiver::WebhooksReceiver(WebhooksReceiver&&) noexcept = default;
WebhooksReceiver& WebhooksReceiver::operator=(WebhooksReceiver&&) noexcept = default;

void WebhooksReceiver::assign(const da::WebhooksReceiverDbRecord& record)
{
    id = record.id;
    address = record.address;
    registrationAddress = record.secondAddress;
    hookId = record.webhookId;
    lastIncidentId = record.lastIncidentId;
    lastAlarmId = record.lastAlarmId;
    lastAlarmActionId = record.lastAlarmChangeId;
    lastIncidentActionId = record.lastIncidentChangeId;
    failsCounter = record.failsCounter;
    batchSize = record.eventsPerMessage;
    unavailableSince = record.unavailableSince;
}

da::WebhooksReceiverDbRecord WebhooksReceiver::progressRecord() const
{
    da::WebhooksReceiverDbRecord record;
    record.id = id;
    record.address = address;
    record.secondAddress = registrationAddress;
    record.webhookId = hookId;
    record.lastIncidentId = lastIncidentId;
    record.lastAlarmId = lastAlarmId;
    record.lastAlarmChangeId = lastAlarmActionId;
    record.lastIncidentChangeId = lastIncidentActionId;
    record.failsCounter = failsCounter;
    record.eventsPerMessage = batchSize;
    record.unavailableSince = unavailableSince;
    return record;
}

}  // namespace webhooks
