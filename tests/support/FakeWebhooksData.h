#pragma once

#include "db/access/IWebhooksData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeWebhooksData : public da::IWebhooksData
{
public:
    bool initNewWebhooksReceivers() override { return script.call<bool>("initNewWebhooksReceivers"); }
    bool updateSingleWebhooksProgress(const da::WebhooksReceiverDbRecord&) override
    {
        return script.call<bool>("updateSingleWebhooksProgress");
    }
    void updateWebhooksUnavailableTimestamp(std::int32_t, std::optional<time_point>) override
    {
        return script.call<void>("updateWebhooksUnavailableTimestamp");
    }
    void updateWebhooksFailsCounter(std::int32_t, std::uint32_t) override
    {
        return script.call<void>("updateWebhooksFailsCounter");
    }
    bool syncActiveWebhooksReceivers(std::uint64_t, std::vector<std::string>&, std::int32_t&) override
    {
        return script.call<bool>("syncActiveWebhooksReceivers");
    }
    bool disableExpiredReceivers(const time_point&) override { return script.call<bool>("disableExpiredReceivers"); }
    bool isWebhooksReceiverEnabled(const std::string&) override
    {
        return script.call<bool>("isWebhooksReceiverEnabled");
    }
    bool getSingleEnabledWebhooksReceiver(const std::string&, da::WebhooksReceiverDbRecord*) override
    {
        return script.call<bool>("getSingleEnabledWebhooksReceiver");
    }
    bool insertWebhookReceivers(const std::vector<da::WebhookAddressesData>&) override
    {
        return script.call<bool>("insertWebhookReceivers");
    }
    bool getAllWebhookReceivers(std::vector<da::WebhooksReceiverDbRecord>*) override
    {
        return script.call<bool>("getAllWebhookReceivers");
    }
    bool setWebhookEnabled(std::int32_t, bool) override { return script.call<bool>("setWebhookEnabled"); }
    bool getWebhooksEventsBatch(std::int32_t, std::vector<da::IncidentId>*, std::uint32_t) override
    {
        return script.call<bool>("getWebhooksEventsBatch");
    }
    bool getWebhooksEventsBatch(std::int64_t, std::vector<da::IncidentUpdated>*, std::uint32_t) override
    {
        return script.call<bool>("getWebhooksEventsBatch");
    }
    bool getWebhooksEventsBatch(std::int32_t, std::vector<da::AlarmId>*, std::uint32_t) override
    {
        return script.call<bool>("getWebhooksEventsBatch");
    }
    bool getWebhooksEventsBatch(std::int64_t, std::vector<da::AlarmModificationInfo>*, std::uint32_t) override
    {
        return script.call<bool>("getWebhooksEventsBatch");
    }
    bool getNextAlarmIdNewerThan(std::int32_t*, time_point) override
    {
        return script.call<bool>("getNextAlarmIdNewerThan");
    }
    bool getNextActionHistoryIdNewerThan(std::int64_t*, time_point) override
    {
        return script.call<bool>("getNextActionHistoryIdNewerThan");
    }
    bool getNextIncidentIdNewerThan(std::int32_t*, time_point) override
    {
        return script.call<bool>("getNextIncidentIdNewerThan");
    }

    FakeDataScript script;
};

}  // namespace vqtest
