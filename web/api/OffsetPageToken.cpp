/*
 * Turns an offset and page size into a token and back.
 */
#include "web/api/OffsetPageToken.h"

#include <fmt/format.h>

#include "web/api/PageTokenCodec.h"

namespace api_helper
{

std::string OffsetPageToken::toString() const
{
    return encodeTokenText(fmt::format("{};{}", offset, pageSize));
}

bool OffsetPageToken::parse(std::string_view token)
{
    const auto number = tokenFirstNumber(token);
    if (!number)
        return false;
    offset = *number;
    // A token sent with '=' padding fails, since toString writes none.
    return toString() == token;
}

}  // namespace api_helper
