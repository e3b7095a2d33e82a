#pragma once

#include <memory>

#include "console/audit/IRemoteSyslogConnectionWrapper.h"

namespace remote_syslog
{

// A connection wrapper whose sockets are plain TCP.
std::unique_ptr<IRemoteSyslogConnectionWrapper> makeTcpRemoteSyslogConnection(RemoteSyslogSettings settings);

}  // namespace remote_syslog
