#include "web/publicapi/BodyUuid.h"

#include <string>

#include "common/utils/UuidText.h"
#include "web/api/ApiError.h"
#include "web/api/QueryParameters.h"

namespace api_helper
{

boost::uuids::uuid readBodyUuid(const utils::JsonValue& member)
{
    const std::string text = member.asString();
    if (!isStrictUuidText(text))
        throw ApiError(400, api_message::IncorrectUuid);
    return utils::parseUuid(text);
}

}  // namespace api_helper
