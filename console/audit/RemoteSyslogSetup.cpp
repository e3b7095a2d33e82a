#include "console/audit/RemoteSyslogSetup.h"

#include "common/reporting/IReporting.h"
#include "console/audit/RemoteSyslogConnectionFactory.h"
#include "console/audit/RemoteSyslogSettings.h"
#include "console/audit/RemoteSyslogWriter.h"

namespace remote_syslog
{

std::shared_ptr<IRemoteSyslogWriter> setUpRemoteSyslogWriter(IReporting& reporting,
                                                             const utils::ConfigurationManager& configuration)
{
    const std::optional<RemoteSyslogSettings> settings = readRemoteSyslogSettings(configuration);
    const std::optional<boost::uuids::uuid> identity = readSyslogServerIdentity(configuration);
    if (!settings || !identity)
    {
        reporting.info("RemoteSyslogWriter: No valid configuration provided, syslog will not be exported.");
        return nullptr;
    }
    std::shared_ptr<IRemoteSyslogWriter> writer =
        createRemoteSyslogWriter(reporting, *identity, makeConnectionFactory(reporting, *settings));
    reporting.info("RemoteSyslogWriter: Syslog will be written to remote server. Host {}, port {}", settings->address,
                   settings->port);
    return writer;
}

}  // namespace remote_syslog
