#include "tasks/webhooks/WebhookPayloadBuilder.h"

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/config/SettingsAccessors.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/serialization/OptionalMembers.h"
#include "common/utils/ProductIdentity.h"
#include "common/utils/UuidText.h"
#include "db/groups/IGroupsManager.h"
#include "tasks/webhooks/WebhookValueNames.h"

namespace webhooks
{
namespace
{

void writeBool(utils::ISerializer& out, const char* key, bool value)
{
    out.writeName(key);
    out.writeRaw(value ? "true" : "false");
}

void writeUuid(utils::ISerializer& out, const char* key, const boost::uuids::uuid& uuid)
{
    out.writeName(key);
    out.writeString(utils::toUuidString(uuid));
}

// The id the detail text names for an event: the incident or the detection, never the action.
template <typename Record>
std::int64_t detailId(const Record& event)
{
    if constexpr (requires { event.incidentId; })
        return event.incidentId;
    else
        return event.alarmId;
}

}  // namespace

WebhookPayloadBuilder::WebhookPayloadBuilder(IReporting& reporting, groups::IGroupsManager* groups,
                                             std::optional<std::string> serverIdentity,
                                             std::optional<std::string> consoleServerUuid, utils::ITimeSource& time)
    : m_reporting(reporting),
      m_groups(groups),
      m_serverIdentity(std::move(serverIdentity)),
      m_consoleServerUuid(std::move(consoleServerUuid)),
      m_time(time)
{
}

WebhookPayload WebhookPayloadBuilder::build(std::span<const da::IncidentId> events) const
{
    return buildEvents(EventKind::IncidentCreated, events);
}

WebhookPayload WebhookPayloadBuilder::build(std::span<const da::IncidentUpdated> events) const
{
    return buildEvents(EventKind::IncidentUpdated, events);
}

WebhookPayload WebhookPayloadBuilder::build(std::span<const da::AlarmId> events) const
{
    return buildEvents(EventKind::DetectionCreated, events);
}

WebhookPayload WebhookPayloadBuilder::build(std::span<const da::AlarmModificationInfo> events) const
{
    return buildEvents(EventKind::DetectionUpdated, events);
}

template <typename Record>
WebhookPayload WebhookPayloadBuilder::buildEvents(EventKind kind, std::span<const Record> events) const
{
    utils::JsonSerializer out(true);
    out.beginObject();
    utils::writeOptionalText(out, "vqcUuid", m_serverIdentity);
    utils::writeOptionalText(out, "tovraUuid", m_consoleServerUuid);
    out.writeName("eventType");
    out.writeString(eventTypeText(kind));
    WebhookPayload payload;
    if (events.size() == 1)
    {
        writeEventKeys(out, events.front());
        writeCompanyKeys(out, events.front().groupId);
        payload.detail = fmt::format("{} id {}", detailNoun(kind), detailId(events.front()));
    }
    else
    {
        out.writeName("events");
        out.beginArray();
        std::string ids;
        for (const auto& event : events)
        {
            out.nextElement();
            out.beginObject();
            writeEventKeys(out, event);
            writeCompanyKeys(out, event.groupId);
            out.endObject();
            if (!ids.empty())
                ids.push_back(',');
            ids += std::to_string(detailId(event));
        }
        out.endArray();
        payload.detail = fmt::format("{}s ({}) ids {}", detailNoun(kind), events.size(), ids);
    }
    out.writeName("payloadCreated");
    out.writeTimePoint(m_time.now());
    out.endObject();
    payload.body = out.takeText();
    return payload;
}

void WebhookPayloadBuilder::writeEventKeys(utils::ISerializer& out, const da::IncidentId& event) const
{
    out.writeName("incidentId");
    out.writeNumber(event.incidentId);
    writeUuid(out, "incidentUuid", event.incidentUuid);
}

void WebhookPayloadBuilder::writeEventKeys(utils::ISerializer& out, const da::IncidentUpdated& event) const
{
    out.writeName("incidentId");
    out.writeNumber(event.incidentId);
    writeUuid(out, "incidentUuid", event.incidentUuid);
    writeNamed(out, "updated", event.operation, &actionName);
    if (const auto* object = std::get_if<da::IncidentObjectChange>(&event.detail))
    {
        out.writeName("object");
        out.beginObject();
        writeUuid(out, "uuid", object->objectUuid);
        out.writeName("id");
        out.writeNumber(object->objectId);
        writeNamed(out, "type", object->objectType, &objectTypeName);
        out.endObject();
    }
    else if (const auto* status = std::get_if<da::IncidentStatusChange>(&event.detail))
    {
        writeNamed(out, "status", status->status, &incidentStatusName);
        if (status->reason)
            writeNamed(out, "reason", *status->reason, &statusReasonName);
    }
    else if (const auto* severity = std::get_if<da::IncidentSeverityChange>(&event.detail))
    {
        writeNamed(out, "severity", severity->severity, &severityName);
    }
}

void WebhookPayloadBuilder::writeEventKeys(utils::ISerializer& out, const da::AlarmId& event) const
{
    out.writeName("detectionId");
    out.writeNumber(event.alarmId);
    writeUuid(out, "detectionUuid", event.alarmUuid);
    writeUuid(out, "ruleGuid", event.ruleGuid);
}

void WebhookPayloadBuilder::writeEventKeys(utils::ISerializer& out, const da::AlarmModificationInfo& event) const
{
    out.writeName("detectionId");
    out.writeNumber(event.alarmId);
    writeUuid(out, "detectionUuid", event.alarmUuid);
    writeNamed(out, "updated", event.operation, &actionName);
}

void WebhookPayloadBuilder::writeCompanyKeys(utils::ISerializer& out, std::int32_t groupId) const
{
    groups::INodePtr company;
    if (groupId != 0 && m_groups)
    {
        if (auto node = m_groups->findById(groupId))
            company = node->getCompanyGroup();
    }
    if (!company)
    {
        out.writeName("companyId");
        out.writeRaw("null");
        out.writeName("companyUuid");
        out.writeRaw("null");
        return;
    }
    out.writeName("companyId");
    out.writeNumber(company->getId());
    writeUuid(out, "companyUuid", company->getKey().uuid);
    writeUuid(out, "tenantId", company->getTenantUuid().uuid());
}

void WebhookPayloadBuilder::writeNamed(utils::ISerializer& out, const char* key, std::int64_t number,
                                       std::optional<std::string_view> (*nameOf)(std::int64_t)) const
{
    if (auto name = nameOf(number))
    {
        out.writeName(key);
        out.writeString(*name);
        return;
    }
    m_reporting.info("Webhooks: json key '{}' does not support value '{}'.", key, number);
}

std::string WebhookPayloadBuilder::buildInformation(const utils::ConfigurationManager& configuration,
                                                    bool incidentCreatorEnabled)
{
    utils::JsonSerializer out(true);
    out.beginObject();
    utils::writeOptionalText(out, "vqcUuid", utils::getServerIdentity(&configuration));
    utils::writeOptionalText(out, "tovraUuid", utils::getConsoleServerUuid(&configuration));
    out.writeName("region");
    out.writeString(configuration.getStringAtPath("Server.PublicAddress", ""));
    writeBool(out, "hasZOZ", configuration.getBoolAtPath("Server.ZOZ", false));
    writeBool(out, "hasVrx", configuration.getBoolAtPath("Server.Vrx", false));
    writeBool(out, "hasAiChatbot", configuration.getBoolAtPath("Server.AI", false));
    writeBool(out, "incidentCreatorEnabled", incidentCreatorEnabled);
    out.writeName("tenantUuid");
    out.writeRaw("null");
    out.writeName("vqVersion");
    out.writeString(utils::kProductFullVersion);
    writeBool(out, "hasKelvoIncidentIntegration",
              configuration.getBoolAtPath("KelvoIncidentManagement.Enabled", false));
    out.endObject();
    return out.takeText();
}

}  // namespace webhooks
