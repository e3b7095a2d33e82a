#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/version.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <fmt/format.h>

#include "web/server/WebSocketSession.h"

namespace websocket
{

// The server side of a session: answers the upgrade request that the HTTP connection hands over.
// Created with std::make_shared inside a WebSocket route handler.
class ServerSession : public Session
{
public:
    using Session::Session;

    // Starts the opening handshake and returns at once; the open or the disconnect handler tells how it
    // ended. Empty handlers get their defaults first: open and disconnect do nothing, messages are echoed.
    template <typename Body, typename Allocator>
    void doAccept(boost::beast::http::request<Body, boost::beast::http::basic_fields<Allocator>> request)
    {
        installDefaultHandlers();
        m_stream.set_option(
            boost::beast::websocket::stream_base::timeout{std::chrono::seconds(30), std::chrono::seconds(60), true});
        m_stream.set_option(
            boost::beast::websocket::stream_base::decorator([](boost::beast::websocket::response_type& response) {
                response.set(boost::beast::http::field::server,
                             fmt::format("{} advanced-server", BOOST_BEAST_VERSION_STRING));
            }));
        auto self = std::static_pointer_cast<ServerSession>(shared_from_this());
        std::lock_guard lock(m_mutex);
        m_stream.async_accept(request,
                              boost::asio::bind_executor(
                                  m_strand, [self](const boost::system::error_code& error) { self->onAccept(error); }));
    }
};

}  // namespace websocket
