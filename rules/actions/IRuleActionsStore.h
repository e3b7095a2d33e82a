#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/TriggeredRuleInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace events
{
struct ProcessInfo;
}

namespace rules
{

// The database records of the rule actions beyond what the data access offers for rules and audit:
// banned modules and their targets, stored processes and the modules marked in them, and the
// sandbox submissions that hold back a repeat. A failure of the store throws.
class IRuleActionsStore
{
public:
    virtual ~IRuleActionsStore() = default;

    // The stored module's id; nothing when the module is not stored.
    virtual std::optional<std::int64_t> getModuleIdByHash(const utils::UniqueModuleIdentifier& hashes) = 0;
    // Targets the module (object type 8) at the groups and computers.
    virtual void insertModuleTargets(std::int64_t moduleId, const std::vector<int>& groupIds) = 0;
    // Bans the module, cleaning it when asked, as blocked by the rule; false, and nothing kept, for a hash
    // of no stored module or when the audit records could not be stored.
    virtual bool blockHash(const utils::UniqueModuleIdentifier& hashes, bool clean, std::int32_t ruleId) = 0;
    // The stored id of the computer's process; nothing when it is not stored.
    virtual std::optional<std::int64_t> getProcessId(const events::ProcessInfo& process, std::int32_t computerId) = 0;
    // The modules stored as marked suspicious in the process.
    virtual std::vector<utils::UniqueModuleIdentifier> getSuspiciousModulesForProcess(std::int64_t processId) = 0;
    // True when a recent submission with that key (upper-case hexadecimal) holds back another one.
    virtual bool hasLockingSandvaultSubmission(const std::string& hashKey) = 0;
    // The rule's cloud identity; a rule without one gives the nil definition UUID and the rule's own
    // UUID. Nothing for an unknown rule.
    virtual std::optional<events::CloudRuleIdentity> getRuleCloudIdentity(std::int32_t ruleId) = 0;
};

}  // namespace rules
