#include "web/handlers/Paging.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "common/errors/DomainError.h"
#include "common/json/JsonObject.h"
#include "web/handlers/RequestJsonBody.h"

namespace web::paging_detail
{

std::int64_t nonNegative(std::int64_t value)
{
    if (value < 0)
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "A negative paging value");
    return value;
}

std::int64_t boundedCount(std::int64_t value)
{
    return std::min(nonNegative(value), maxPageSize);
}

// PAGE: decimal digits with an optional sign; absent or empty is page 0.
std::int64_t pageNumber(const HttpRequest& request)
{
    std::string text;
    if (!request.getParameter(text, "PAGE") || text.empty())
        return 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (*first == '+')
        ++first;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last)
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "The page number is no number");
    return nonNegative(value);
}

}  // namespace web::paging_detail

namespace web
{

Paging getPaging(const HttpRequest& request, const utils::JsonValuePtr& body)
{
    std::int64_t pageSize = defaultPageSize;
    if (body)
    {
        const utils::JsonObject& object = body->asObject();
        if (object.find("skip"))
        {
            std::int64_t skip = 0;
            std::int64_t top = 0;
            utils::JsonObject::getInt64(body, "skip", skip);
            utils::JsonObject::getInt64(body, "top", top);
            return Paging{paging_detail::nonNegative(skip), paging_detail::boundedCount(top)};
        }
        if (isTotalCountRequest(body))
            pageSize = 1;
        else if (auto size = object.find("pageSize"))
            pageSize = paging_detail::boundedCount(size->asInt());
    }
    const std::int64_t page = paging_detail::pageNumber(request);
    if (pageSize != 0 && page > std::numeric_limits<std::int64_t>::max() / pageSize)
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "The page lies beyond any row");
    return Paging{page * pageSize, pageSize};
}

}  // namespace web
