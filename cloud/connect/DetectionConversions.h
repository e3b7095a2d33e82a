#pragma once

// Included by the connect server's own sources and tests only: it brings the generated messages.

#include <cstdint>
#include <ctime>
#include <optional>

#include <google/protobuf/struct.pb.h>

#include "common/json/JsonValue.h"
#include "quillet/incident_management/v2/types.pb.h"

namespace da
{
struct ConnectDetectionV2;
}  // namespace da

namespace vq::server::connect_integration
{

// The deepest nesting below the root that a converted JSON value may have.
inline constexpr int kMaximumJsonDepth = 20;

// The JSON value as a protobuf value, walked with a stack of its own so that no input can exhaust the
// thread's stack. Integers keep their full 64 bits (as far as a double carries them). Throws
// std::runtime_error for a value nested deeper than kMaximumJsonDepth below the root.
google::protobuf::Value jsonToProtoValue(const utils::JsonValue& root);

// The category of the connect API for a detection type code: 1 EDR rule, 5 and 7 firewall, 2 and 3
// antivirus, 4, 6 and 8 HIPS, every other code unspecified.
korvan::quillet::incident_management::v2::DetectionCategory detectionCategoryOfType(std::int32_t type) noexcept;

// One response per action bit 0-29 of the mask, in bit order; the reboot says the device must restart.
void addDetectionResponses(
    std::int32_t actions,
    google::protobuf::RepeatedPtrField<korvan::quillet::incident_management::v2::DetectionResponse>* responses);

// Seconds since 1970 of a broken-down time the database stores in UTC; nothing for a time the C library
// cannot convert. The server's own time zone plays no part.
std::optional<std::int64_t> utcSecondsOf(const std::tm& time) noexcept;

// The second-generation detection as the connect API shows it.
korvan::quillet::incident_management::v2::Detection detectionFromRecord(const da::ConnectDetectionV2& record);

}  // namespace vq::server::connect_integration
