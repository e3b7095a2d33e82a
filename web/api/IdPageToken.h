#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace api_helper
{

// The page token of a list paged by ascending record id: base64 of "<lastId>;<pageSize>", checked the
// way OffsetPageToken is. The same record reads delta tokens, the base64 of a record id.
struct IdPageToken
{
    std::uint64_t pageSize = 0;
    // The id of the last record already delivered; -1 before the first page.
    std::int32_t lastId = -1;

    std::string toString() const;

    // Reads lastId of a received page token; the caller sets pageSize from the request first.
    bool parse(std::string_view token);

    // Reads lastId from a delta token: any decoded text that starts with a 32-bit number.
    bool parseDelta(std::string_view token);
};

}  // namespace api_helper
