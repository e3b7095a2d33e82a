#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "common/json/JsonValue.h"
#include "web/http/HttpRequestBodyView.h"

class IReporting;

namespace web
{

class HttpRequest;

// The status values the console sends: open, in progress, closed, canceled (5) and waiting for input.
bool isIncidentStatusValue(std::int64_t value);
// The close reasons the console sends: canceled, false positive, true positive and suspicious (1 was never used).
bool isIncidentStatusReasonValue(std::int64_t value);

// A request that moves incidents to a status: the status and its reason from the path, the incidents it
// selects in the body, which may also name a new assignee and carry a comment.
struct IncidentStatusRequest
{
    std::int32_t status = 0;
    // Status 5 (canceled) always carries reason 0, whatever the path says; other statuses the path's, if any.
    std::optional<std::int32_t> reason;
    utils::JsonValuePtr document;
    // Nil unless the body names one.
    boost::uuids::uuid assignee{};
    std::optional<std::string> comment;
};

// Reads the path arguments "STATUS" and "STATUSREASON" and the body; nothing, after a debug line, when the
// path has no known status or an unknown reason, or the body is empty. A body that is no JSON, or an
// "assignee" that is no UUID text, throws as parseJsonBody and utils::parseUuid do.
std::optional<IncidentStatusRequest> readIncidentStatusRequest(const HttpRequest& request, HttpRequestBodyView body,
                                                               IReporting& reporting);

}  // namespace web
