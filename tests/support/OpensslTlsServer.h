#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/FreePort.h"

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
        m_process = std::make_unique<ChildProcess>(args);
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
    std::uint16_t m_port;
    std::unique_ptr<ChildProcess> m_process;
};

}  // namespace vqtest
