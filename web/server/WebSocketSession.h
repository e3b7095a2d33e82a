#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "web/server/SslStream.h"

namespace websocket
{

// One WebSocket connection taken over from an HTTP connection's TLS stream. Every completion runs on
// the HTTP connection's strand; send and close may be called from any thread and only queue work onto
// that strand, so stream operations never overlap. Handlers are called without the session's locks
// held, so a handler may send on or close this or another session.
class Session : public std::enable_shared_from_this<Session>
{
public:
    using Stream = boost::beast::websocket::stream<web::SslStream::Stream>;
    using Strand = web::IStreamProtocol::Executor;
    using OpenHandler = std::function<void(std::shared_ptr<Session>)>;
    using MessageHandler = std::function<void(std::shared_ptr<Session>, std::string&)>;
    using DisconnectHandler = std::function<void(std::shared_ptr<Session>, boost::system::error_code)>;

    // Takes the TLS stream over (the source is empty afterwards); no I/O. Outgoing messages are binary.
    Session(std::string name, web::SslStream::Stream&& tls, Strand strand);
    virtual ~Session() = default;

    void setOpenHandler(OpenHandler handler);
    void setMessageHandler(MessageHandler handler);
    void setDisconnectHandler(DisconnectHandler handler);

    // Queues a copy as one binary message; dropped without notice when the session is not open.
    void send(std::string_view message);
    // Starts the closing handshake with the code and an empty reason; nothing when not open.
    void close(int code);

    const std::string& name() const { return m_name; }
    // The code of the close frame the peer sent; 0 while it has sent none.
    std::uint16_t peerCloseCode() const { return static_cast<std::uint16_t>(m_stream.reason().code); }
    Stream& stream() { return m_stream; }
    bool isOpen() const { return m_open.load(); }

protected:
    void installDefaultHandlers();
    void onAccept(const boost::system::error_code& error);
    void doRead();
    void onRead(const boost::system::error_code& error, std::size_t bytes);
    void startWrite();
    void onWrite(const boost::system::error_code& error, std::size_t bytes);
    void onClose(const boost::system::error_code& error);
    void notifyDisconnect(const boost::system::error_code& error);

    std::string m_name;
    std::deque<boost::beast::flat_buffer> m_outgoing;
    Stream m_stream;
    boost::beast::flat_buffer m_readBuffer;
    std::mutex m_mutex;
    Strand m_strand;
    std::atomic<bool> m_open{false};
    std::mutex m_handlerMutex;
    OpenHandler m_openHandler;
    MessageHandler m_messageHandler;
    DisconnectHandler m_disconnectHandler;
};

}  // namespace websocket
