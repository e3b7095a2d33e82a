#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace syslogtest
{

// A syslog receiver on 127.0.0.1 written against the wire format: it accepts connections (TCP, or TLS
// with the given certificate) and keeps the lines each one sent, line feeds included.
struct LineServerOptions
{
    std::string certificateFile;  // TLS when set
    std::string keyFile;
    // Resets the connection (RST) after this many lines; 0 never.
    std::size_t resetAfterLines = 0;
};

class LineServer
{
public:
    using Options = LineServerOptions;

    struct Connection
    {
        bool handshakeFailed = false;
        std::vector<std::string> lines;
    };

    LineServer() : LineServer(Options()) {}
    explicit LineServer(Options options);
    ~LineServer();
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // The connections that have ended, once there are `count` of them (or after a generous bound, so
    // a fault fails the test instead of hanging it).
    std::vector<Connection> endedConnections(std::size_t count);
    // Connections accepted so far.
    std::size_t acceptedCount();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

// A port on 127.0.0.1 held bound but never listening: connecting to it is refused.
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();
    std::uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

// A private CA and server certificates, made with the openssl command line in a temporary folder.
class TestCertificates
{
public:
    TestCertificates();
    ~TestCertificates();

    // <name>.pem and <name>.key issued by the CA, with the given subjectAltName value
    // ("DNS:localhost,IP:127.0.0.1").
    void makeServer(const std::string& name, const std::string& altNames);

    std::string path(const std::string& file) const { return (m_dir / file).string(); }
    std::string read(const std::string& file) const;
    const std::filesystem::path& dir() const { return m_dir; }

private:
    void run(const std::string& command) const;
    std::filesystem::path m_dir;
};

}  // namespace syslogtest
