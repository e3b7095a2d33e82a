#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

namespace da
{

// One entry of the blocked-hashes job agents receive.
struct BanHashInfo
{
    std::int64_t id = 0;
    std::string sha1;    // as stored
    std::string sha256;  // as stored
    bool blocked = false;
    bool shouldClean = false;
    std::vector<boost::uuids::uuid> targetUuids;
};

}  // namespace da
