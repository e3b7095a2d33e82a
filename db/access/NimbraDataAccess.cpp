/*
 * Sets up the façade for cloud-owned objects by giving one shared core their three object kinds
 * and the counter function for their banned-hashes version.
 */
#include "db/access/NimbraDataAccess.h"

#include <memory>
#include <utility>

namespace da
{

namespace
{

// The cloud-owned rules, exclusions and blocked hashes have object kinds of their own.
constexpr std::int32_t kNimbraRuleObjectType = 24;
constexpr std::int32_t kNimbraExclusionObjectType = 25;
constexpr std::int32_t kNimbraBlockedHashObjectType = 26;

}  // namespace

// ObjectKinds is filled by position, as rule, exclusion and blocked hash. The three constants
// share one type, so a swapped order would compile and file objects under the wrong kind.
NimbraDataAccess::NimbraDataAccess(dbc::IConnectionManager* connectionManager,
                                   utils::ConfigurationManager* configuration,
                                   da::ITranslationResources* translationResources, int maxAttempts,
                                   const dbc::ISqlStatementsHandler* statementsHandler, IReporting& reporting,
                                   dbc::RetryOptions retryOptions)
    : DataAccess(std::make_shared<DataAccessCore>(
          connectionManager, configuration, translationResources, maxAttempts, statementsHandler, reporting,
          std::move(retryOptions),
          DataAccessCore::ObjectKinds{kNimbraRuleObjectType, kNimbraExclusionObjectType, kNimbraBlockedHashObjectType},
          &NimbraDataAccess::cloudBannedHashesCounter))
{
}

}  // namespace da
