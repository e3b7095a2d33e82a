#include "common/tls/Rfc2818Wrapper.h"

#include <arpa/inet.h>

#include <exception>

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/verify_context.hpp>
#include <openssl/x509v3.h>

#include "common/reporting/IReporting.h"
#include "common/tls/CertificateText.h"

namespace utils
{

namespace
{

bool isIpAddress(const std::string& host)
{
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Host-name rules of RFC 6125 as OpenSSL implements them: the common name counts only when the
// certificate has no DNS alternative name, so a certificate cannot vouch for a host through its
// common name behind the back of its alternative names.
bool matchesHost(X509* certificate, const std::string& host)
{
    if (isIpAddress(host))
        return X509_check_ip_asc(certificate, host.c_str(), 0) == 1;
    return X509_check_host(certificate, host.data(), host.size(), 0, nullptr) == 1;
}

}  // namespace

Rfc2818Wrapper::Rfc2818Wrapper(IReporting& reporting, std::string host, std::string name)
    : m_reporting(reporting), m_host(std::move(host)), m_name(std::move(name))
{
}

bool Rfc2818Wrapper::verifyCertificate(bool preverified, X509_STORE_CTX* context) const noexcept
{
    try
    {
        IReporting& log = m_reporting;
        X509* certificate = X509_STORE_CTX_get_current_cert(context);
        if (!preverified)
        {
            const int error = X509_STORE_CTX_get_error(context);
            const int depth = X509_STORE_CTX_get_error_depth(context);
            const std::string subject =
                cert::oneLineName(certificate != nullptr ? X509_get_subject_name(certificate) : nullptr);
            log.error(
                "Preverification of certificate for \"{}\" with Subject Name \"{}\", at position {} from bottom of "
                "chain, has failed - {}",
                m_name, subject, depth + 1, X509_verify_cert_error_string(error));
            if (log.passes(Debug))
                if (const STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(context))
                    log.debug("Certificate chain ({})\n{}", m_name, cert::chainToPem(chain));
            return false;
        }

        if (X509_STORE_CTX_get_error_depth(context) > 0)
            return true;
        if (certificate != nullptr && matchesHost(certificate, m_host))
            return true;

        log.error("Provided hostname \"{}\" does not match any of Alternative Names \"{}\" or Common Name \"{}\" in "
                  "certificate",
                  m_name, cert::subjectAltNamesText(certificate).value_or(""),
                  cert::lastCommonName(certificate).value_or(""));
        return false;
    }
    catch (const std::exception&)
    {
        // Formatting or allocation failed: refuse the peer rather than let an exception into OpenSSL.
        return false;
    }
}

void setPeerVerification(boost::asio::ssl::context& context, const Rfc2818Wrapper& wrapper)
{
    context.set_verify_callback([wrapper](bool preverified, boost::asio::ssl::verify_context& verify) {
        return wrapper.verifyCertificate(preverified, verify.native_handle());
    });
}

}  // namespace utils
