/*
 * Compares the groups and tags an agent reports in its status poll with the server's own and
 * replies when they differ. The return value tells the control channel whether the poll is used
 * up: true ends the round of jobs, false leaves the request for other jobs or for waiting.
 */
#include "agents/control/ComputerInfoJob.h"

#include <stdexcept>

#include "agents/control/ComputerTagsCache.h"
#include "common/json/JsonEscape.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "events/pipeline/ComputerInfo.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/IConnection.h"
#include "web/server/CredentialMasking.h"

using events::ComputerInfo;
using events::IComputerGroupsLookup;

namespace control_channel
{

namespace
{

std::string join(const std::vector<std::string>& items, const char* separator)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i ? separator : "") + items[i];
    return text;
}

// Items "a" and "b" give ["a","b"], and an empty list gives []. Escaping keeps a quote inside a
// tag from ending its string early.
std::string jsonStrings(const std::vector<std::string>& items)
{
    std::string json = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        json += (i ? ",\"" : "\"") + utils::jsonEscaped(items[i]) + "\"";
    return json + "]";
}

}  // namespace

ComputerInfoJob::ComputerInfoJob(IReporting& reporting, const IComputerGroupsLookup* groups, ComputerTagsCache* tags)
    : m_reporting(reporting), m_groups(groups), m_tags(tags)
{
}

bool ComputerInfoJob::operator()(std::shared_ptr<web::IConnection> connection, const std::string& body, int computerId,
                                 const std::string& computerName) const
{
    // The request's time-out may have answered it already, and a second reply must not follow.
    if (connection->isReplied())
        return false;
    try
    {
        const ComputerInfo server = ComputerInfo::fromGroupsLookup(*m_groups, computerId, m_tags->getTags(computerId));
        const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(body);
        // A body that is valid JSON but no object, or has no "computerInfo", is not an error: the
        // job just does not apply.
        const utils::JsonValuePtr reported = root->isObject() ? root->asObject().find("computerInfo") : nullptr;
        if (!reported)
            return false;
        // Equal views send nothing, so the poll can go on waiting for a later job.
        if (ComputerInfo::fromJson(reported->asObject()) == server)
            return false;
        m_reporting.debug("Computer info for {} changed to: {}", computerName,
                          "Hierarchy/Tags " + join(server.computerGroups, "/") + ", " + join(server.computerTags, ","));
        connection->reply(web::HttpReply::jsonReply(
            200, "{\"computerInfo\":{\"computerGroups\":" + jsonStrings(server.computerGroups) +
                     ",\"computerTags\":" + jsonStrings(server.computerTags) + "}}"));
        return true;
    }
    catch (const utils::JsonParserError& e)
    {
        m_reporting.error("{}", web::describeRequestJsonError(e, "ComputerGroupsJob()", body));
        // The poll is answered with an error and counts as used up, so no further job is offered
        // the unreadable body.
        connection->reply(web::replyForErrorCode(utils::ErrorCode::InvalidInput));
        return true;
    }
    catch (const std::runtime_error& e)
    {
        m_reporting.logWithException(Error, e, "Error finding machine {}", computerName);
        // Nothing was sent, so the poll stays open to the other jobs.
        return false;
    }
}

}  // namespace control_channel
