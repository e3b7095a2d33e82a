#pragma once

#include "common/json/JsonValue.h"

namespace telemetry
{

// Reads {"unit": "us" | "ms" | "sec", "value": number} into seconds. False for a null value, a missing
// member or another unit (units are case-sensitive). A unit that is not text, or a value that is not a
// number, throws JsonParserError.
bool parseDurationSeconds(const utils::JsonValuePtr& value, double& seconds);

}  // namespace telemetry
