#pragma once

#include <string>
#include <utility>

#include <openssl/x509.h>

class IReporting;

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

// The console server's certificate must name the configured host: directly, through the universal wildcard, or
// through a name the host resolves to (or from, for an address).
class MendrixRfc2818Verification
{
public:
    MendrixRfc2818Verification(IReporting* reporting, std::string host)
        : m_reporting(reporting), m_host(std::move(host))
    {
    }

    // Throws std::runtime_error (a system error) for a leaf without alternative names or without a subject.
    bool operator()(bool preverified, impl::VerifyContext& context) const;

private:
    IReporting* m_reporting;
    std::string m_host;
};

// Writes the Critical line of a refusal that the settings override.
void reportDisabledFailure(IReporting* reporting);

// Verification switched off by the settings: the wrapped check still runs and logs, then its refusal is
// overridden with a Critical line.
template <typename F>
class MendrixDummyVerificationWrapper
{
public:
    MendrixDummyVerificationWrapper(IReporting* reporting, F check) : m_reporting(reporting), m_check(std::move(check))
    {
    }

    bool operator()(bool preverified, impl::VerifyContext& context) const
    {
        if (!m_check(preverified, context))
            reportDisabledFailure(m_reporting);
        return true;
    }

private:
    IReporting* m_reporting;
    F m_check;
};

