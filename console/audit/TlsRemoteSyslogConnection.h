#pragma once

#include <memory>

#include "console/audit/IRemoteSyslogConnectionWrapper.h"

class IReporting;

namespace remote_syslog
{

// A connection wrapper whose sockets are TLS, with a client context of its own. The server must present
// a certificate that chains to the machine's trusted roots, the CA folder or the configured certificate
// authority, and that names `address`. Throws std::system_error ("context") when OpenSSL cannot make the
// context.
std::unique_ptr<IRemoteSyslogConnectionWrapper> makeTlsRemoteSyslogConnection(IReporting& reporting,
                                                                              RemoteSyslogSettings settings);

}  // namespace remote_syslog
