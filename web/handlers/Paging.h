#pragma once

#include <cstdint>

#include "common/json/JsonValue.h"
#include "web/http/HttpRequest.h"

namespace web
{

// The rows a list request asks for.
struct Paging
{
    std::int64_t offset = 0;
    std::int64_t count = 0;

    bool operator==(const Paging&) const = default;
};

// Rows per page when the request does not say.
inline constexpr std::int64_t defaultPageSize = 100;
// The most rows one request gets; a larger page size or "top" is cut to it, so that no client can
// make the server read and serialise an unbounded list in one go.
inline constexpr std::int64_t maxPageSize = 100000;

// The rows of a list request: "skip" and "top" of the body when it has "skip" ("top" is then
// required); otherwise page "PAGE" (route argument or header, 0 when absent) of "pageSize" rows
// (default 100, 1 for a total-count request). A negative or non-decimal number, or an offset beyond
// the 64-bit range, throws HttpError 400; a count above maxPageSize is cut to it. A body member of the
// wrong kind throws utils::JsonParserError.
Paging getPaging(const HttpRequest& request, const utils::JsonValuePtr& body);

}  // namespace web
