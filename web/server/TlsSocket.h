#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/coroutine.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <boost/system/error_code.hpp>

struct ssl_st;
struct ssl_ctx_st;

namespace web
{

// The server side of a TLS session driven straight on its socket: the library reads and writes the
// descriptor itself (its writes never raise SIGPIPE at a peer that has gone), and an operation that would block waits for the socket to become ready, then tries
// again. Nothing copies the records on their way between the library and the socket, so a connection that
// waits for its peer holds the session's state alone: the library lets its record buffers go whenever no
// record is in flight. A stream that pairs the session with buffers of its own keeps some 70 KiB for every
// connection, however idle, which is most of what an agent waiting with its status poll costs.
//
// An asynchronous read and write stream (the one the WebSocket library runs on): at most one read and one
// write at a time, all on the socket's executor, never at once. Errors are those of TLS streams elsewhere in
// the server: the peer's close_notify ends a read with eof, a peer gone without one with stream_truncated,
// the library's own errors in the TLS category.
class TlsSocket
{
public:
    using next_layer_type = boost::asio::ip::tcp::socket;
    using lowest_layer_type = next_layer_type::lowest_layer_type;
    using executor_type = next_layer_type::executor_type;

    // A session of the context (its certificate, verification and modes), for a socket not yet accepted.
    template <typename Executor>
    TlsSocket(const Executor& executor, ssl_ctx_st* context) : m_socket(executor), m_ssl(newSession(context))
    {
    }
    TlsSocket(TlsSocket&& other) noexcept = default;
    TlsSocket& operator=(TlsSocket&& other) noexcept = default;
    ~TlsSocket();

    executor_type get_executor() noexcept { return m_socket.get_executor(); }
    next_layer_type& next_layer() noexcept { return m_socket; }
    lowest_layer_type& lowest_layer() noexcept { return m_socket.lowest_layer(); }
    ssl_st* native_handle() const noexcept { return m_ssl.get(); }

    // The server's handshake on the accepted socket; completes with the error alone, as does the shutdown.
    template <typename Token>
    auto async_handshake(Token&& token)
    {
        attachSocket();
        return run<false>([](TlsSocket& tls) { return tls.handshakeStep(); }, std::forward<Token>(token));
    }

    // Reads into the first buffer that has room, as much as one record gives.
    template <typename MutableBuffers, typename Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token)
    {
        const boost::asio::mutable_buffer buffer = firstWithRoom<boost::asio::mutable_buffer>(buffers);
        return run<true>([buffer](TlsSocket& tls) { return tls.readStep(buffer); }, std::forward<Token>(token));
    }

    // Writes from the first buffer that has bytes, a record at most.
    template <typename ConstBuffers, typename Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token)
    {
        const boost::asio::const_buffer buffer = firstWithRoom<boost::asio::const_buffer>(buffers);
        return run<true>([buffer](TlsSocket& tls) { return tls.writeStep(buffer); }, std::forward<Token>(token));
    }

    // Sends close_notify and waits for the peer's; ends with an error when the peer closes without one.
    template <typename Token>
    auto async_shutdown(Token&& token)
    {
        return run<false>([](TlsSocket& tls) { return tls.shutdownStep(); }, std::forward<Token>(token));
    }

    // Writes every buffer now, without waiting: true when all went; otherwise false, with error saying why
    // (would_block when the socket is full). After would_block the next write must carry on from `written`,
    // with the same bytes: the library holds the part of a record the socket did not take.
    bool writeNow(boost::asio::const_buffer buffer, boost::system::error_code& error, std::size_t& written);

    // Whether the library holds bytes of the peer that a wait for the socket would not see.
    bool hasBufferedInput() const noexcept;

    // What the library writes from here on stays with the socket until its next step sends it, with that
    // step's own bytes, in one send: a reply written now leaves with the close_notify of the shutdown behind
    // it. Reads, the handshake and the shutdown send held bytes before they wait for the peer; writes send
    // them ahead of their own record once no longer held.
    void holdWrites() noexcept;

    // What the session has written and the socket not yet taken; the BIO of the session refers to it.
    struct Output
    {
        int descriptor = -1;
        // Writes stay in `held` until the step that set this sends them.
        bool holding = false;
        std::string held;
    };
    // Past this much held, writes go straight to the socket again (behind what is held): a flight or a
    // small reply with its close_notify takes a few kilobytes.
    static constexpr std::size_t kMostHeldBytes = 64 * 1024;

private:
    enum class Wait
    {
        None,
        Readable,
        Writable,
    };

    // What one try of an operation came to: done (with bytes and maybe an error), or a wait and a retry.
    struct Step
    {
        Wait wait = Wait::None;
        boost::system::error_code error;
        std::size_t bytes = 0;
    };

    struct SessionFree
    {
        void operator()(ssl_st* ssl) const noexcept;
    };

    // Runs a step until it needs no wait. An operation done at its first try still completes from the
    // executor, never inside its initiating call, as every asynchronous operation does.
    template <bool WithBytes, typename StepFunction>
    struct Operation
    {
        TlsSocket& tls;
        StepFunction step;
        bool waited = false;
        bool posted = false;
        Step result{};

        template <typename Self>
        void operator()(Self& self, const boost::system::error_code& waitError = {})
        {
            if (posted)
            {
                finish(self, result.error, result.bytes);
                return;
            }
            if (waitError)
            {
                // Cancelled or closed while waiting: the socket's error, as a stream's operation gives it.
                finish(self, waitError, 0);
                return;
            }
            result = step(tls);
            if (result.wait != Wait::None)
            {
                waited = true;
                tls.m_socket.async_wait(result.wait == Wait::Readable ? next_layer_type::wait_read
                                                                      : next_layer_type::wait_write,
                                        std::move(self));
                return;
            }
            if (!waited)
            {
                posted = true;
                boost::asio::post(std::move(self));
                return;
            }
            finish(self, result.error, result.bytes);
        }

        template <typename Self>
        static void finish(Self& self, const boost::system::error_code& error, std::size_t bytes)
        {
            if constexpr (WithBytes)
                self.complete(error, bytes);
            else
                self.complete(error);
        }
    };

    template <bool WithBytes, typename StepFunction, typename Token>
    auto run(StepFunction step, Token&& token)
    {
        using Signature = std::conditional_t<WithBytes, void(boost::system::error_code, std::size_t),
                                             void(boost::system::error_code)>;
        return boost::asio::async_compose<Token, Signature>(Operation<WithBytes, StepFunction>{*this, std::move(step)},
                                                            token, m_socket);
    }

    template <typename Buffer, typename Buffers>
    static Buffer firstWithRoom(const Buffers& buffers)
    {
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers);
             ++it)
        {
            Buffer buffer(*it);
            if (buffer.size() > 0)
                return buffer;
        }
        return Buffer();
    }

    static ssl_st* newSession(ssl_ctx_st* context);
    void attachSocket();
    Step handshakeStep();
    // One read or write of the library on the buffer.
    template <typename Buffer, typename Transfer>
    Step transferStep(Buffer buffer, Transfer transfer);
    Step readStep(boost::asio::mutable_buffer buffer);
    Step writeStep(boost::asio::const_buffer buffer);
    Step shutdownStep();
    // Sends what the output holds and stops holding: a wait for room when the socket is full.
    Step sendHeld();
    // The outcome of a step that held its writes, once they have been sent (or a wait for room to send them).
    Step afterHeld(const Step& step);
    // The step's outcome for a call of the library that returned `result`; empties the library's error queue.
    Step failed(int result);

    next_layer_type m_socket;
    // Before the session, which refers to it through its BIO and goes first.
    std::unique_ptr<Output> m_output = std::make_unique<Output>();
    std::unique_ptr<ssl_st, SessionFree> m_ssl;
    // After a fatal error the session may no longer be shut down (the library forbids it).
    bool m_broken = false;
};

// How the WebSocket library ends a session over this stream, as over its own TLS stream: the TLS closing
// exchange, then the socket's (our side's end of sending, the peer's end of stream, the socket closed).
struct TlsTeardownOperation : boost::asio::coroutine
{
    TlsSocket& stream;
    boost::beast::role_type role;
    boost::system::error_code first{};

    template <typename Self>
    void operator()(Self& self, const boost::system::error_code& error = {}, std::size_t = 0)
    {
        BOOST_ASIO_CORO_REENTER(*this)
        {
            BOOST_ASIO_CORO_YIELD stream.async_shutdown(std::move(self));
            first = error;
            BOOST_ASIO_CORO_YIELD boost::beast::websocket::async_teardown(role, stream.next_layer(), std::move(self));
            self.complete(first ? first : error);
        }
    }
};

template <typename Handler>
void async_teardown(boost::beast::role_type role, TlsSocket& stream, Handler&& handler)
{
    boost::asio::async_compose<Handler, void(boost::system::error_code)>(TlsTeardownOperation{{}, stream, role},
                                                                         handler, stream.next_layer());
}

// The same without waiting for the peer: our close_notify, then the socket's teardown.
void teardown(boost::beast::role_type role, TlsSocket& stream, boost::system::error_code& error);

}  // namespace web
