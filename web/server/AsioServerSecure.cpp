#include "web/server/AsioServerSecure.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include <boost/asio/ssl/context.hpp>
#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "common/reporting/IReporting.h"
#include "common/tls/CertificateStore.h"
#include "common/tls/DirectoryStoreProvider.h"
#include "common/tls/OpenSslSecurityLevel.h"
#include "common/tls/Pkcs12.h"
#include "common/utils/TextConversion.h"
#include "web/server/SslStream.h"

namespace web
{

struct AsioServerSecure::Tls
{
    Tls() : context(boost::asio::ssl::context::tls_server) {}

    boost::asio::ssl::context context;
};

AsioServerSecure::AsioServerSecure(IReporting& reporting, SecureListenerConfiguration configuration,
                                   utils::IPeriodicScheduler* scheduler, utils::ITimeSource& time, std::string name)
    : AsioServerBase(reporting, configuration, scheduler, time, std::move(name)), m_tls(std::make_unique<Tls>())
{
    IReporting& log = this->reporting();
    auto& context = m_tls->context;
    SSL_CTX* native = context.native_handle();

    if (!configuration.clientCaStorePath.empty())
    {
        // The handshake checks the chain only. Which computer a certificate speaks for is decided per request,
        // against the computer the request names (the listener's request guard): one name for all agents
        // would let any of them act as any other.
        context.set_verify_mode(boost::asio::ssl::verify_peer | boost::asio::ssl::verify_fail_if_no_peer_cert);
        // Only the configured authority issues client certificates: a public root's certificate for some
        // computer's name must not pass for that computer.
        cert::CertificateStore store;
        store.addProvider(std::make_unique<cert::DirectoryStoreProvider>(configuration.clientCaStorePath));
        store.build(log);
        if (store.store() == nullptr || sk_X509_OBJECT_num(X509_STORE_get0_objects(store.store())) == 0)
            log.error("No certificate authority found in \"{}\": no agent can connect",
                      configuration.clientCaStorePath);
        SSL_CTX_set_cert_store(native, store.release());
    }
    else
    {
        context.set_verify_mode(boost::asio::ssl::verify_none);
    }
    context.set_options(boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_sslv3 |
                        boost::asio::ssl::context::no_compression);
    SSL_CTX_set_options(native, SSL_OP_ALL);
    SSL_CTX_set_verify_depth(native, 9);
    // Most agents' connections sit idle with a status poll waiting: their read and write buffers (some 34 KiB
    // each) go back to the allocator between records instead of staying with every waiting socket.
    SSL_CTX_set_mode(native, SSL_MODE_RELEASE_BUFFERS);
    // Clients resume their sessions (tickets, or the session cache for those without) instead of a full
    // handshake a connection; a listener that verifies client certificates resumes only with a context
    // name, which also keeps sessions of one listener from resuming on another.
    const std::string sessionContext = fmt::format("vq:{}", this->name());
    SSL_CTX_set_session_id_context(
        native, reinterpret_cast<const unsigned char*>(sessionContext.data()),
        static_cast<unsigned int>(std::min<std::size_t>(sessionContext.size(), SSL_MAX_SID_CTX_LENGTH)));

    const std::u16string path = configuration.certificate.path();
    if (!path.empty())
    {
        const std::string pathText = utils::toUtf8(path);
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::path(pathText), error) || error)
            throw CertificateError(pathText);
    }
    cert::useCertificateFromPkcs12(native, configuration.certificate.content(), configuration.certificatePassword,
                                   true);

    if (configuration.dhParamsFile)
        context.use_tmp_dh_file(*configuration.dhParamsFile);

    // Also raises the lowest protocol version to TLS 1.2, as for every context of the server.
    cert::applyOpenSslSecurityLevel(native, configuration.openSslSecurityLevel, log);

    if (SSL_CTX_set_cipher_list(native, configuration.cipherList.c_str()) != 1)
    {
        ERR_clear_error();
        log.critical("Failed to configure cipher suites: \"{}\"", configuration.cipherList);
    }
    if (SSL_CTX_set1_groups_list(native, configuration.keyExchangeGroups.c_str()) != 1)
    {
        ERR_clear_error();
        log.critical("Failed to configure key exchange groups: \"{}\"", configuration.keyExchangeGroups);
    }
}

AsioServerSecure::~AsioServerSecure()
{
    // Stop while this object can still make streams for the accept that is pending.
    try
    {
        stop();
    }
    catch (const std::exception& e)
    {
        reporting().errorWithException(e, "{}", name());
    }
}

std::shared_ptr<IStreamProtocol> AsioServerSecure::createStream(boost::asio::io_context& socketContext)
{
    return std::make_shared<SslStream>(socketContext, m_tls->context, reporting());
}

}  // namespace web
