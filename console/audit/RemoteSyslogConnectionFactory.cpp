#include "console/audit/RemoteSyslogConnectionFactory.h"

#include "console/audit/TcpRemoteSyslogConnection.h"
#include "console/audit/TlsRemoteSyslogConnection.h"

namespace remote_syslog
{

RemoteSyslogConnectionFactory makeConnectionFactory(IReporting& reporting, const RemoteSyslogSettings& settings)
{
    return [&reporting, settings]() -> std::unique_ptr<IRemoteSyslogConnectionWrapper> {
        if (settings.useSecureConnection)
            return makeTlsRemoteSyslogConnection(reporting, settings);
        return makeTcpRemoteSyslogConnection(settings);
    };
}

}  // namespace remote_syslog
