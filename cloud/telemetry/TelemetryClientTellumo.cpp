/*
 * Renders stored metrics into upload documents and takes in the metrics that agents send as JSON.
 * collectPayload lets the collectors run first, then turns each entry of the server's own metrics
 * and of each agent's metrics into one document. addTelemetryJson parses an agent's text and
 * merges its metrics into the map kept for that agent, where the next collectPayload finds them.
 * Both work on the two metric maps under the metrics mutex.
 */
#include "cloud/telemetry/TelemetryClientTellumo.h"

#include <array>
#include <string_view>

#include "common/config/ConfigurationManager.h"
#include "common/config/SettingsAccessors.h"
#include "common/json/JsonObject.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/ProductIdentity.h"

namespace telemetry
{

namespace
{

const utils::ConfigurationManager::EnumTable& userAdvancementLevels()
{
    static const utils::ConfigurationManager::EnumTable table{
        {"ItAdmin", 0}, {"SecurityAdmin", 1}, {"SecurityOperationCenter", 2}};
    return table;
}

// Gives the text written to documents, which differs from the configured name:
// "SecurityOperationCenter" is read as 2 and sent as "Security Operation Center". Other numbers
// fall back to the administrator text, as does a missing setting, which the constructor turns into
// 0.
const char* userAdvancementLevelText(int level)
{
    switch (level)
    {
    case 1:
        return "Security Admin";
    case 2:
        return "Security Operation Center";
    default:
        return "IT Admin";
    }
}

// Members of an agent's text that describe the sender, not a metric.
bool isIdentityMember(std::string_view name)
{
    static constexpr std::array<std::string_view, 6> skipped{"buildVersion", "machineId", "platform",
                                                             "debug",        "isCloud",   "userAdvancementLevel"};
    // The comparison is exact, including case. A sender member missing from this list would be
    // taken for a malformed metric and make addTelemetryJson return false.
    for (auto member : skipped)
        if (member == name)
            return true;
    return false;
}

}  // namespace

std::uint32_t TelemetryClientTellumo::programBuildVersion()
{
    unsigned major = 0, minor = 0, build = 0;
    const std::string version(utils::kProductFullVersion);
    if (std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &build) != 3)
        return 0;
    return build;
}

TelemetryClientTellumo::TelemetryClientTellumo(IReporting& reporting, utils::ConfigurationManager& configuration,
                                               dbc::EDbmsType dbms, IdentificationFunction identification)
    : TelemetryClientBase(reporting, &configuration, std::move(identification)),
      m_buildVersion(programBuildVersion()),
      m_isCloud(utils::isCloudServer(&configuration)),
      m_dbms(dbms),
      m_userAdvancementLevel(
          configuration.getEnumValue("Server.UserAdvancementLevel", userAdvancementLevels()).value_or(0))
{
    // Read once, so later documents carry the machine id known at construction.
    m_machineId = getIdentification().machineId;
}

std::string TelemetryClientTellumo::document(const std::string& entry, const AgentIdentity* agent) const
{
    utils::JsonSerializer writer(false);
    writer.beginObject();
    writer.writeName("machineId");
    writer.writeString(m_machineId);
    writer.writeName("buildVersion");
    writer.writeNumber(m_buildVersion);
    writer.writeName("platform");
    writer.writeString("Windows");
    // The member is left out, not written as 0, when the server is not a cloud one.
    if (m_isCloud)
    {
        writer.writeName("isCloud");
        writer.writeNumber(1);
    }
    writer.writeName("dbms");
    writer.writeString(m_dbms == dbc::EDbmsType_MySQL ? "MySQL" : "SQLServer");
    writer.writeName("userAdvancementLevel");
    writer.writeString(userAdvancementLevelText(m_userAdvancementLevel));
    // A null agent marks one of the server's own metrics. For an agent's metric the server's
    // identity above stays and the agent's is added beside it.
    if (agent != nullptr)
    {
        writer.writeName("agentMachineId");
        writer.writeString(agent->machineId);
        writer.writeName("agentBuildVersion");
        writer.writeNumber(agent->buildVersion);
    }
    writer.writeName("Msg");
    // The entry is written raw and must already be complete JSON; writing it as a string would
    // quote it.
    writer.writeRaw(entry);
    writer.endObject();
    return writer.takeText();
}

std::vector<std::string> TelemetryClientTellumo::collectPayload(bool clear)
{
    std::lock_guard collectLock(m_collectMutex);
    runCollectors();

    // Taken only after the collectors have finished, since they need this mutex themselves.
    std::lock_guard metricsLock(m_metricsMutex);
    std::vector<std::string> documents;
    // A metric may render to several entries, each becoming its own document: two metrics with one
    // and three entries give four documents.
    for (const auto& [name, metric] : m_metrics)
        for (const auto& entry : metric->toJsonEntries(name))
            documents.push_back(document(entry, nullptr));
    for (const auto& [agent, metrics] : m_agentMetrics)
        for (const auto& [name, metric] : metrics)
            for (const auto& entry : metric->toJsonEntries(name))
                documents.push_back(document(entry, &agent));
    // Clearing under the same lock as rendering means a metric added by another thread is either
    // in this payload or kept for the next. Without clearing, the next run's collectors merge into
    // what is still stored.
    if (clear)
    {
        m_metrics.clear();
        m_agentMetrics.clear();
    }
    return documents;
}

bool TelemetryClientTellumo::addTelemetryJson(const std::string& json)
{
    std::lock_guard lock(m_metricsMutex);
    utils::JsonValuePtr root;
    try
    {
        root = utils::JsonValue::parseTextShared(json, true);
    }
    catch (const utils::JsonParserError&)
    {
        return false;
    }
    if (!root || !root->isObject())
        return false;
    const utils::JsonObject& object = root->asObject();

    MetricMap* target = &m_metrics;
    const utils::JsonValuePtr buildVersion = object.find("buildVersion");
    const utils::JsonValuePtr machineId = object.find("machineId");
    AgentIdentity agent;
    // Both members are needed to name an agent; otherwise the metrics join the server's own.
    if (buildVersion && machineId)
    {
        try
        {
            agent.buildVersion = static_cast<std::uint32_t>(buildVersion->asInt());
            agent.machineId = machineId->asString();
        }
        catch (const utils::JsonParserError&)
        {
            return false;
        }
        target = nullptr;  // chosen once a metric is stored, so that a text of refused members adds no agent
    }

    bool failed = false;
    for (const auto& [name, member] : object.members())
    {
        if (isIdentityMember(name))
            continue;
        try
        {
            std::unique_ptr<MetricInterface> metric;
            // A metric must be an object of exactly two members, "type" and "value"; a third
            // member gets it refused.
            if (member && member->isObject() && member->asObject().members().size() == 2)
            {
                const utils::JsonValuePtr type = member->asObject().find("type");
                const utils::JsonValuePtr value = member->asObject().find("value");
                if (type && value && type->isString())
                    metric = createFromTypeName(type->text());
                if (metric && !metric->fromJson(value))
                    metric.reset();
            }
            if (!metric)
            {
                failed = true;
                continue;
            }
            // Looked up at the first accepted metric and reused for the rest of the text.
            if (target == nullptr)
                target = &m_agentMetrics[agent];
            insertOrMerge(*target, name, *metric);
        }
        catch (const std::exception&)
        {
            failed = true;
        }
    }
    // False does not mean that nothing was stored: with two good metrics and one of unknown type,
    // the two are kept and the result is still false.
    return !failed;
}

}  // namespace telemetry
