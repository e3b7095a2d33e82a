/*
 * Binds the cloud-owned blocked-hash interface to the shared data-access core.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/ICloudBlockedHashesData.h"

namespace da
{

// ICloudBlockedHashesData on the calling thread's connection of the shared core.
class CloudBlockedHashesDataAccess : public virtual DataAccessArea, public virtual ICloudBlockedHashesData
{
public:
    using time_point = utils::TimePoint;

    // The virtual base is built by the most derived class, so a subclass has to hand the core to
    // DataAccessArea itself.
    explicit CloudBlockedHashesDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    bool insertOrUpdateNimbraBlockedHash(const da::BanHashInfo& info) override;
    bool unblockNotPresentNimbraBlockedHashes(const std::vector<std::int64_t>& keptModuleIds) override;
};

}  // namespace da
