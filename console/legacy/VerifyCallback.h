#pragma once

#include <utility>

#include <openssl/x509.h>

namespace impl
{

// The OpenSSL store context of the verification in progress.
class VerifyContext
{
public:
    explicit VerifyContext(X509_STORE_CTX* context) noexcept : m_context(context) {}
    X509_STORE_CTX* native() const noexcept { return m_context; }

private:
    X509_STORE_CTX* m_context;
};

// Judges one certificate of the chain; may throw to reject the whole verification.
class IVerifyCallback
{
public:
    virtual ~IVerifyCallback() = default;
    virtual bool call(bool preverified, VerifyContext& context) = 0;
};

template <typename F>
class VerifyCallback : public IVerifyCallback
{
public:
    explicit VerifyCallback(F check) : m_check(std::move(check)) {}
    bool call(bool preverified, VerifyContext& context) override { return m_check(preverified, context); }

private:
    F m_check;
};

}  // namespace impl
