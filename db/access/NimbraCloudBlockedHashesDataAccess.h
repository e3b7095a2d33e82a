#pragma once

#include <memory>
#include <utility>

#include "db/access/CloudBlockedHashesDataAccess.h"

namespace da
{

// The blocked hashes the cloud rule service owns, where it owns them: stored as the cloud sends them, with
// their groups as targets, under the core's cloud banned-hashes version.
class NimbraCloudBlockedHashesDataAccess : public CloudBlockedHashesDataAccess
{
public:
    explicit NimbraCloudBlockedHashesDataAccess(std::shared_ptr<DataAccessCore> core)
        : DataAccessArea(core), CloudBlockedHashesDataAccess(core)
    {
    }

    bool insertOrUpdateNimbraBlockedHash(const da::BanHashInfo& info) override;
    bool unblockNotPresentNimbraBlockedHashes(const std::vector<std::int64_t>& keptModuleIds) override;
};

}  // namespace da
