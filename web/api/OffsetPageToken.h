#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace api_helper
{

// The page token of a list paged by position: base64 of "<offset>;<pageSize>". It is not signed: a
// received token counts only when the request's own page size, with the offset read from it, makes
// the very same token again.
struct OffsetPageToken
{
    std::uint64_t pageSize = 0;
    std::int64_t offset = 0;

    std::string toString() const;

    // Reads the offset of a received token; the caller sets pageSize from the request first. False for
    // a token that is not base64, holds no number, or was made for another page size or altered.
    bool parse(std::string_view token);
};

}  // namespace api_helper
