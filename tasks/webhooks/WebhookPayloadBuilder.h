#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "db/access/WebhookRecords.h"
#include "tasks/webhooks/WebhookPayload.h"

namespace utils
{
class ConfigurationManager;
}
namespace groups
{
class IGroupsManager;
}  // namespace groups
class IReporting;
namespace utils
{
class ISerializer;
}

namespace webhooks
{

// Writes the JSON bodies receivers get: one payload per run of events of one kind (the event's keys at
// the top level for a single event, an "events" array for more), and the information message of the
// first contact. The keys and their order are the receivers' contract.
class WebhookPayloadBuilder
{
public:
    // groups may be null (every company is then unknown); the payloads' time stamp is read from time.
    WebhookPayloadBuilder(IReporting& reporting, groups::IGroupsManager* groups,
                          std::optional<std::string> serverIdentity, std::optional<std::string> consoleServerUuid,
                          utils::ITimeSource& time);

    // Each run holds at least one event.
    WebhookPayload build(std::span<const da::IncidentId> events) const;
    WebhookPayload build(std::span<const da::IncidentUpdated> events) const;
    WebhookPayload build(std::span<const da::AlarmId> events) const;
    WebhookPayload build(std::span<const da::AlarmModificationInfo> events) const;

    // The settings are read now; incidentCreatorEnabled is the master switch the caller reports.
    static std::string buildInformation(const utils::ConfigurationManager& configuration, bool incidentCreatorEnabled);

private:
    template <typename Record>
    WebhookPayload buildEvents(EventKind kind, std::span<const Record> events) const;

    void writeEventKeys(utils::ISerializer& out, const da::IncidentId& event) const;
    void writeEventKeys(utils::ISerializer& out, const da::IncidentUpdated& event) const;
    void writeEventKeys(utils::ISerializer& out, const da::AlarmId& event) const;
    void writeEventKeys(utils::ISerializer& out, const da::AlarmModificationInfo& event) const;
    void writeCompanyKeys(utils::ISerializer& out, std::int32_t groupId) const;
    // Writes the key with the name of the number, or leaves the key out and logs it.
    void writeNamed(utils::ISerializer& out, const char* key, std::int64_t number,
                    std::optional<std::string_view> (*nameOf)(std::int64_t)) const;

    IReporting& m_reporting;
    groups::IGroupsManager* m_groups;
    std::optional<std::string> m_serverIdentity;
    std::optional<std::string> m_consoleServerUuid;
    utils::ITimeSource& m_time;
};

}  // namespace webhooks
