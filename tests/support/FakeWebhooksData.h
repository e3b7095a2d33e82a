/*
 * Stands in for the webhooks data layer in tests, with no database behind it. Every override drops
 * its arguments and hands the script just its own name and its return type, so calls with
 * different arguments look the same there. All overrides share the one script object, which a test
 * fills before the code under test runs and can look at afterwards.
 */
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
    // The string is what ties this operation to its entry in the script; the compiler does not
    // check it against the method's name, so a rename has to change both.
    std::uint64_t initNewWebhooksReceivers() override { return script.call<std::uint64_t>("initNewWebhooksReceivers"); }
    std::uint64_t updateSingleWebhooksProgress(const da::WebhooksReceiverDbRecord&) override
    {
        return script.call<std::uint64_t>("updateSingleWebhooksProgress");
    }
    // Returning a void expression is valid in a void function; the call still has to be made, as
    // it is what records the operation and may throw.
    void updateWebhooksUnavailableTimestamp(std::int32_t, std::optional<time_point>) override
    {
        return script.call<void>("updateWebhooksUnavailableTimestamp");
    }
    void updateWebhooksFailsCounter(std::int32_t, std::uint32_t) override
    {
        return script.call<void>("updateWebhooksFailsCounter");
    }
    // The vector is left as the caller passed it, strings already in it included; just the count
    // comes from the script.
    std::size_t syncActiveWebhooksReceivers(std::uint64_t, std::vector<std::string>&) override
    {
        return script.call<std::size_t>("syncActiveWebhooksReceivers");
    }
    void disableExpiredReceivers(const time_point&) override { return script.call<void>("disableExpiredReceivers"); }
    bool isWebhooksReceiverEnabled(const std::string&) override
    {
        return script.call<bool>("isWebhooksReceiverEnabled");
    }
    std::optional<da::WebhooksReceiverDbRecord> getSingleEnabledWebhooksReceiver(const std::string&) override
    {
        return script.call<std::optional<da::WebhooksReceiverDbRecord>>("getSingleEnabledWebhooksReceiver");
    }
    void insertWebhookReceivers(const std::vector<da::WebhookAddressesData>&) override
    {
        return script.call<void>("insertWebhookReceivers");
    }
    std::vector<da::WebhooksReceiverDbRecord> getAllWebhookReceivers() override
    {
        return script.call<std::vector<da::WebhooksReceiverDbRecord>>("getAllWebhookReceivers");
    }
    void setWebhookEnabled(std::int32_t, bool) override { return script.call<void>("setWebhookEnabled"); }
    // Neither number is applied to the answer: a scripted batch comes back uncut even when it is
    // longer than the second argument.
    std::vector<da::IncidentId> getWebhooksIncidentsBatch(std::int32_t, std::uint32_t) override
    {
        return script.call<std::vector<da::IncidentId>>("getWebhooksIncidentsBatch");
    }
    std::vector<da::IncidentUpdated> getWebhooksIncidentChangesBatch(std::int64_t, std::uint32_t) override
    {
        return script.call<std::vector<da::IncidentUpdated>>("getWebhooksIncidentChangesBatch");
    }
    std::vector<da::AlarmId> getWebhooksAlarmsBatch(std::int32_t, std::uint32_t) override
    {
        return script.call<std::vector<da::AlarmId>>("getWebhooksAlarmsBatch");
    }
    std::vector<da::AlarmModificationInfo> getWebhooksAlarmChangesBatch(std::int64_t, std::uint32_t) override
    {
        return script.call<std::vector<da::AlarmModificationInfo>>("getWebhooksAlarmChangesBatch");
    }
    // With nothing scripted this is an empty optional, which a caller can tell from an id of 0.
    std::optional<std::int32_t> getNextAlarmIdNewerThan(std::int32_t, time_point) override
    {
        return script.call<std::optional<std::int32_t>>("getNextAlarmIdNewerThan");
    }
    std::optional<std::int64_t> getNextActionHistoryIdNewerThan(std::int64_t, time_point) override
    {
        return script.call<std::optional<std::int64_t>>("getNextActionHistoryIdNewerThan");
    }
    std::optional<std::int32_t> getNextIncidentIdNewerThan(std::int32_t, time_point) override
    {
        return script.call<std::optional<std::int32_t>>("getNextIncidentIdNewerThan");
    }

    // Public, so that a test reaches it directly through the fake.
    FakeDataScript script;
};

}  // namespace vqtest
