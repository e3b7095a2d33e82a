#pragma once

#include <memory>
#include <utility>

#include "db/access/BlockedHashesDataAccess.h"

namespace da
{

// The blocked hashes where the cloud rule service owns them: the agents' blocked-modules status is read from
// the cloud's rows; everything else is as on the console's own installations.
class NimbraBlockedHashesDataAccess final : public BlockedHashesDataAccess
{
public:
    explicit NimbraBlockedHashesDataAccess(std::shared_ptr<DataAccessCore> core)
        : DataAccessArea(core), BlockedHashesDataAccess(core)
    {
    }

    std::vector<da::BanHashInfo> getBlockedModulesStatus(std::int32_t version1, std::int32_t version2) override;
};

}  // namespace da
