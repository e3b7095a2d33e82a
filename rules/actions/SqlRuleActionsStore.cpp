/*
 * Answers the rule actions' questions about modules, processes, submissions and rules, and records
 * blocked hashes, by passing each call to the matching data-access area. A supplier is called
 * afresh for each operation, so no data-access object is held between calls. What the methods add
 * themselves is translation: marker values become empty optionals, and a hex key becomes bytes.
 * Exceptions from the database are not caught here and reach the caller.
 */
#include "rules/actions/SqlRuleActionsStore.h"

#include <algorithm>
#include <array>

#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/IBlockedHashesData.h"
#include "db/access/IHashBlockingData.h"
#include "db/access/IModuleInformationData.h"
#include "db/access/IRuleActionsData.h"
#include "events/model/ProcessInfo.h"

namespace rules
{

namespace
{

// The object type under which a blocked hash's groups and computers are kept.
constexpr auto kBlockedHashTargets = static_cast<ah::DatabaseObjectType>(8);

}  // namespace

std::optional<std::int64_t> SqlRuleActionsStore::getModuleIdByHash(const utils::UniqueModuleIdentifier& hashes)
{
    return m_data.modules()->getModuleIdByHash(hashes);
}

// The groups are filed under the pair of object type and module id, so code that looks them up has
// to use the same type value.
void SqlRuleActionsStore::insertModuleTargets(std::int64_t moduleId, const std::vector<int>& groupIds)
{
    m_data.moduleTargets()->insertTargets(kBlockedHashTargets, moduleId, groupIds);
}

bool SqlRuleActionsStore::blockHash(const utils::UniqueModuleIdentifier& hashes, bool clean, std::int32_t ruleId)
{
    return m_data.blockedHashes()->blockHash(hashes, clean, nullptr, ruleId);
}

std::optional<std::int64_t> SqlRuleActionsStore::getProcessId(const events::ProcessInfo& process,
                                                              std::int32_t computerId)
{
    const std::int64_t id =
        m_data.actions()->getProcessId(process.pid, process.imageIdentity, process.startTime, computerId);
    // The data layer marks an unknown process with -1; callers see an empty optional instead, so
    // -1 never travels on as an id.
    return id == -1 ? std::nullopt : std::optional<std::int64_t>(id);
}

std::vector<utils::UniqueModuleIdentifier> SqlRuleActionsStore::getSuspiciousModulesForProcess(std::int64_t processId)
{
    return m_data.actions()->getSuspiciousModulesForProcess(processId);
}

// The key arrives as hex text but is looked up as 32 raw bytes, which takes 64 hex digits. Text
// that decodes to another length is logged and answered with false, without asking the database.
bool SqlRuleActionsStore::hasLockingSandvaultSubmission(const std::string& hashKey)
{
    const std::string bytes = utils::fromHexString(hashKey);
    std::array<std::uint8_t, 32> key{};
    if (bytes.size() != key.size())
    {
        // No submission is ever stored under such a key.
        m_reporting.error("Rule actions: \"{}\" is no sandbox submission key", hashKey);
        return false;
    }
    // The length check above is what keeps this copy inside the fixed array.
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return m_data.actions()->hasLockingSandvaultSubmission(key);
}

std::optional<events::CloudRuleIdentity> SqlRuleActionsStore::getRuleCloudIdentity(std::int32_t ruleId)
{
    // Rules kept by this server have no cloud definition: the definition is nil and the rule is its own UUID.
    const auto uuid = m_data.actions()->getRuleUuid(ruleId);
    // A rule without a stored UUID has no identity to give, so the caller gets an empty optional
    // rather than a nil pair.
    if (!uuid)
        return std::nullopt;
    return events::CloudRuleIdentity{boost::uuids::uuid{}, *uuid};
}

}  // namespace rules
