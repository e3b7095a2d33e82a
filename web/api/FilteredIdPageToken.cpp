#include "web/api/FilteredIdPageToken.h"

#include <chrono>

#include <fmt/format.h>

#include "common/utils/UuidText.h"
#include "web/api/PageTokenCodec.h"

namespace api_helper
{
namespace filtered_id_page_token_detail
{

std::string secondsText(const std::optional<utils::TimePoint>& time)
{
    if (!time)
        return {};
    // Truncated toward zero, as the tokens in clients' hands were made.
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(time->time_since_epoch()).count());
}

}  // namespace filtered_id_page_token_detail

std::string FilteredIdPageToken::toString() const
{
    using filtered_id_page_token_detail::secondsText;
    return encodeTokenText(fmt::format("{};{};{};{};{}", lastId, device ? utils::toUuidString(*device) : std::string(),
                                       pageSize, secondsText(startTime), secondsText(endTime)));
}

bool FilteredIdPageToken::parse(std::string_view token)
{
    const auto number = narrowToInt32(tokenFirstNumber(token));
    if (!number)
        return false;
    lastId = *number;
    return toString() == token;
}

}  // namespace api_helper
