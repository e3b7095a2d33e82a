/*
 * Reads and checks a request that changes the status of incidents. The path arguments are judged
 * before the body is parsed, so a bad status or reason is refused without looking at the JSON. The
 * value checks take 64-bit numbers, which lets a JSON integer be tested before it is narrowed to
 * an enum.
 */
#include "web/handlers/IncidentStatusRequest.h"

#include "common/json/JsonObject.h"
#include "common/reporting/IReporting.h"
#include "common/utils/UuidText.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/http/HttpRequest.h"

namespace web
{

bool isIncidentStatusValue(std::int64_t value)
{
    return value == 0 || value == 1 || value == 4 || value == 5 || value == 7;
}

bool isIncidentStatusReasonValue(std::int64_t value)
{
    return value == 0 || value == 2 || value == 3 || value == 4;
}

std::optional<IncidentStatusRequest> readIncidentStatusRequest(const HttpRequest& request, HttpRequestBodyView body,
                                                               IReporting& reporting)
{
    IncidentStatusRequest read;
    if (!request.getUriArgument(read.status, "STATUS"))
    {
        reporting.debug("Request doesn't contain status!");
        return std::nullopt;
    }
    if (!isIncidentStatusValue(read.status))
    {
        reporting.debug("Invalid incident status value!");
        return std::nullopt;
    }
    // For status 5 the path's reason is not even read, so an unknown one is not refused there.
    if (read.status == 5)
        read.reason = 0;
    else if (std::int32_t reason = 0; request.getUriArgument(reason, "STATUSREASON"))
    {
        if (!isIncidentStatusReasonValue(reason))
        {
            reporting.debug("Invalid incident status reason range!");
            return std::nullopt;
        }
        read.reason = reason;
    }
    read.document = parseJsonBody(body);
    if (!read.document)
        return std::nullopt;
    // Both keys are optional; a missing comment stays unset and so differs from an empty one.
    if (const utils::JsonValuePtr value = read.document->asObject().find("assignee"))
        read.assignee = utils::parseUuid(value->asString());
    if (const utils::JsonValuePtr value = read.document->asObject().find("comment"))
        read.comment = value->asString();
    return read;
}

}  // namespace web
