#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "web/handlers/IProbelogLogSource.h"

namespace console
{
class IKorvanOrvelConnector;
}

namespace application
{

// The handlers' questions for Probelog logs, answered by the management console connector. The calls
// wait for the console; its failures, and a connector that stopped before it ran the call, become
// web::ProbelogSourceError.
class ConsoleProbelogSource final : public web::IProbelogLogSource
{
public:
    explicit ConsoleProbelogSource(console::IKorvanOrvelConnector& connector) : m_connector(connector) {}

    std::vector<web::ProbelogLogEntry> listLogs(const boost::uuids::uuid& computer,
                                                const std::optional<web::ProbelogCaller>& caller) override;
    std::string fetchLog(std::int64_t csn, const std::optional<web::ProbelogCaller>& caller) override;

private:
    console::IKorvanOrvelConnector& m_connector;
};

}  // namespace application
