/*
 * Decodes a base64 blob of length-prefixed certificates into an OpenSSL chain and verifies it
 * against a trust store built for that call. OpenSSL calls back through a static function, which
 * finds the validator in the store context's extra data and forwards the decision to the
 * configured callback. Accepted data is stored at the very end, so a repeat with identical text
 * returns before any decoding, while a refusal leaves the previously accepted data in place.
 */
#include "console/legacy/ConsoleCertificateValidator.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <openssl/err.h>

#include "common/reporting/IReporting.h"
#include "common/tls/CertificateStore.h"
#include "common/tls/OpenSslError.h"
#include "common/tls/OpenSslPointers.h"
#include "common/utils/Base64.h"

namespace console
{

namespace
{

struct StoreContextFree
{
    void operator()(X509_STORE_CTX* context) const noexcept { X509_STORE_CTX_free(context); }
};

std::uint32_t readLittleEndian32(const unsigned char* bytes)
{
    // Widening before the shift keeps a high top byte out of the sign bit of int. Bytes 10 02 00
    // 00 (hex) give 0x210, or 528.
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

// X.509 verification results, described by OpenSSL's own texts.
class X509VerifyCategory : public std::error_category
{
public:
    const char* name() const noexcept override { return "x509"; }
    std::string message(int value) const override { return X509_verify_cert_error_string(value); }
};

const std::error_category& x509VerifyCategory()
{
    // Error categories compare by address, so every error code must refer to this one instance.
    static const X509VerifyCategory category;
    return category;
}

}  // namespace

ConsoleCertificateValidator::ConsoleCertificateValidator(std::string caStoreDirectory,
                                                         std::unique_ptr<impl::IVerifyCallback> callback,
                                                         std::string systemDirectory)
    : m_caStoreDirectory(std::move(caStoreDirectory)),
      m_callback(std::move(callback)),
      m_systemDirectory(std::move(systemDirectory))
{
}

ConsoleCertificateValidator::~ConsoleCertificateValidator() = default;

int ConsoleCertificateValidator::dataIndex()
{
    static const int index =
        CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_X509_STORE_CTX, 0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

bool ConsoleCertificateValidator::validate(const std::string& data, IReporting& reporting)
{
    // The flag keeps the initially empty remembered text from matching empty input before anything
    // was accepted.
    if (m_lastResult && data == m_lastVerifiedData)
        return true;

    const int index = dataIndex();
    if (index < 0)
        throw std::system_error(index, std::generic_category(), "invalid data index");

    const std::optional<std::string> decoded = utils::decodeBase64(data);
    if (!decoded)
        throw std::runtime_error("certificate data is not valid base64");

    cert::X509StackPtr chain(sk_X509_new_null());
    if (!chain)
        cert::throwOpenSslError("cannot create certificate chain");
    X509* leaf = nullptr;
    const auto* bytes = reinterpret_cast<const unsigned char*>(decoded->data());
    const std::size_t size = decoded->size();
    std::size_t offset = 0;
    while (offset < size)
    {
        if (size - offset < 4)
            throw std::runtime_error("certificate data is invalid");
        const std::uint32_t length = readLittleEndian32(bytes + offset);
        // Subtracting from the remaining size avoids the overflow that adding the length to the
        // offset could cause; the check above keeps the subtraction from wrapping. With 10 bytes
        // left, a length of 6 passes and 7 throws.
        if (length > size - offset - 4)
            throw std::runtime_error("certificate data is invalid");
        const unsigned char* cursor = bytes + offset + 4;
        // Stale entries in the thread's error queue would otherwise be mistaken for the cause of a
        // parse failure.
        ERR_clear_error();
        errno = 0;
        cert::X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(length)));
        if (!certificate)
            cert::throwOpenSslError("console certificate cannot be read");
        if (sk_X509_push(chain.get(), certificate.get()) == 0)
            cert::throwOpenSslError("cannot keep console certificate");
        // Ownership passes to the stack only after the push succeeded, so a failed push still
        // frees the certificate. The leaf pointer merely borrows from the chain.
        X509* kept = certificate.release();
        if (leaf == nullptr)
            leaf = kept;
        offset += 4 + std::size_t{length};
    }

    cert::CertificateStore trusted = cert::buildTrustStoreProviders(m_caStoreDirectory, reporting, m_systemDirectory);

    // Declared after the chain and the store, the context is destroyed before them; it refers to
    // both without owning the chain or the leaf.
    std::unique_ptr<X509_STORE_CTX, StoreContextFree> context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), trusted.store(), leaf, chain.get()) != 1)
        throw std::system_error(-1, std::generic_category(), "cannot create certificate validation context");

    // Must precede verification, because the callback looks up the validator under this same
    // index.
    X509_STORE_CTX_set_ex_data(context.get(), index, this);
    X509_STORE_CTX_set_verify_cb(context.get(), &ConsoleCertificateValidator::opensslVerifyCallback);

    m_callbackError = nullptr;
    const int verified = X509_verify_cert(context.get());
    // Checked before the result, since a throwing callback also fails verification and its own
    // exception says more than OpenSSL's code.
    if (m_callbackError)
    {
        std::exception_ptr error = std::exchange(m_callbackError, nullptr);
        std::rethrow_exception(error);
    }
    if (verified <= 0)
    {
        const int code = X509_STORE_CTX_get_error(context.get());
        throw std::system_error(code, x509VerifyCategory());
    }

    m_lastResult = true;
    m_lastVerifiedData = data;
    return true;
}

int ConsoleCertificateValidator::opensslVerifyCallback(int preverified, X509_STORE_CTX* context)
{
    auto* validator = static_cast<ConsoleCertificateValidator*>(X509_STORE_CTX_get_ex_data(context, dataIndex()));
    if (validator == nullptr || !validator->m_callback)
        return 0;
    try
    {
        impl::VerifyContext verifyContext(context);
        // This answer replaces OpenSSL's verdict: true lets verification continue even when
        // preverified is 0.
        return validator->m_callback->call(preverified != 0, verifyContext) ? 1 : 0;
    }
    catch (...)
    {
        // No exception may unwind through OpenSSL: keep it and fail the verification here.
        validator->m_callbackError = std::current_exception();
        return 0;
    }
}

}  // namespace console
