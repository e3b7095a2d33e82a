#pragma once

#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"

class IReporting;
namespace groups
{
class IMachineDirectory;
}
namespace utils
{
class ConfigurationManager;
}

namespace control_channel
{

class IControlHandler;

// The keys of the "RemoteClientConfiguration" and "RepunetConnection" sections, passed on to every agent
// whose configuration time stamp is older than the server's last change of them. Computers whose group path
// the filter setting matches receive every key with an empty value. Used only inside the control handler's
// strand.
class RemoteClientConfiguration
{
public:
    // The server's last change of the settings is dated by time.
    RemoteClientConfiguration(IReporting& reporting, const utils::ConfigurationManager& configuration,
                              groups::IMachineDirectory& machines, utils::ITimeSource& time);

    // The JSON text of the reply, or nothing when the agent is up to date, reports no "confTimestamp" or
    // there is nothing to send. std::runtime_error (JSON errors included) for a "confTimestamp" that cannot
    // be read or a body that is no JSON.
    std::optional<std::string> getConfigurationFor(int computerId, const std::string& body);
    // Re-reads the settings; true when there is at least one entry.
    bool reload();

private:
    std::string toJson(bool blank) const;
    bool filterMatches(int computerId) const;

    IReporting& m_reporting;
    const utils::ConfigurationManager& m_configuration;
    groups::IMachineDirectory& m_machines;
    utils::ITimeSource& m_time;
    // In the order read; a key is kept once.
    std::vector<std::pair<std::string, std::string>> m_entries;
    utils::TimePoint m_lastChange{};
    std::optional<std::string> m_filterText;
    std::optional<std::wregex> m_filter;
};

// Submits the broadcast job "RemoteClientConfiguration" that answers agents' polls with the configuration.
void submitRemoteConfiguration(IReporting& reporting, const utils::ConfigurationManager& configuration,
                               IControlHandler& control, groups::IMachineDirectory& machines, utils::ITimeSource& time);

}  // namespace control_channel
