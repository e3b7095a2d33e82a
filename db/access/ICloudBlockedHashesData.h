#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/BanHashInfo.h"

namespace da
{

// The blocked hashes owned by the cloud rule service. The calling rules are those of DataAreas.
class ICloudBlockedHashesData
{
public:
    using time_point = utils::TimePoint;

    virtual ~ICloudBlockedHashesData() = default;

    // Blocked hashes owned by the cloud rule service; where blocked hashes are not cloud-owned both
    // answer false and do nothing.
    // Stores one blocked hash the cloud sent (info.id is the module), stamped with the next banned-hashes
    // version, its groups (by UUID) becoming the block's targets; an unchanged hash is stamped again.
    virtual bool insertOrUpdateNimbraBlockedHash(const BanHashInfo& info) = 0;
    // Unblocks every cloud-owned blocked hash whose module is not among the kept ones (all of them for an
    // empty list) and drops the targets of those it unblocked.
    virtual bool unblockNotPresentNimbraBlockedHashes(const std::vector<std::int64_t>& keptModuleIds) = 0;
};

}  // namespace da
