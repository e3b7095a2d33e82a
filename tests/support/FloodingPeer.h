#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace vqtest
{

struct LocalTlsFiles;

// A server on 127.0.0.1, plain or TLS, that answers every request with `prefix` and then `filler` again and
// again, up to `cap` bytes in all or until the client goes away. It counts what it managed to send: with its
// own send buffer kept small, a client that stops reading at a limit lets through little more than that
// limit and what the kernel holds in between, while one that keeps everything takes all `cap` bytes.
class FloodingPeer
{
public:
    static constexpr std::size_t kMiB = 1024 * 1024;
    // The flood a peer has ready, and what a client that stops at limits of a few MiB lets through at the
    // most, with the kernel's buffers on both sides filled: far apart, so the bound holds on any machine.
    static constexpr std::size_t kFlood = 128 * kMiB;
    static constexpr std::size_t kHeldBound = 48 * kMiB;

    // A header line of a kilobyte, to repeat in a header block that never ends.
    static std::string headerLine() { return "X-Pad: " + std::string(1000, 'a') + "\r\n"; }

    // tls: serve TLS with the certificate of `tls` ("localhost" and 127.0.0.1); null for plain TCP.
    FloodingPeer(std::string prefix, std::string filler, const LocalTlsFiles* tls = nullptr, std::size_t cap = kFlood);
    ~FloodingPeer();
    FloodingPeer(const FloodingPeer&) = delete;
    FloodingPeer& operator=(const FloodingPeer&) = delete;

    std::uint16_t port() const { return m_port; }
    // Bytes sent on the last connection, once it has ended (waits up to a generous bound).
    std::size_t sentOnLastConnection() const;
    std::size_t connections() const { return m_ended.load(); }

private:
    void serve();
    void serveOne(int client);

    std::string m_prefix;
    std::string m_filler;
    std::size_t m_cap;
    struct Tls;
    std::unique_ptr<Tls> m_tls;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::size_t> m_lastSent{0};
    std::atomic<std::size_t> m_ended{0};
    std::thread m_thread;
};

}  // namespace vqtest
