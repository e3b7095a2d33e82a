#pragma once

#include <string>

#include <openssl/x509.h>

class IReporting;

namespace boost::asio::ssl
{
class context;
}

namespace utils
{

// The peer verify callback of our TLS contexts: OpenSSL's chain check decides first, then the peer's
// own certificate must name `host` (alternative names; the common name only when there is no DNS
// alternative name). Each refusal is logged with the peer's `name`. Copied into the context.
class Rfc2818Wrapper
{
public:
    Rfc2818Wrapper(IReporting& reporting, std::string host, std::string name);

    // Called by OpenSSL once per certificate of the chain, the peer's own (depth 0) last. Never throws.
    bool verifyCertificate(bool preverified, X509_STORE_CTX* context) const noexcept;

    const std::string& host() const { return m_host; }
    const std::string& name() const { return m_name; }

private:
    IReporting& m_reporting;
    std::string m_host;
    std::string m_name;
};

// Makes the wrapper the verify callback of an Asio TLS context (the verify mode is the caller's choice).
void setPeerVerification(boost::asio::ssl::context& context, const Rfc2818Wrapper& wrapper);

}  // namespace utils
