#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IConsoleExclusionsData.h"

namespace da
{

// IConsoleExclusionsData on the calling thread's connection of the shared core.
class ConsoleExclusionsDataAccess : public virtual DataAccessArea, public virtual IConsoleExclusionsData
{
public:
    using time_point = utils::TimePoint;

    explicit ConsoleExclusionsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::vector<std::string> getExclusionsNames() override;
    std::optional<int> getExclusionIdByUuid(const boost::uuids::uuid& guid) override;
    std::optional<std::vector<Target>> getTargetsDetailsForRule(int ruleId) override;
    std::vector<Target> getTargetsDetailsForExclusion(int exclusionId) override;
    std::optional<int> updateTargetsForRule(int ruleId, const std::vector<int>& targets,
                                            const AuditActor* actor) override;
    bool updateTargetsForExclusion(int exclusionId, const std::vector<int>& targets, const AuditActor* actor) override;
};

}  // namespace da
