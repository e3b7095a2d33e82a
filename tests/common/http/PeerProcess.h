#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/HexText.h"
#include "support/LocalTlsFiles.h"
#include "support/ScriptPeer.h"
#include "support/TempDir.h"

namespace vqtest
{

// The scripted HTTP peer (http_peer.py) in a folder of its own: a plain or TLS server, or a proxy.
class PeerProcess
{
public:
    struct Record
    {
        std::string bytes;       // what the peer read on one connection
        std::string serverName;  // the TLS server name the client sent, "-" when none
    };

    // script: the JSON list of connection entries; tls: serve TLS with the certificate of `files`.
    // otherName: serve the certificate that names another host.
    PeerProcess(const std::string& script, const LocalTlsFiles* tls = nullptr, bool proxy = false,
                bool otherName = false)
    {
        std::ofstream(m_dir / "script.json") << script;
        std::vector<std::string> args = {"/usr/bin/python3",
                                         std::string(VQ_SOURCE_DIR) + "/tests/common/http/http_peer.py",
                                         "--script",
                                         (m_dir / "script.json").string(),
                                         "--log",
                                         (m_dir / "log.txt").string()};
        if (proxy)
        {
            args.push_back("--mode");
            args.push_back("proxy");
        }
        if (tls)
        {
            args.push_back("--tls");
            args.push_back(otherName ? tls->otherCertificate() : tls->certificate());
            args.push_back(otherName ? tls->otherKey() : tls->key());
        }
        m_peer = std::make_unique<ScriptPeer>(args);
    }

    std::uint16_t port() const { return m_peer->port(); }

    std::vector<Record> records() const
    {
        std::vector<Record> result;
        std::ifstream in(m_dir / "log.txt");
        std::string hex, name;
        while (in >> hex >> name)
            result.push_back({hex == "-" ? std::string() : utils::fromHexString(hex), name});
        return result;
    }

private:
    TempDir m_dir{"vq-http-peer"};
    std::unique_ptr<ScriptPeer> m_peer;
};

// A JSON string literal of raw text (quotes, backslashes and control characters escaped).
inline std::string jsonText(const std::string& text)
{
    std::ostringstream out;
    out << '"';
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
            out << '\\' << c;
        else if (c < 0x20 || c >= 0x7F)
        {
            static const char* digits = "0123456789abcdef";
            out << "\\u00" << digits[c >> 4] << digits[c & 15];
        }
        else
            out << c;
    }
    out << '"';
    return out.str();
}

// A port on 127.0.0.1 that a peer has just let go of, so that connecting to it is refused.
inline std::uint16_t unusedPort()
{
    auto peer = std::make_unique<PeerProcess>("[{}]");
    const auto port = peer->port();
    peer.reset();
    return port;
}

}  // namespace vqtest
