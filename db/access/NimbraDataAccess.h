#pragma once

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
                     const ISqlStatementsHandler* statementsHandler, IReporting& reporting,
                     dbc::RetryOptions retryOptions = {});
};

}  // namespace da
