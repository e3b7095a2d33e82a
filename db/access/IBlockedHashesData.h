#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"
#include "db/access/AuditActor.h"
#include "db/access/BanHashInfo.h"

namespace da
{

// Blocked hashes and the modules' state. The calling rules are those of DataAreas.
class IBlockedHashesData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IBlockedHashesData() = default;

    // Blocked hashes and module state.
    // The process-wide banned-hashes version: read from the database at first use, then only raised.
    // With a seen version v it becomes at least v + 1; the answer is the counter afterwards.
    virtual std::int32_t getBannedHashesVersion(std::optional<std::int32_t> seenVersion) = 0;
    virtual std::int32_t getCurrentBannedVersion() = 0;
    // Blocks the module's hash everywhere (and has agents remove the file when shouldClean), stamped with
    // the next banned-hashes version; false, and nothing kept, for a hash of no stored module or when the
    // audit records could not be stored. ruleId names the blocking rule in the audit records.
    virtual bool blockHash(const utils::UniqueModuleIdentifier& identifier, bool shouldClean, const AuditActor* actor,
                           std::optional<std::int32_t> ruleId) = 0;
    virtual bool cleanHash(const utils::UniqueModuleIdentifier& identifier, const AuditActor* actor) = 0;
    virtual bool unblockHash(const utils::UniqueModuleIdentifier& identifier, const AuditActor* actor) = 0;
    // The blocked hashes changed after version1 up to version2.
    virtual std::vector<BanHashInfo> getBlockedModulesStatus(std::int32_t version1, std::int32_t version2) = 0;
    // Sets or clears the module's safe flag (2, the only flag accepted) and records it; false, and nothing
    // kept, for another flag or when the audit records could not be stored.
    virtual bool setModuleFlag(std::int64_t moduleId, std::int32_t flag, bool set, const AuditActor* actor) = 0;
    // The module's state in the cloud sandbox: 0 queued, 1 sent, 2 failed.
    virtual void clearModuleSandvaultKorvanState(std::int64_t moduleId) = 0;
    virtual void setModuleSandvaultKorvanState(std::int64_t moduleId, std::int32_t state) = 0;
    virtual void setModuleSandvaultKorvanSentOn(std::int64_t moduleId, utils::TimePoint sentOn) = 0;
};

}  // namespace da
