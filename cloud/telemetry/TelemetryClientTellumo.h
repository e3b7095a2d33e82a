#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "cloud/telemetry/AgentIdentity.h"
#include "cloud/telemetry/TelemetryClientBase.h"
#include "db/EDbmsType.h"

namespace telemetry
{

// The server's telemetry client: its own metrics and those of its agents, rendered into upload documents
// that carry the server's identity.
class TelemetryClientTellumo : public TelemetryClientBase
{
public:
    TelemetryClientTellumo(IReporting& reporting, utils::ConfigurationManager& configuration, dbc::EDbmsType dbms,
                           IdentificationFunction identification);

    std::vector<std::string> collectPayload(bool clear) override;
    bool addTelemetryJson(const std::string& json) override;

    // The program's build number: the third of the four numbers of its version.
    static std::uint32_t programBuildVersion();

private:
    std::string document(const std::string& entry, const AgentIdentity* agent) const;

    std::unordered_map<AgentIdentity, MetricMap, AgentIdentityHash> m_agentMetrics;
    std::string m_machineId;
    std::uint32_t m_buildVersion;
    bool m_isCloud;
    dbc::EDbmsType m_dbms;
    int m_userAdvancementLevel;
};

}  // namespace telemetry
