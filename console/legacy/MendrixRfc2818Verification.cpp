#include "console/legacy/MendrixRfc2818Verification.h"

#include <openssl/x509v3.h>

#include "common/reporting/IReporting.h"
#include "common/tls/OpenSslError.h"
#include "common/tls/Rfc2818Wrapper.h"

namespace console
{

namespace
{

// A leaf without alternative names or without a subject cannot be judged and rejects the server, even
// when verification is turned off.
void requireNames(X509* certificate)
{
    if (certificate == nullptr)
        cert::throwOpenSslError("console certificate is missing");
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    if (names == nullptr)
        cert::throwOpenSslError("console certificate has no subject alternative names");
    GENERAL_NAMES_free(names);
    if (X509_get_subject_name(certificate) == nullptr)
        cert::throwOpenSslError("console certificate has no subject name");
}

}  // namespace

bool MendrixRfc2818Verification::operator()(bool preverified, impl::VerifyContext& context) const
{
    if (!preverified)
        return false;
    X509_STORE_CTX* native = context.native();
    if (X509_STORE_CTX_get_error_depth(native) > 0)
        return true;
    requireNames(X509_STORE_CTX_get_current_cert(native));
    // The configured name or address, as configured: a name learned from DNS (the host's addresses, an
    // address's reverse name) is only as trustworthy as the resolver, and a certificate naming "*"
    // vouches for no host in particular.
    return utils::Rfc2818Wrapper(m_reporting, m_host, m_host).verifyCertificate(true, native);
}

}  // namespace console
