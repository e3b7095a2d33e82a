#pragma once

#include <memory>

#include "console/audit/IRemoteSyslogWriter.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace remote_syslog
{

// The start-up step of the audit export: reads the syslog settings and the server identity and, when
// both are there, makes the writer with a connection factory of the configured kind and logs where the
// lines go; otherwise logs that there is no syslog export and gives null. An authority that is not
// Base64 throws base64::decode_error. `reporting` must outlive the writer.
std::shared_ptr<IRemoteSyslogWriter> setUpRemoteSyslogWriter(IReporting& reporting,
                                                             const utils::ConfigurationManager& configuration);

}  // namespace remote_syslog
