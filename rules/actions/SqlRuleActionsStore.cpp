#include "rules/actions/SqlRuleActionsStore.h"

#include <algorithm>
#include <array>
#include <exception>

#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/IDataAccess.h"
#include "db/access/IDataAccessFactory.h"
#include "events/model/ProcessInfo.h"

namespace rules
{

namespace
{

// The object type under which a blocked hash's groups and computers are kept.
constexpr auto kBlockedHashTargets = static_cast<ah::DatabaseObjectType>(8);

template <typename Result, typename Read>
Result ruleActionsStoreCall(IReporting& reporting, const char* what, Result failed, Read&& read)
{
    try
    {
        return read();
    }
    catch (const std::exception& e)
    {
        reporting.errorWithException(e, "Rule actions: cannot {}", what);
        return failed;
    }
}

}  // namespace

std::optional<std::int64_t> SqlRuleActionsStore::getModuleIdByHash(const utils::UniqueModuleIdentifier& hashes)
{
    return ruleActionsStoreCall(m_reporting, "read a module", std::optional<std::int64_t>(),
                                [&] { return m_dataAccess.create()->getModuleIdByHash(hashes); });
}

bool SqlRuleActionsStore::insertModuleTargets(std::int64_t moduleId, const std::vector<int>& groupIds)
{
    return ruleActionsStoreCall(m_reporting, "store a blocked module's targets", false, [&] {
        m_dataAccess.create()->insertTargets(kBlockedHashTargets, moduleId, groupIds);
        return true;
    });
}

bool SqlRuleActionsStore::blockHash(const utils::UniqueModuleIdentifier& hashes, bool clean, std::int32_t ruleId)
{
    return ruleActionsStoreCall(m_reporting, "block a hash", false,
                                [&] { return m_dataAccess.create()->blockHash(hashes, clean, nullptr, ruleId); });
}

std::int64_t SqlRuleActionsStore::getProcessId(const events::ProcessInfo& process, std::int32_t computerId)
{
    return ruleActionsStoreCall(m_reporting, "read a process", std::int64_t{-1}, [&] {
        return m_dataAccess.create()->getProcessId(process.pid, process.imageIdentity, process.startTime, computerId);
    });
}

bool SqlRuleActionsStore::getSuspiciousModulesForProcess(std::int64_t processId,
                                                         std::vector<utils::UniqueModuleIdentifier>& out)
{
    return ruleActionsStoreCall(m_reporting, "read a process's suspicious modules", false, [&] {
        std::vector<utils::UniqueModuleIdentifier> modules =
            m_dataAccess.create()->getSuspiciousModulesForProcess(processId);
        out.insert(out.end(), modules.begin(), modules.end());
        return true;
    });
}

bool SqlRuleActionsStore::hasLockingSandvaultSubmission(const std::string& hashKey)
{
    return ruleActionsStoreCall(m_reporting, "read the sandbox submissions", false, [&] {
        const std::string bytes = utils::fromHexString(hashKey);
        std::array<std::uint8_t, 32> key{};
        if (bytes.size() != key.size())
        {
            m_reporting.error("Rule actions: \"{}\" is no sandbox submission key", hashKey);
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), key.begin());
        return m_dataAccess.create()->hasLockingSandvaultSubmission(key);
    });
}

std::optional<events::CloudRuleIdentity> SqlRuleActionsStore::getRuleCloudIdentity(std::int32_t ruleId)
{
    // Rules kept by this server have no cloud definition: the definition is nil and the rule is its own UUID.
    return ruleActionsStoreCall(m_reporting, "read a rule", std::optional<events::CloudRuleIdentity>(),
                                [&]() -> std::optional<events::CloudRuleIdentity> {
                                    const auto uuid = m_dataAccess.create()->getRuleUuid(ruleId);
                                    if (!uuid)
                                        return std::nullopt;
                                    return events::CloudRuleIdentity{boost::uuids::uuid{}, *uuid};
                                });
}

}  // namespace rules
