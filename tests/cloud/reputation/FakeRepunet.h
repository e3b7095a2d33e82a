#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/LocalTlsFiles.h"
#include "support/ScriptPeer.h"
#include "support/TempDir.h"

namespace vqtest
{

// The stand-in reputation service (fake_repunet.py) with its own folder.
class FakeRepunet
{
public:
    // The key the service signs with, and its public half (from Python's cryptography package).
    static constexpr const char* kPrivateKey = "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20";
    static constexpr const char* kPublicKey = "79b5562e8fe654f94078b112e8a98ba7901f853ae695bed7e0e3910bad049664";
    // The client key the server program authenticates its queries with.
    static constexpr const char* kClientKey = "4b7653656e7469766172526570756e6574303031";

    struct Request
    {
        std::string path;
        int kind = 0;
        int count = 0;
        std::uint32_t keyIndex = 0;
        bool tokenValid = false;
        bool checksumsValid = false;
        int httpStatus = 0;
        std::vector<std::string> items;  // hex digests
    };

    // config: JSON members other than the keys (e.g. "\"serverId\": 7, \"records\": {...}").
    explicit FakeRepunet(const std::string& config, const LocalTlsFiles* tls = nullptr)
    {
        std::ofstream(m_dir / "config.json") << "{\"clientKey\": \"" << kClientKey << "\", \"privateKey\": \""
                                             << kPrivateKey << "\"" << (config.empty() ? "" : ", ") << config << "}";
        std::vector<std::string> args = {"/usr/bin/python3",
                                         std::string(VQ_SOURCE_DIR) + "/tests/cloud/reputation/fake_repunet.py",
                                         "--config",
                                         (m_dir / "config.json").string(),
                                         "--log",
                                         (m_dir / "log.txt").string()};
        if (tls)
        {
            args.push_back("--tls");
            args.push_back(tls->certificate());
            args.push_back(tls->key());
        }
        m_peer = std::make_unique<ScriptPeer>(args);
    }

    std::uint16_t port() const { return m_peer->port(); }

    std::vector<Request> requests() const
    {
        std::vector<Request> result;
        std::ifstream in(m_dir / "log.txt");
        std::string line;
        while (std::getline(in, line))
        {
            Request request;
            std::istringstream words(line);
            std::string word;
            while (words >> word)
            {
                const auto equals = word.find('=');
                const std::string name = word.substr(0, equals);
                const std::string value = word.substr(equals + 1);
                if (name == "path")
                    request.path = value;
                else if (name == "kind")
                    request.kind = std::stoi(value);
                else if (name == "count")
                    request.count = std::stoi(value);
                else if (name == "id")
                    request.keyIndex = static_cast<std::uint32_t>(std::stoul(value));
                else if (name == "token")
                    request.tokenValid = value == "1";
                else if (name == "crc")
                    request.checksumsValid = value == "1";
                else if (name == "http")
                    request.httpStatus = std::stoi(value);
                else if (name == "items" && value != "-")
                {
                    std::istringstream list(value);
                    std::string item;
                    while (std::getline(list, item, ','))
                        request.items.push_back(item);
                }
            }
            result.push_back(request);
        }
        return result;
    }

private:
    TempDir m_dir{"vq-fake-repunet"};
    std::unique_ptr<ScriptPeer> m_peer;
};

}  // namespace vqtest
