/*
 * Compares what an agent reports about the server with the current event-filter mask and server
 * version, and sends both back when either differs. The job returns true only when it has replied;
 * false means that the poll is left as it was.
 */
#include "app/routing/ServerInfoJob.h"

#include <memory>
#include <utility>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/ProductIdentity.h"
#include "web/http/HttpReply.h"
#include "web/http/IConnection.h"

namespace application
{

std::string makeAgentServerInfoJson(std::uint32_t eventFilterMask)
{
    utils::JsonSerializer json(true);
    json.beginObject();
    json.writeName("serverInfo").beginObject();
    json.writeName("FilterOutDatabaseEvents").writeNumber(eventFilterMask);
    json.writeName("serverVersionInfo").writeString(utils::productVersion());
    json.endObject();
    json.endObject();
    return json.takeText();
}

control_channel::ControlJob makeServerInfoJob(std::uint32_t eventFilterMask)
{
    // The mask is copied into the job, so the job keeps comparing with the value it was made with,
    // while the version is asked for anew at each poll.
    return [eventFilterMask](std::shared_ptr<web::IConnection> connection, const std::string& body, int,
                             const std::string&) {
        if (connection->isReplied())
            return false;
        const utils::JsonValuePtr status = utils::JsonValue::parseTextDefault(body);
        const utils::JsonObject* object = status && status->isObject() ? &status->asObject() : nullptr;
        bool outdated = false;
        if (object)
        {
            const utils::JsonValuePtr mask = object->find("FilterOutDatabaseEvents");
            const bool maskIsInteger =
                mask && (mask->kind() == utils::JsonValue::Int || mask->kind() == utils::JsonValue::UInt);
            // The mask is widened before comparing, so that 4294967295 stays positive and isn't
            // taken for -1. An agent reporting 4 where the server has 6 is outdated; a missing or
            // non-integer mask doesn't count as a difference.
            if (maskIsInteger && mask->intValue() != static_cast<std::int64_t>(eventFilterMask))
                outdated = true;
            const utils::JsonValuePtr version = object->find("serverVersionInfo");
            if (!outdated && version && version->isString() && version->text() != utils::productVersion())
                outdated = true;
        }
        if (!outdated)
            return false;
        connection->reply(web::HttpReply::jsonReply(200, makeAgentServerInfoJson(eventFilterMask)));
        return true;
    };
}

}  // namespace application
