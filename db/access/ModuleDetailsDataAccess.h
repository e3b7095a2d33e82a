/*
 * Declares the database side of the console's module details. The methods work through the
 * connection and retry helpers inherited from DataAccessArea, and the class adds no data members,
 * so what it shares with other areas is the core handed to its constructor.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IModuleDetailsData.h"

namespace da
{

// IModuleDetailsData on the calling thread's connection of the shared core.
class ModuleDetailsDataAccess : public virtual DataAccessArea, public virtual IModuleDetailsData
{
public:
    using time_point = utils::TimePoint;

    // DataAccessArea is a virtual base, so a class derived from this one has to initialise it
    // itself; the initialiser here is then ignored.
    explicit ModuleDetailsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    void updateTargetsForModuleSafeFlag(std::int64_t moduleId, const std::vector<std::int32_t>& groupIds) override;
    da::ModuleOrigins getModuleOrigins(std::int64_t moduleId, const std::vector<std::int32_t>& computerIds) override;
    std::optional<da::ModuleTypeFlags> getModuleTypeFlags(std::int64_t moduleId) override;
    std::optional<da::ModuleNameAndSize> getModuleNameAndSize(std::int64_t moduleId) override;
    std::optional<std::int32_t> getComputerIdForProcess(std::int64_t processId) override;
    std::optional<da::ModuleFilteringRule>
    getModuleFilteringRule(std::int64_t moduleId, std::int32_t groupId,
                           const std::vector<std::int32_t>& computerIds) override;
};

}  // namespace da
