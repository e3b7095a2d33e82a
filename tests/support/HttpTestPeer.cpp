/*
 * Plays an HTTP client with bytes the test writes itself and keeps the reply raw, so odd or split
 * requests can be sent and the answer looked at as it came. The round trips connect, write the
 * pieces, read until the server closes, and put a failure into the reply's error instead of
 * throwing. The rest supports such tests: counting descriptors, running shell commands, and making
 * throwaway certificates through those commands.
 */
#include "support/HttpTestPeer.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include "common/utils/TextConversion.h"
#include "support/BoundedRead.h"

namespace httptest
{

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

std::string RawReply::statusLine() const
{
    const auto end = bytes.find("\r\n");
    return bytes.substr(0, end == std::string::npos ? bytes.size() : end);
}

// For "HTTP/1.1 404 Not Found" the space is at 8 and atoi reads from 9, stopping after 404. No
// space or no number gives 0.
int RawReply::status() const
{
    const std::string line = statusLine();
    const auto space = line.find(' ');
    if (space == std::string::npos)
        return 0;
    return std::atoi(line.c_str() + space + 1);
}

std::optional<std::string> RawReply::header(std::string_view name) const
{
    const auto headEnd = bytes.find("\r\n\r\n");
    std::size_t pos = bytes.find("\r\n");
    // headEnd is npos when the head was cut short, and then the lines that did arrive are still
    // searched. The first match wins, and a line without a colon and a space is passed over.
    while (pos != std::string::npos && pos < headEnd)
    {
        const std::size_t start = pos + 2;
        const std::size_t end = bytes.find("\r\n", start);
        const std::string line = bytes.substr(start, end - start);
        const auto colon = line.find(": ");
        if (colon != std::string::npos && utils::equalsIgnoringAsciiCase(line.substr(0, colon), name))
            return line.substr(colon + 2);
        pos = end;
    }
    return std::nullopt;
}

std::string RawReply::body() const
{
    const auto headEnd = bytes.find("\r\n\r\n");
    return headEnd == std::string::npos ? std::string() : bytes.substr(headEnd + 4);
}

namespace
{

// How long a peer waits for the server's next bytes before it gives the reply up.
constexpr std::chrono::seconds kReadLimit{20};

template <typename Stream>
void sendAndRead(asio::io_context& io, Stream& stream, const std::vector<std::string>& pieces, RawReply& reply)
{
    boost::system::error_code error;
    for (const auto& piece : pieces)
    {
        // A failed write does not end the exchange: a server may answer and close before it has
        // read the whole request, and that answer is still read below.
        asio::write(stream, asio::buffer(piece), error);
        if (error)
        {
            reply.error = error.message();
            break;
        }
    }
    reply.bytes += readToEndWithin(io, stream, error, kReadLimit);
    // Both errors are how a close by the server looks, the second being TLS without a
    // close_notify. Another one replaces a write error noted above.
    if (error != asio::error::eof && error != asio::ssl::error::stream_truncated)
        reply.error = error.message();
}

}  // namespace

RawReply roundTrip(std::uint16_t port, const std::vector<std::string>& pieces, bool tls,
                   const std::optional<ClientIdentity>& identity)
{
    return roundTripTo("127.0.0.1", port, pieces, tls, identity);
}

RawReply roundTripTo(const std::string& address, std::uint16_t port, const std::vector<std::string>& pieces, bool tls,
                     const std::optional<ClientIdentity>& identity)
{
    RawReply reply;
    asio::io_context io;
    const tcp::endpoint endpoint(asio::ip::make_address(address), port);
    try
    {
        if (!tls)
        {
            tcp::socket socket(io);
            socket.connect(endpoint);
            sendAndRead(io, socket, pieces, reply);
            return reply;
        }
        asio::ssl::context context(asio::ssl::context::tls_client);
        // The test server's certificate is self-signed, so it is not checked.
        context.set_verify_mode(asio::ssl::verify_none);
        if (identity)
        {
            context.use_certificate_file(identity->certificateFile, asio::ssl::context::pem);
            context.use_private_key_file(identity->keyFile, asio::ssl::context::pem);
        }
        asio::ssl::stream<tcp::socket> stream(io, context);
        stream.next_layer().connect(endpoint);
        boost::system::error_code error;
        // Takes the error code form so that the text can begin with "handshake: ". Under TLS 1.3 a
        // refused client certificate may show up only in the read that follows.
        stream.handshake(asio::ssl::stream_base::client, error);
        if (error)
        {
            reply.error = "handshake: " + error.message();
            return reply;
        }
        sendAndRead(io, stream, pieces, reply);
    }
    catch (const std::exception& e)
    {
        reply.error = e.what();
    }
    return reply;
}

RawReply sendAndHalfClose(std::uint16_t port, const std::string& bytes)
{
    RawReply reply;
    asio::io_context io;
    try
    {
        tcp::socket socket(io);
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        asio::write(socket, asio::buffer(bytes));
        // Ends the sending side while the socket stays open for reading; the empty list of pieces
        // then makes sendAndRead go straight to the read.
        socket.shutdown(tcp::socket::shutdown_send);
        sendAndRead(io, socket, {}, reply);
    }
    catch (const std::exception& e)
    {
        reply.error = e.what();
    }
    return reply;
}

std::size_t openDescriptors()
{
    std::size_t count = 0;
    // The iterator's own descriptor is in the count, so compare two counts rather than rely on
    // one.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

int runCommand(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::array<char, 512> buffer;
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TestCertificates::TestCertificates(const std::filesystem::path& folder)
{
    const std::string dir = folder.string();
    std::filesystem::create_directories(folder / "ca");
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2";
    {
        // The block closes the file before openssl reads it.
        std::ofstream ext(folder / "client.ext");
        ext << "subjectAltName=DNS:localhost\nextendedKeyUsage=clientAuth\n";
    }
    // The order matters: the CA must exist before it signs the client's certificate, and its key
    // and serial file go last, leaving ca.pem alone in a fresh ca folder. The stranger has the
    // client's subject but signs itself.
    const std::vector<std::string> commands = {
        "openssl req -x509 " + ec + " -keyout server.key -out server.pem -subj /CN=localhost",
        "openssl pkcs12 -export -inkey server.key -in server.pem -out server.p12 -passout pass:secret",
        "openssl req -x509 " + ec +
            " -keyout ca/ca.key -out ca/ca.pem -subj /CN=VqTestCA"
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign",
        "openssl req " + ec + " -keyout client.key -out client.csr -subj /CN=localhost",
        "openssl x509 -req -in client.csr -CA ca/ca.pem -CAkey ca/ca.key -CAcreateserial -out client.pem -days 2"
        " -extfile client.ext",
        "openssl req -x509 " + ec + " -keyout stranger.key -out stranger.pem -subj /CN=localhost",
        "rm -f ca/ca.key ca/ca.srl",
    };
    for (const auto& command : commands)
    {
        // Each command gets a shell of its own, so each one changes to the folder again; the
        // quoting means the path must not hold a single quote.
        std::string output;
        if (runCommand("cd '" + dir + "' && " + command, output) != 0)
            throw std::runtime_error(command + ": " + output);
    }
    serverPkcs12 = dir + "/server.p12";
    caFolder = dir + "/ca";
    caCertificate = dir + "/ca/ca.pem";
    client = {dir + "/client.pem", dir + "/client.key"};
    strangerClient = {dir + "/stranger.pem", dir + "/stranger.key"};
}

}  // namespace httptest
