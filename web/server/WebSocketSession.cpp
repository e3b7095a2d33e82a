/*
 * Drives a WebSocket connection as two chains of asynchronous steps, one reading and one writing.
 * The read chain begins in onAccept and keeps itself going: doRead starts a read, onRead hands the
 * message over and calls doRead again, until an error or a closed stream ends it. The write chain
 * runs only while m_outgoing has entries: send starts it, then startWrite and onWrite take turns
 * until the queue is empty. m_mutex guards the queue and the start of stream operations,
 * m_handlerMutex the three handlers.
 */
#include "web/server/WebSocketSession.h"

#include <cstring>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>

namespace websocket
{

Session::Session(std::string name, web::SslStream::Stream&& tls, Strand strand)
    : m_name(std::move(name)), m_stream(std::move(tls)), m_strand(std::move(strand))
{
    m_stream.binary(true);
}

void Session::setOpenHandler(OpenHandler handler)
{
    std::lock_guard lock(m_handlerMutex);
    m_openHandler = std::move(handler);
}

void Session::setMessageHandler(MessageHandler handler)
{
    std::lock_guard lock(m_handlerMutex);
    m_messageHandler = std::move(handler);
}

void Session::setDisconnectHandler(DisconnectHandler handler)
{
    std::lock_guard lock(m_handlerMutex);
    m_disconnectHandler = std::move(handler);
}

void Session::installDefaultHandlers()
{
    std::lock_guard lock(m_handlerMutex);
    // Only empty slots are filled, so a handler set before the handshake stays.
    if (!m_openHandler)
        m_openHandler = [](std::shared_ptr<Session>) {};
    if (!m_disconnectHandler)
        m_disconnectHandler = [](std::shared_ptr<Session>, boost::system::error_code) {};
    if (!m_messageHandler)
        m_messageHandler = [](std::shared_ptr<Session> session, std::string& message) { session->send(message); };
}

void Session::onAccept(const boost::system::error_code& error)
{
    if (error)
    {
        notifyDisconnect(error);
        return;
    }
    // Set before the open handler runs, because send drops messages while this is false. The first
    // read starts after that handler returns, so no message is delivered ahead of it.
    m_open.store(true);
    OpenHandler handler;
    {
        std::lock_guard lock(m_handlerMutex);
        handler = m_openHandler;
    }
    if (handler)
        handler(shared_from_this());
    doRead();
}

void Session::doRead()
{
    std::lock_guard lock(m_mutex);
    if (!m_stream.is_open())
        return;
    m_stream.async_read(m_readBuffer,
                        boost::asio::bind_executor(
                            m_strand, [self = shared_from_this()](const boost::system::error_code& error,
                                                                  std::size_t bytes) { self->onRead(error, bytes); }));
}

void Session::onRead(const boost::system::error_code& error, std::size_t)
{
    if (error)
    {
        m_open.store(false);
        notifyDisconnect(error);
        return;
    }
    // The text is copied out and the buffer emptied before the next read, which would append to
    // whatever is left in it.
    std::string message = boost::beast::buffers_to_string(m_readBuffer.data());
    m_readBuffer.consume(m_readBuffer.size());
    MessageHandler handler;
    {
        std::lock_guard lock(m_handlerMutex);
        handler = m_messageHandler;
    }
    if (handler)
        handler(shared_from_this(), message);
    doRead();
}

void Session::send(std::string_view message)
{
    std::lock_guard lock(m_mutex);
    if (!m_open.load())
        return;
    boost::beast::flat_buffer buffer;
    const auto space = buffer.prepare(message.size());
    std::memcpy(space.data(), message.data(), message.size());
    buffer.commit(message.size());
    m_outgoing.push_back(std::move(buffer));
    // Only a send that finds the queue empty starts the writing. Of three sends made before a
    // write completes, the first brings the size to 1 and posts startWrite; the others bring it to
    // 2 and 3 and leave their messages to onWrite.
    if (m_outgoing.size() == 1)
        boost::asio::post(m_strand, [self = shared_from_this()] { self->startWrite(); });
}

void Session::startWrite()
{
    std::lock_guard lock(m_mutex);
    if (m_outgoing.empty() || !m_stream.is_open())
        return;
    // The stream reads straight from the queued buffer, so the message stays at the front until
    // onWrite pops it.
    m_stream.async_write(m_outgoing.front().data(),
                         boost::asio::bind_executor(m_strand, [self = shared_from_this()](
                                                                  const boost::system::error_code& error,
                                                                  std::size_t bytes) { self->onWrite(error, bytes); }));
}

void Session::onWrite(const boost::system::error_code& error, std::size_t)
{
    if (error)
    {
        notifyDisconnect(error);
        return;
    }
    std::lock_guard lock(m_mutex);
    // A close that waited for this write may have emptied the queue already.
    if (m_outgoing.empty())
        return;
    m_outgoing.pop_front();
    if (!m_outgoing.empty())
        boost::asio::post(m_strand, [self = shared_from_this()] { self->startWrite(); });
}

void Session::close(int code)
{
    if (!m_open.load())
        return;
    boost::asio::post(m_strand, [self = shared_from_this(), code] {
        std::lock_guard lock(self->m_mutex);
        // Checked again on the strand: when two closes were queued, the exchange lets only the
        // first one through.
        if (!self->m_open.exchange(false) || !self->m_stream.is_open())
            return;
        self->m_stream.async_close(
            boost::beast::websocket::close_reason(static_cast<std::uint16_t>(code)),
            boost::asio::bind_executor(self->m_strand,
                                       [self](const boost::system::error_code& error) { self->onClose(error); }));
    });
}

// Drops what is still queued, whether or not the closing handshake succeeded. The disconnect
// handler is not called here; onRead calls it when the read fails.
void Session::onClose(const boost::system::error_code&)
{
    std::lock_guard lock(m_mutex);
    m_outgoing.clear();
    m_readBuffer.consume(m_readBuffer.size());
}

void Session::notifyDisconnect(const boost::system::error_code& error)
{
    // The handler is called on a copy after the lock is released: one that sets a handler would
    // otherwise lock the same mutex twice.
    DisconnectHandler handler;
    {
        std::lock_guard lock(m_handlerMutex);
        handler = m_disconnectHandler;
    }
    if (handler)
        handler(shared_from_this(), error);
}

}  // namespace websocket
