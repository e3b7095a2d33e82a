/*
 * Writes and reads tokens holding the last record id; a page token must re-encode to itself, while
 * a delta token need only decode and start with a fitting number.
 */
#include "web/api/IdPageToken.h"

#include <fmt/format.h>

#include "web/api/PageTokenCodec.h"

namespace api_helper
{

std::string IdPageToken::toString() const
{
    return encodeTokenText(fmt::format("{};{}", lastId, pageSize));
}

bool IdPageToken::parse(std::string_view token)
{
    const auto number = narrowToInt32(tokenFirstNumber(token));
    if (!number)
        return false;
    lastId = *number;
    // lastId is already overwritten here, even when the answer is false.
    return toString() == token;
}

bool IdPageToken::parseDelta(std::string_view token)
{
    const auto text = decodeTokenText(token);
    if (!text)
        return false;
    const auto number = narrowToInt32(leadingInteger(*text));
    if (!number)
        return false;
    lastId = *number;
    return true;
}

}  // namespace api_helper
