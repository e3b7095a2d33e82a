/*
 * Gives the rule actions their database lookups, together with a tag lookup and a revision update,
 * behind the IRuleActionsData interface. The class declares no data of its own.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IRuleActionsData.h"

namespace da
{

// IRuleActionsData on the calling thread's connection of the shared core.
class RuleActionsDataAccess : public virtual DataAccessArea, public virtual IRuleActionsData
{
public:
    using time_point = utils::TimePoint;

    // DataAccessArea is a virtual base, so this initializer counts only when the object is exactly
    // this class; a further derived class must pass the core itself.
    explicit RuleActionsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::int32_t getTagId(const std::string& name) override;
    bool incrementAllRulesRevision() override;
    // What the rule actions read.
    std::int64_t getProcessId(std::uint32_t pid, const utils::UniqueModuleIdentifier& image, utils::TimePoint start,
                              std::int32_t computerId) override;
    std::vector<utils::UniqueModuleIdentifier> getSuspiciousModulesForProcess(std::int64_t processId) override;
    bool hasLockingSandvaultSubmission(const std::array<std::uint8_t, 32>& key) override;
    std::optional<boost::uuids::uuid> getRuleUuid(std::int32_t ruleId) override;
};

}  // namespace da
