#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httptest
{

// What came back on one connection, up to the server's end of the stream.
struct RawReply
{
    std::string bytes;
    std::string error;  // empty when the exchange ended normally

    // "HTTP/1.0 200 OK" without the line end; empty when nothing came.
    std::string statusLine() const;
    int status() const;
    // The first header of that name (any case), or nothing.
    std::optional<std::string> header(std::string_view name) const;
    std::string body() const;
};

// Optional client identity for TLS: PEM certificate and key files.
struct ClientIdentity
{
    std::string certificateFile;
    std::string keyFile;
};

// Sends the bytes in the given pieces over one fresh TCP connection to 127.0.0.1 and reads until the
// server ends the stream (or 20 s pass). With tls, the pieces go through a TLS session.
RawReply roundTrip(std::uint16_t port, const std::vector<std::string>& pieces, bool tls = false,
                   const std::optional<ClientIdentity>& identity = std::nullopt);
inline RawReply roundTrip(std::uint16_t port, const std::string& request, bool tls = false)
{
    return roundTrip(port, std::vector<std::string>{request}, tls);
}
// The same to another address (a test host's).
RawReply roundTripTo(const std::string& address, std::uint16_t port, const std::vector<std::string>& pieces,
                     bool tls = false, const std::optional<ClientIdentity>& identity = std::nullopt);

// Sends the bytes, ends the sending side, and reads until the server ends the stream.
RawReply sendAndHalfClose(std::uint16_t port, const std::string& bytes);

// The number of descriptors the process has open now.
std::size_t openDescriptors();

// Runs a command line through the shell; returns its exit code and puts stdout+stderr in output.
int runCommand(const std::string& command, std::string& output);

// A self-signed server certificate for "localhost" in a PKCS#12 file, plus a CA and a client
// certificate it issued, all made by the openssl tool in the folder.
struct TestCertificates
{
    explicit TestCertificates(const std::filesystem::path& folder);

    std::string serverPkcs12;  // password "secret"
    std::string caFolder;      // holds ca.pem only
    std::string caCertificate;
    ClientIdentity client;          // issued by the CA for localhost
    ClientIdentity strangerClient;  // self-signed, for localhost
};

}  // namespace httptest
