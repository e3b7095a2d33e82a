/*
 * Puts blocked-hash versions, module flags and the stored SandvaultKorvan state behind one
 * IBlockedHashesData implementation. Its database work rests on the DataAccessCore handed to the
 * constructor, which other areas can share. Cleaning and unblocking take the same identifier and
 * actor, and one private helper serves both, told apart by its last argument.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IBlockedHashesData.h"

namespace da
{

// IBlockedHashesData on the calling thread's connection of the shared core.
class BlockedHashesDataAccess : public virtual DataAccessArea, public virtual IBlockedHashesData
{
public:
    using time_point = utils::TimePoint;

    // DataAccessArea is a virtual base, so the most derived class constructs it: a class that
    // inherits from this one must pass the core to DataAccessArea itself, and the initialiser here
    // is then skipped.
    explicit BlockedHashesDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::int32_t getBannedHashesVersion(std::optional<std::int32_t> seenVersion) override;
    std::int32_t getCurrentBannedVersion() override;
    bool blockHash(const utils::UniqueModuleIdentifier& identifier, bool shouldClean, const da::AuditActor* actor,
                   std::optional<std::int32_t> ruleId) override;
    bool cleanHash(const utils::UniqueModuleIdentifier& identifier, const da::AuditActor* actor) override;
    bool unblockHash(const utils::UniqueModuleIdentifier& identifier, const da::AuditActor* actor) override;
    std::vector<da::BanHashInfo> getBlockedModulesStatus(std::int32_t version1, std::int32_t version2) override;
    bool setModuleFlag(std::int64_t moduleId, std::int32_t flag, bool set, const da::AuditActor* actor) override;
    void clearModuleSandvaultKorvanState(std::int64_t moduleId) override;
    void setModuleSandvaultKorvanState(std::int64_t moduleId, std::int32_t state) override;
    void setModuleSandvaultKorvanSentOn(std::int64_t moduleId, utils::TimePoint sentOn) override;

private:
    // Cleans (or unblocks) the module's blocked hash with its audit record.
    bool changeBlockedHash(const utils::UniqueModuleIdentifier& identifier, const da::AuditActor* actor, bool unblock);
};

}  // namespace da
