#pragma once

#include <string>

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"

class IReporting;

namespace web
{

// The password of the zip archives the web console downloads (diagnostic reports, script fragments).
// The setting Server.DiagnosticArchivePassword (or the private file Server.DiagnosticArchivePasswordFile
// names) wins; otherwise this install's own random password, made at the first start and kept in the
// credential store. Never logged.
std::string loadDiagnosticArchivePassword(const utils::ConfigurationManager& configuration,
                                          utils::CredentialsStore& credentials, IReporting& reporting);

}  // namespace web
