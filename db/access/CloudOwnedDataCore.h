#pragma once

#include <memory>

#include "db/access/DataAccessCore.h"

namespace da
{

// A core for installations whose rules, exclusions and blocked hashes the cloud rule service owns: those
// objects are filed under their cloud object kinds, the blocked hashes keep a banned-hashes version of their
// own, and the areas made on it are the cloud-owned ones where they differ.
std::shared_ptr<DataAccessCore> makeCloudOwnedDataCore(dbc::IConnectionManager* connectionManager,
                                                       utils::ConfigurationManager* configuration,
                                                       da::ITranslationResources* translationResources, int maxAttempts,
                                                       const dbc::ISqlStatementsHandler* statementsHandler,
                                                       IReporting& reporting, utils::ITimeSource& time,
                                                       dbc::RetryOptions retryOptions = {});

}  // namespace da
