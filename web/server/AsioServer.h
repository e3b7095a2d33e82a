/*
 * Plugs TcpStream into AsioServerBase, which does the listening, threading and connection
 * handling; the destructor stops the listener while createStream still resolves to this class.
 */
#pragma once

#include "web/server/AsioServerBase.h"

namespace web
{

// The plain HTTP listener.
class AsioServer : public impl::AsioServerBase
{
public:
    AsioServer(IReporting& reporting, ListenerConfiguration configuration, utils::IPeriodicScheduler* scheduler,
               utils::ITimeSource& time, std::string name);
    ~AsioServer() override;

protected:
    std::shared_ptr<IStreamProtocol> createStream(boost::asio::io_context& socketContext) override;
};

}  // namespace web
