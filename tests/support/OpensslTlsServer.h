#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/FreePort.h"

extern char** environ;

namespace vqtest
{

// openssl s_server on 127.0.0.1, a child of the test, ended when the object goes: the peer that the TLS
// client code is held against. The protocol options come before the address ({"-tls1_2"}, {"-tls1_3",
// "-www"}), the further ones after the key ({"-status_file", file}, {"-naccept", "100"}). The server takes a
// moment to listen: a client retries until it answers (vqtest::eventually).
class OpensslTlsServer
{
public:
    OpensslTlsServer(const std::string& certificate, const std::string& key,
                     const std::vector<std::string>& protocolOptions,
                     const std::vector<std::string>& furtherOptions = {}, std::uint16_t port = freeLocalPort())
        : m_port(port)
    {
        std::vector<std::string> args = {"/usr/bin/openssl", "s_server", "-quiet"};
        args.insert(args.end(), protocolOptions.begin(), protocolOptions.end());
        args.insert(args.end(), {"-accept", "127.0.0.1:" + std::to_string(m_port), "-cert", certificate, "-key", key});
        args.insert(args.end(), furtherOptions.begin(), furtherOptions.end());
        std::vector<char*> argv;
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
    }
    ~OpensslTlsServer()
    {
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    OpensslTlsServer(const OpensslTlsServer&) = delete;
    OpensslTlsServer& operator=(const OpensslTlsServer&) = delete;

    std::uint16_t port() const { return m_port; }

    // The further options that staple the OCSP response in the file to every handshake; none for no file.
    static std::vector<std::string> stapling(const std::string& responseFile)
    {
        if (responseFile.empty())
            return {};
        return {"-status_file", responseFile};
    }

private:
    pid_t m_pid = -1;
    std::uint16_t m_port;
};

}  // namespace vqtest
