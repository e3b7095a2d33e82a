#include "db/access/CloudOwnedDataCore.h"

#include <atomic>
#include <cstdint>
#include <utility>

#include "db/statements/SqlStatementId.h"

namespace da
{

namespace
{

// The cloud-owned rules, exclusions and blocked hashes have object kinds of their own.
constexpr std::int32_t kNimbraRuleObjectType = 24;
constexpr std::int32_t kNimbraExclusionObjectType = 25;
constexpr std::int32_t kNimbraBlockedHashObjectType = 26;

// The cloud-owned blocked hashes keep a banned-hashes version of their own, which starts from the locally
// blocked hashes' version while the cloud has stored none.
std::atomic<std::int32_t>& cloudBannedHashesCounter(DataAccessCore& core)
{
    static std::atomic<std::int32_t> counter{[&core] {
        const std::int64_t cloud =
            core.getSingleValueUsingStatement(dbc::sqlStatement<"GET_CURRENT_NIMBRA_BANNED_VERSION">(), 0);
        return static_cast<std::int32_t>(
            cloud != 0 ? cloud
                       : core.getSingleValueUsingStatement(dbc::sqlStatement<"GET_CURRENT_BANNED_VERSION">(), 0));
    }()};
    return counter;
}

}  // namespace

std::shared_ptr<DataAccessCore> makeCloudOwnedDataCore(dbc::IConnectionManager* connectionManager,
                                                       utils::ConfigurationManager* configuration,
                                                       da::ITranslationResources* translationResources, int maxAttempts,
                                                       const dbc::ISqlStatementsHandler* statementsHandler,
                                                       IReporting& reporting, utils::ITimeSource& time,
                                                       dbc::RetryOptions retryOptions)
{
    return std::make_shared<DataAccessCore>(
        connectionManager, configuration, translationResources, maxAttempts, statementsHandler, reporting, time,
        std::move(retryOptions),
        DataAccessCore::ObjectKinds{kNimbraRuleObjectType, kNimbraExclusionObjectType, kNimbraBlockedHashObjectType,
                                    DataAccessCore::ContentOwner::cloud},
        &cloudBannedHashesCounter);
}

}  // namespace da
