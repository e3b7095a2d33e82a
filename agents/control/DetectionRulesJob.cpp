#include "agents/control/DetectionRulesJob.h"

#include <fmt/format.h>

#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/IConnection.h"
#include "web/server/CredentialMasking.h"

namespace control_channel
{

namespace
{

// An agent that reports -1 keeps whatever it has.
constexpr std::int64_t kUnchanged = -1;

std::string joinItems(const std::vector<const RulesDataVersion*>& items)
{
    std::string text;
    for (const auto* item : items)
        text += fmt::format("{}{}={}", text.empty() ? "" : ", ", item->name, item->version);
    return text;
}

}  // namespace

DetectionRulesJob::DetectionRulesJob(IReporting& reporting, std::vector<RulesDataVersion> versions)
    : m_reporting(reporting), m_versions(std::move(versions))
{
}

bool DetectionRulesJob::operator()(std::shared_ptr<web::IConnection> connection, const std::string& body, int,
                                   const std::string& computerName) const
{
    if (connection->isReplied())
        return false;
    try
    {
        const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(body);
        const utils::JsonValuePtr update = root->isObject() ? root->asObject().find("rulesUpdate") : nullptr;
        if (!update)
            return false;
        const utils::JsonObject& reported = update->asObject();
        std::vector<const RulesDataVersion*> changed;
        for (const auto& item : m_versions)
        {
            const utils::JsonValuePtr member = reported.find(item.name);
            if (!member)
                continue;
            const std::int64_t version = member->asInt();
            if (version != kUnchanged && version != item.version)
                changed.push_back(&item);
        }
        if (changed.empty())
            return false;
        m_reporting.debug("New version of rules evaluation data ({}) sent to {}. ", joinItems(changed), computerName);
        std::string json = "{\"rulesUpdate\":{";
        for (std::size_t i = 0; i < m_versions.size(); ++i)
            json += fmt::format("{}\"{}\":{}", i ? "," : "", m_versions[i].name, m_versions[i].version);
        json += "}}";
        connection->reply(web::HttpReply::jsonReply(200, std::move(json)));
        return true;
    }
    catch (const utils::JsonParserError& e)
    {
        m_reporting.error("{}", web::describeRequestJsonError(e, "DetectionRulesJob()", body));
        connection->reply(web::replyForErrorCode(utils::ErrorCode::InvalidInput));
        return true;
    }
}

}  // namespace control_channel
