#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/FreePort.h"

namespace corelib_test
{

// tinyproxy on 127.0.0.1 with Basic authentication (proxyuser, proxysecret), its output discarded: the
// proxy logs every connection. Its configuration file goes into the test's folder.
class TinyProxy
{
public:
    explicit TinyProxy(const std::filesystem::path& dir) : m_port(vqtest::freeLocalPort())
    {
        const auto config = dir / "tinyproxy.conf";
        std::ofstream(config) << "User nobody\nGroup nogroup\nPort " << m_port
                              << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nBasicAuth proxyuser proxysecret\n"
                                 "MaxClients 20\n";
        m_process = std::make_unique<vqtest::ChildProcess>(
            std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", config.string()},
            vqtest::ChildProcess::Output::Discarded);
    }
    std::uint32_t port() const { return m_port; }

private:
    std::uint16_t m_port;
    std::unique_ptr<vqtest::ChildProcess> m_process;
};

}  // namespace corelib_test
