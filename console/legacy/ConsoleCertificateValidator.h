#pragma once

#include <exception>
#include <memory>
#include <string>

#include <openssl/x509.h>

#include "console/legacy/VerifyCallback.h"

class IReporting;

namespace console
{

// Checks the certificate chain the console library hands over before a connection is used. The data is
// base64 of records, each a 32-bit little-endian length and one DER certificate, the console's own first.
// The last accepted data is remembered, so a reconnection to the same console costs no verification.
class ConsoleCertificateValidator
{
public:
    // `systemDirectory` holds the machine's trusted roots; `caStoreDirectory` (may be empty) our own.
    ConsoleCertificateValidator(std::string caStoreDirectory, std::unique_ptr<impl::IVerifyCallback> callback,
                                std::string systemDirectory = "/etc/ssl/certs");
    ~ConsoleCertificateValidator();

    // True when the chain verified (now or before with the same data); any refusal throws std::runtime_error.
    bool validate(const std::string& data, IReporting& reporting);

    // The verify callback OpenSSL calls during validate.
    static int opensslVerifyCallback(int preverified, X509_STORE_CTX* context);
    // The process-wide slot under which the store context carries its validator.
    static int dataIndex();

private:
    std::string m_caStoreDirectory;
    std::unique_ptr<impl::IVerifyCallback> m_callback;
    bool m_lastResult = false;
    std::string m_lastVerifiedData;
    std::string m_systemDirectory;
    // A rejection thrown inside the callback waits here until OpenSSL has returned.
    std::exception_ptr m_callbackError;
};

}  // namespace console
