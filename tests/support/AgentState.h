#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <exception>
#include <string>

#include <fmt/format.h>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"

namespace vqtest
{

// What an agent tells the server it holds in its status poll, and what it learns from each job, so that a
// job that has been acted upon is not offered again and the poll comes to wait.
class AgentState
{
public:
    // The status poll's body.
    std::string body() const
    {
        return fmt::format(R"({{"ping":{{"major":4,"minor":2,"build":100}},"databaseId":"{}","banHashVersion":{},)"
                           R"("confTimestamp":"{}","computerInfo":{},"rulesUpdate":{{"rulesVersion":{},)"
                           R"("exclusionsVersion":{},"moduleSafeFlagsVersion":{},"modulesTagsVersion":{}}}}})",
                           m_databaseId, m_banHashVersion, m_confTimestamp, m_computerInfo, m_versions[0],
                           m_versions[1], m_versions[2], m_versions[3]);
    }

    // Takes a job's news into the state, as the agent does; a reply that is no job object changes nothing.
    void act(const std::string& text)
    {
        utils::JsonValuePtr document;
        try
        {
            document = utils::JsonValue::parseTextDefault(text);
        }
        catch (const std::exception&)
        {
            return;
        }
        if (!document || !document->isObject())
            return;
        const utils::JsonObject& job = document->asObject();
        if (const utils::JsonValuePtr bans = job.find("banHashes"))
        {
            if (const utils::JsonValuePtr id = utils::JsonValue::findPath(bans, "databaseId"))
                m_databaseId = id->asString();
            if (const utils::JsonValuePtr version = utils::JsonValue::findPath(bans, "banHashVersion"))
                m_banHashVersion = version->asInt();
        }
        if (job.find("remoteConf"))
        {
            const std::time_t now = std::time(nullptr);
            std::tm parts{};
            ::gmtime_r(&now, &parts);
            std::array<char, 32> stamp{};
            std::strftime(stamp.data(), stamp.size(), "%Y-%m-%d %H:%M:%S", &parts);
            m_confTimestamp = stamp.data();
        }
        if (const utils::JsonValuePtr info = job.find("computerInfo"))
            m_computerInfo = utils::JsonValue::writeShared(info);
        if (const utils::JsonValuePtr update = job.find("rulesUpdate"))
        {
            static constexpr std::array<const char*, 4> kNames = {"rulesVersion", "exclusionsVersion",
                                                                  "moduleSafeFlagsVersion", "modulesTagsVersion"};
            for (std::size_t i = 0; i < kNames.size(); ++i)
                if (const utils::JsonValuePtr version = utils::JsonValue::findPath(update, kNames[i]))
                    m_versions[i] = version->asInt();
        }
    }

    // The rule version the agent holds.
    std::int64_t rulesVersion() const { return m_versions[0]; }

private:
    std::string m_databaseId;
    std::int64_t m_banHashVersion = 0;
    std::string m_confTimestamp = "2001-02-03 04:05:06";
    std::string m_computerInfo = R"({"computerGroups":["nowhere"],"computerTags":[]})";
    // Module tags of a version this server never had: the rule versions are due at once.
    std::array<std::int64_t, 4> m_versions{0, 0, 0, 424242};
};

}  // namespace vqtest
