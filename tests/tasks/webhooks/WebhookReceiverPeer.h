#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace whtest
{

// The Python webhook receiver of data/webhook_receiver.py on 127.0.0.1, with a certificate for
// "localhost" made by the openssl command line.
class WebhookReceiverPeer
{
public:
    explicit WebhookReceiverPeer(bool tls = true);
    ~WebhookReceiverPeer();
    WebhookReceiverPeer(const WebhookReceiverPeer&) = delete;
    WebhookReceiverPeer& operator=(const WebhookReceiverPeer&) = delete;

    std::uint16_t port() const { return m_port; }
    // The receiver's certificate, for the client to trust.
    std::string certificate() const { return (m_dir / "server.pem").string(); }
    // Replaces the plan of replies (see the script), e.g. R"({"default": {"status": 500}})".
    void plan(const std::string& json) const;
    // The index-th request as received; empty when it has not come within the wait.
    std::string request(std::size_t index, std::chrono::milliseconds wait = std::chrono::seconds(30)) const;
    std::size_t requestCount() const;

private:
    vqtest::TempDir m_dir{"vq-webhook-receiver"};
    std::uint16_t m_port = 0;
    int m_pid = 0;
};

// What follows the empty line of a request.
std::string bodyOf(const std::string& request);
// The request line and header lines, without the empty line.
std::string headOf(const std::string& request);

}  // namespace whtest
