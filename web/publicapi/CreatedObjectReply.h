#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "web/api/ServerPublicAddress.h"
#include "web/http/HttpReply.h"

namespace api_helper
{

// Where a created object is found again: "<scheme>://<host>:<port>/api/v1/<collection>/<id>", the scheme
// following the public address's TLS flag.
std::string createdObjectLocation(const ServerPublicAddress& address, std::string_view collection, std::int64_t id);

// Turns a reply into 201 with "Location" for the created object.
void markCreated(web::HttpReply& reply, const ServerPublicAddress& address, std::string_view collection,
                 std::int64_t id);

}  // namespace api_helper
