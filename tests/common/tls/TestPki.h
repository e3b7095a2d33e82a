#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/FreePort.h"

namespace vqtest
{

// Certificates made by the openssl command line in a temporary folder, removed afterwards.
class TestPki
{
public:
    TestPki();
    ~TestPki();

    struct CertRequest
    {
        CertRequest(std::string name, std::string subject) : name(std::move(name)), subject(std::move(subject)) {}
        CertRequest& by(std::string value)
        {
            issuer = std::move(value);
            return *this;
        }
        CertRequest& digestOf(std::string value)
        {
            digest = std::move(value);
            return *this;
        }
        CertRequest& keyOf(std::string value)
        {
            key = std::move(value);
            return *this;
        }
        CertRequest& ext(std::string value)
        {
            extensions = std::move(value);
            return *this;
        }
        CertRequest& asCa()
        {
            ca = true;
            return *this;
        }

        std::string name;     // files <name>.pem, <name>.key
        std::string subject;  // "/CN=localhost"
        std::string issuer;   // empty: self-signed
        std::string digest = "sha256";
        std::string key = "rsa:2048";  // or "ec"
        std::string extensions;        // lines of an extension file, e.g. "subjectAltName=DNS:srv.local"
        bool ca = false;
    };

    // Makes a certificate and its key; fails the test on any openssl error.
    void make(const CertRequest& request);
    // <name>.p12 holding <name>'s key and certificate plus the further certificates given.
    std::string pkcs12(const std::string& name, const std::string& password, const std::vector<std::string>& extra);

    std::string path(const std::string& file) const { return (m_dir / file).string(); }
    const std::filesystem::path& dir() const { return m_dir; }
    std::string read(const std::string& file) const;
    // Runs a shell command in the folder; returns its standard output, fails the test on a non-zero exit.
    std::string run(const std::string& command) const;

private:
    std::filesystem::path m_dir;
};

// An openssl s_server on 127.0.0.1 at a free port, killed when the object goes.
class OpenSslServer
{
public:
    // args: further s_server options such as -cert, -key, -cert_chain.
    explicit OpenSslServer(const std::vector<std::string>& args);
    // Empty when the server listens, else what went wrong.
    const std::string& failure() const { return m_failure; }
    ~OpenSslServer();
    unsigned short port() const { return m_port; }

private:
    int m_pid = -1;
    int m_output = -1;
    std::string m_failure;
    unsigned short m_port = 0;
};

// Runs a program with arguments, standard input empty; returns its exit code and output (stdout and
// stderr), killing it after the bound.
int runProgram(const std::vector<std::string>& args, std::string& output, int boundSeconds = 20);

}  // namespace vqtest
