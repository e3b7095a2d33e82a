#include "agents/control/RemoteClientConfiguration.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "agents/control/IControlHandler.h"
#include "common/config/ConfigurationManager.h"
#include "common/errors/LogCaught.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/DateTimeText.h"
#include "common/utils/TextConversion.h"
#include "common/vocabulary/units/RemoteAgentConfigurationNames.h"
#include "db/groups/IMachineDirectory.h"
#include "db/groups/INode.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/IConnection.h"

namespace control_channel
{
namespace
{

constexpr const char* kRemoteConfigurationFilter = "RemoteClientConfigurationSettings.Filter";

std::wstring remoteConfigurationWide(const std::string& text)
{
    const std::u16string units = utils::toWideReplacing(text);
    return std::wstring(units.begin(), units.end());
}

// The agent's time stamp in seconds since 1970, read as local time; none from an agent that reports no
// configuration time at all, which takes no remote configuration.
std::optional<std::time_t> agentTimestamp(const std::string& body)
{
    const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(body);
    if (root->isObject() && !root->asObject().find("confTimestamp"))
        return std::nullopt;
    std::string text;
    utils::JsonObject::getString(root, "confTimestamp", text);
    std::tm calendar{};
    if (!utils::parseDateTime(text, calendar, false) && !utils::parseDateTime(text, calendar, true))
        throw std::runtime_error("bad timestamp format");
    calendar.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&calendar);
    if (seconds == static_cast<std::time_t>(-1))
        throw std::runtime_error("bad timestamp format");
    return seconds;
}

}  // namespace

RemoteClientConfiguration::RemoteClientConfiguration(IReporting& reporting,
                                                     const utils::ConfigurationManager& configuration,
                                                     groups::IMachineDirectory& machines, utils::ITimeSource& time)
    : m_reporting(reporting), m_configuration(configuration), m_machines(machines), m_time(time)
{
}

bool RemoteClientConfiguration::reload()
{
    std::vector<std::pair<std::string, std::string>> entries;
    std::unordered_map<std::string, std::string> seen;
    for (const std::string& section :
         {utils::toUtf8(utils::repunetConnectionSection), utils::toUtf8(utils::remoteClientConfigurationName)})
    {
        for (const auto& [key, value] : m_configuration.getSectionEntries(section))
        {
            std::string name = section + "." + key;
            if (seen.emplace(name, value).second)
                entries.emplace_back(std::move(name), value);
        }
    }
    bool changed =
        entries.size() != m_entries.size() || std::any_of(m_entries.begin(), m_entries.end(), [&](const auto& entry) {
            const auto found = seen.find(entry.first);
            return found == seen.end() || found->second != entry.second;
        });
    if (changed)
        m_entries = std::move(entries);

    std::optional<std::string> filterText = m_configuration.findValue(kRemoteConfigurationFilter);
    if (filterText != m_filterText)
    {
        changed = true;
        m_filter.reset();
        m_filterText = std::move(filterText);
        if (m_filterText)
        {
            try
            {
                m_filter.emplace(remoteConfigurationWide(*m_filterText),
                                 std::regex_constants::ECMAScript | std::regex_constants::icase);
            }
            catch (const std::regex_error&)
            {
                m_reporting.debug("Invalid filter for RemoteClientConfiguration {}", *m_filterText);
            }
        }
    }
    if (changed)
        m_lastChange = m_time.now();
    return !m_entries.empty();
}

bool RemoteClientConfiguration::filterMatches(int computerId) const
{
    std::vector<std::string> names;
    for (groups::INodePtr node = m_machines.findNode(computerId); node; node = node->getParent())
        names.push_back(utils::toUtf8(node->name().name));
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += (it == names.rbegin() ? "" : "/") + *it;
    return std::regex_search(remoteConfigurationWide(path), *m_filter);
}

std::string RemoteClientConfiguration::toJson(bool blank) const
{
    utils::JsonSerializer serializer(true);
    serializer.beginObject();
    serializer.writeName("remoteConf");
    serializer.beginObject();
    for (const auto& [key, value] : m_entries)
    {
        serializer.writeName(key);
        serializer.writeString(blank ? std::string() : value);
    }
    serializer.endObject();
    serializer.endObject();
    return serializer.takeText();
}

std::optional<std::string> RemoteClientConfiguration::getConfigurationFor(int computerId, const std::string& body)
{
    if (!reload())
        return std::nullopt;
    // Answering such an agent 400 would take every one of its polls and starve the jobs behind this one.
    const std::optional<std::time_t> reported = agentTimestamp(body);
    if (!reported)
        return std::nullopt;
    const utils::TimePoint agentTime =
        utils::TimePoint(utils::Ticks(static_cast<std::int64_t>(*reported) * utils::kTicksPerSecond));
    if (m_lastChange - agentTime < utils::Ticks(utils::kTicksPerSecond))
        return std::nullopt;
    return toJson(m_filter && filterMatches(computerId));
}

void submitRemoteConfiguration(IReporting& reporting, const utils::ConfigurationManager& configuration,
                               IControlHandler& control, groups::IMachineDirectory& machines, utils::ITimeSource& time)
{
    auto remote = std::make_shared<RemoteClientConfiguration>(reporting, configuration, machines, time);

    remote->reload();
    control.submitJob(IControlHandler::allComputers, "RemoteClientConfiguration",
                      [remote, &reporting](std::shared_ptr<web::IConnection> connection, const std::string& body,
                                           int computerId, const std::string&) {
                          try
                          {
                              std::optional<std::string> json = remote->getConfigurationFor(computerId, body);
                              if (!json)
                                  return false;
                              connection->reply(web::HttpReply::jsonReply(200, std::move(*json)));
                              return true;
                          }
                          catch (const std::runtime_error&)
                          {
                              utils::logCaughtException(reporting, "Error while parsing remote configuration status");
                              connection->reply(web::replyForErrorCode(utils::ErrorCode::InvalidInput));
                              return true;
                          }
                      });
}

}  // namespace control_channel
