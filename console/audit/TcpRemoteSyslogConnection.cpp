#include "console/audit/TcpRemoteSyslogConnection.h"

#include "common/http/Socket.h"

namespace remote_syslog
{

namespace
{

class TcpRemoteSyslogConnection : public IRemoteSyslogConnectionWrapper
{
public:
    using IRemoteSyslogConnectionWrapper::IRemoteSyslogConnectionWrapper;

    std::unique_ptr<utils::ISocketWrapper> createConnection() override
    {
        return std::make_unique<utils::Socket>(settings().address, settings().port, kRemoteSyslogTimeout);
    }
};

}  // namespace

std::unique_ptr<IRemoteSyslogConnectionWrapper> makeTcpRemoteSyslogConnection(RemoteSyslogSettings settings)
{
    return std::make_unique<TcpRemoteSyslogConnection>(std::move(settings));
}

}  // namespace remote_syslog
