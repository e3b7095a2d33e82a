/*
 * Converts a JSON duration object to seconds by scaling its amount by the unit, so 1500 with "ms"
 * becomes 1.5. The output is left untouched whenever the result is false.
 */
#include "cloud/telemetry/DurationJson.h"

#include "common/json/JsonObject.h"

namespace telemetry
{

bool parseDurationSeconds(const utils::JsonValuePtr& value, double& seconds)
{
    if (!value)
        return false;
    const utils::JsonObject& object = value->asObject();
    const utils::JsonValuePtr unit = object.find("unit");
    const utils::JsonValuePtr number = object.find("value");
    if (!unit || !number)
        return false;
    // Both members are converted before the unit is compared, so a value of the wrong kind throws
    // even when the unit is unknown.
    const std::string unitText = unit->asString();
    const double amount = number->asDouble();
    if (unitText == "us")
        seconds = amount / 1'000'000.0;
    else if (unitText == "ms")
        seconds = amount / 1000.0;
    else if (unitText == "sec")
        seconds = amount;
    else
        return false;
    return true;
}

}  // namespace telemetry
