/*
 * Walks the listed body parameters in order and throws at the first over-long one, so list order
 * decides which key the client is told about.
 */
#include "web/publicapi/ParameterLengths.h"

#include <fmt/format.h>

#include "common/utils/TextConversion.h"
#include "web/api/ApiError.h"

namespace api_helper
{

void checkParameterLengths(std::span<const ParameterLength> parameters)
{
    for (const ParameterLength& parameter : parameters)
    {
        if (!parameter.value || !*parameter.value)
            continue;
        // A character outside the basic plane takes two units.
        if (utils::toWideReplacing(**parameter.value).size() > parameter.maximum)
        {
            const std::string message =
                fmt::format("Parameter is too long. Max size of '{}' is {}", parameter.key, parameter.maximum);
            throw ApiError(400, api_message::IncorrectLength, message.c_str());
        }
    }
}

}  // namespace api_helper
