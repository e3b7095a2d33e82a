#include "web/server/AsioServer.h"

#include "common/reporting/IReporting.h"
#include "web/server/TcpStream.h"

namespace web
{

AsioServer::AsioServer(IReporting& reporting, ListenerConfiguration configuration, utils::IPeriodicScheduler* scheduler,
                       utils::ITimeSource& time, std::string name)
    : AsioServerBase(reporting, std::move(configuration), scheduler, time, std::move(name))
{
}

AsioServer::~AsioServer()
{
    // Stop while this object can still make streams for the accept that is pending.
    try
    {
        stop();
    }
    catch (const std::exception& e)
    {
        reporting().errorWithException(e, "{}", name());
    }
}

std::shared_ptr<IStreamProtocol> AsioServer::createStream(boost::asio::io_context& socketContext)
{
    return std::make_shared<TcpStream>(socketContext);
}

}  // namespace web
