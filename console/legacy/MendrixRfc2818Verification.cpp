#include "console/legacy/MendrixRfc2818Verification.h"

#include <arpa/inet.h>

#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <openssl/x509v3.h>

#include "common/reporting/IReporting.h"
#include "common/tls/OpenSslError.h"
#include "common/tls/Rfc2818Wrapper.h"

namespace
{

bool isUniversalWildcard(const ASN1_STRING* text)
{
    return text != nullptr && ASN1_STRING_length(text) == 1 && ASN1_STRING_get0_data(text)[0] == '*';
}

// True when the leaf names exactly "*" as a DNS alternative name or as its last common name. A leaf without
// alternative names or without a subject cannot be judged and rejects the server.
bool namesEveryHost(X509* certificate)
{
    if (certificate == nullptr)
        cert::throwOpenSslError("console certificate is missing");
    auto* names =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    if (names == nullptr)
        cert::throwOpenSslError("console certificate has no subject alternative names");
    bool wildcard = false;
    for (int index = 0; index < sk_GENERAL_NAME_num(names) && !wildcard; ++index)
    {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, index);
        wildcard = name->type == GEN_DNS && isUniversalWildcard(name->d.dNSName);
    }
    GENERAL_NAMES_free(names);
    if (wildcard)
        return true;

    X509_NAME* subject = X509_get_subject_name(certificate);
    if (subject == nullptr)
        cert::throwOpenSslError("console certificate has no subject name");
    int last = -1;
    for (int next = X509_NAME_get_index_by_NID(subject, NID_commonName, -1); next >= 0;
         next = X509_NAME_get_index_by_NID(subject, NID_commonName, next))
        last = next;
    if (last < 0)
        return false;
    return isUniversalWildcard(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, last)));
}

// Names the configured host is also known by: the host names of an address, or the addresses of a host name.
std::vector<std::string> alternativeNames(const std::string& host)
{
    std::vector<std::string> candidates;
    boost::asio::io_context io;
    boost::asio::ip::tcp::resolver resolver(io);
    boost::system::error_code error;

    boost::asio::ip::address address = boost::asio::ip::make_address_v6(host, error);
    if (error)
        address = boost::asio::ip::make_address_v4(host, error);
    if (!error)
    {
        const auto results = resolver.resolve(boost::asio::ip::tcp::endpoint(address, 0), error);
        if (!error)
            for (const auto& entry : results)
                candidates.push_back(entry.host_name());
        return candidates;
    }

    const auto results = resolver.resolve(host, "", boost::asio::ip::tcp::resolver::address_configured, error);
    if (!error)
        for (const auto& entry : results)
            candidates.push_back(entry.endpoint().address().to_string());
    return candidates;
}

}  // namespace

bool MendrixRfc2818Verification::operator()(bool preverified, impl::VerifyContext& context) const
{
    if (!preverified)
        return false;
    X509_STORE_CTX* native = context.native();
    if (X509_STORE_CTX_get_error_depth(native) > 0)
        return true;
    if (namesEveryHost(X509_STORE_CTX_get_current_cert(native)))
        return true;
    if (utils::Rfc2818Wrapper(m_reporting, m_host, m_host).verifyCertificate(true, native))
        return true;
    for (const std::string& candidate : alternativeNames(m_host))
        if (utils::Rfc2818Wrapper(m_reporting, candidate, candidate).verifyCertificate(true, native))
            return true;
    return false;
}
