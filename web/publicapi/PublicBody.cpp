/*
 * Parses request bodies, turning parser failures into client errors.
 */
#include "web/publicapi/PublicBody.h"

#include "common/json/JsonParserError.h"
#include "web/api/ApiError.h"

namespace api_helper
{

utils::JsonValuePtr parseBodyJson(std::string_view body)
{
    if (body.empty())
        return {};
    // Only JsonParserError becomes a 400; any other exception reaches the caller unchanged.
    try
    {
        return utils::JsonValue::parseTextShared(body, true);
    }
    catch (const utils::JsonParserError&)
    {
        throw ApiError(400, api_message::BodyNotJson);
    }
}

}  // namespace api_helper
