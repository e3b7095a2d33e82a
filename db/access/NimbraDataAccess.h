#pragma once

#include <atomic>

#include "db/access/DataAccess.h"

namespace da
{

// The façade of installations whose rules, exclusions and blocked hashes are owned by the cloud rule
// service: the same operations, with those objects filed under their cloud-owned object kinds.
class NimbraDataAccess : public DataAccess
{
public:
    NimbraDataAccess(dbc::IConnectionManager* connectionManager, utils::ConfigurationManager* configuration,
                     da::ITranslationResources* translationResources, int maxAttempts,
                     const dbc::ISqlStatementsHandler* statementsHandler, IReporting& reporting,
                     dbc::RetryOptions retryOptions = {});

    std::vector<da::BanHashInfo> getBlockedModulesStatus(std::int32_t version1, std::int32_t version2) override;
    bool insertOrUpdateNimbraBlockedHash(const da::BanHashInfo& info) override;
    bool unblockNotPresentNimbraBlockedHashes(const std::vector<std::int64_t>& keptModuleIds) override;
    // The cloud's rules and exclusions: ordinary rows found again through their cloud UUIDs.
    bool insertOrUpdateNimbraRule(const da::Rule& rule) override;
    bool insertOrUpdateNimbraExclusion(const da::Exclusion& exclusion) override;
    bool removeNotPresentNimbraRules(const std::vector<boost::uuids::uuid>& keptRuleUuids) override;
    bool removeNotPresentNimbraExclusions(const std::vector<boost::uuids::uuid>& keptExclusionUuids) override;

private:
    // The cloud-owned blocked hashes keep a banned-hashes version of their own, which starts from the
    // locally blocked hashes' version while the cloud has stored none.
    static std::atomic<std::int32_t>& cloudBannedHashesCounter(DataAccessCore& core);
};

}  // namespace da
