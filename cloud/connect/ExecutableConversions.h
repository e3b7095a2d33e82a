#pragma once

// Included by the connect server's own sources and tests only: it brings the generated messages.

#include <optional>
#include <string_view>

#include <google/protobuf/timestamp.pb.h>

#include "common/json/JsonValue.h"
#include "quillet/application_management/v1/executables.pb.h"

namespace vq::server::connect_integration
{

// The module of a public API reply (one JSON object) as the connect API's executable. A member that is
// absent or null leaves its field unset; "id" is required. Throws JsonParserError for a member of the
// wrong kind and for a missing "id".
korvan::quillet::application_management::v1::Executable makeExecutable(const utils::JsonValuePtr& module);

// Appends one executable per module of a list reply's "value" array; JsonParserError without it.
void fillExecutablesFromJson(korvan::quillet::application_management::v1::ListExecutablesResponse& response,
                             const utils::JsonValuePtr& reply);

// "2024-01-02T03:04:05" as UTC, or with a "+01:30"/"-05:00" offset moved to UTC by it; nothing for any
// other text. The server's own time zone plays no part.
std::optional<google::protobuf::Timestamp> parseIsoTimestamp(std::string_view text);

}  // namespace vq::server::connect_integration
