#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace vqtest
{

// The Python HTTP(S) peer of data/https_peer.py on 127.0.0.1, with a self-signed certificate for
// "localhost" whose folder clients can trust.
class HttpsPeer
{
public:
    struct Reply
    {
        std::string raw;
        bool hold = false;
    };

    HttpsPeer(std::vector<Reply> replies, bool tls = true);
    ~HttpsPeer();
    HttpsPeer(const HttpsPeer&) = delete;
    HttpsPeer& operator=(const HttpsPeer&) = delete;

    std::uint16_t port() const { return m_port; }
    // The folder holding only the peer's certificate.
    std::filesystem::path trustFolder() const { return m_dir / "trust"; }
    // The bytes of the index-th request, once the peer has stored it (blocks up to a generous bound).
    std::string request(std::size_t index) const;
    // How many requests the peer has stored so far.
    std::size_t requestCount() const;

private:
    TempDir m_dir{"vq-https-peer"};
    std::uint16_t m_port = 0;
    int m_pid = 0;
};

// The body of a request text: what follows its empty line.
std::string requestBody(const std::string& request);

}  // namespace vqtest
