#include "console/audit/TlsRemoteSyslogConnection.h"

#include <system_error>

#include <boost/asio/buffer.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "common/http/SslSocket.h"
#include "common/reporting/IReporting.h"
#include "common/tls/CertificateStore.h"
#include "common/tls/OpenSslSecurityLevel.h"
#include "common/tls/Rfc2818Wrapper.h"

namespace remote_syslog
{

namespace
{

std::error_code openSslErrorCode(unsigned long error)
{
    if (error == 0)
        return std::make_error_code(std::errc::invalid_argument);
    return boost::system::error_code(static_cast<int>(error), boost::asio::error::get_ssl_category());
}

SSL_CTX* newClientContext()
{
    ERR_clear_error();
    SSL_CTX* context = SSL_CTX_new(TLS_method());
    if (context == nullptr)
        throw std::system_error(openSslErrorCode(ERR_get_error()), "context");
    SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION);
    return context;
}

class TlsRemoteSyslogConnection : public IRemoteSyslogConnectionWrapper
{
public:
    TlsRemoteSyslogConnection(IReporting& reporting, RemoteSyslogSettings settings)
        : IRemoteSyslogConnectionWrapper(std::move(settings)), m_reporting(reporting), m_context(newClientContext())
    {
        cert::applyOpenSslSecurityLevel(m_context.native_handle(), this->settings().openSslSecurityLevel, m_reporting);
    }

    ~TlsRemoteSyslogConnection() override
    {
        // The socket refers to our context.
        closeConnection();
    }

    std::unique_ptr<utils::ISocketWrapper> createConnection() override
    {
        const RemoteSyslogSettings& config = settings();
        m_context.set_verify_mode(boost::asio::ssl::verify_peer);
        utils::setPeerVerification(m_context, utils::Rfc2818Wrapper(m_reporting, config.address, config.address));

        cert::CertificateStore roots = cert::buildTrustStoreProviders(config.caStorePath.value_or(""), m_reporting);
        SSL_CTX_set_cert_store(m_context.native_handle(), roots.release());
        if (!config.certificateAuthority.empty())
        {
            boost::system::error_code code;
            m_context.add_certificate_authority(boost::asio::buffer(config.certificateAuthority), code);
            if (code)
                throw std::system_error(code, "add_certificate_authority");
        }
        return std::make_unique<utils::SslSocket>(config.address, config.port, m_context, kRemoteSyslogTimeout);
    }

private:
    IReporting& m_reporting;
    boost::asio::ssl::context m_context;
};

}  // namespace

std::unique_ptr<IRemoteSyslogConnectionWrapper> makeTlsRemoteSyslogConnection(IReporting& reporting,
                                                                              RemoteSyslogSettings settings)
{
    return std::make_unique<TlsRemoteSyslogConnection>(reporting, std::move(settings));
}

}  // namespace remote_syslog
