#include "corelib/runtime/TlsChainVerifier.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <filesystem>
#include <memory>

namespace corelib
{

namespace
{

constexpr const char* kSystemRoots = "/etc/ssl/certs";

bool isIpAddress(const std::string& host)
{
    unsigned char bytes[16];
    return ::inet_pton(AF_INET, host.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

}  // namespace

TlsChainVerifier::TlsChainVerifier(std::string rootsFile, bool besideSystemRoots)
    : m_rootsFile(std::move(rootsFile)), m_besideSystemRoots(besideSystemRoots && !m_rootsFile.empty())
{
}

bool TlsChainVerifier::verify(stack_st_X509* chain, const std::string& host) const
{
    if (chain == nullptr || sk_X509_num(chain) == 0)
        return false;
    const std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    const std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                                  X509_STORE_CTX_free);
    if (store == nullptr || context == nullptr)
        return false;
    bool loaded = false;
    if (m_rootsFile.empty())
        loaded = X509_STORE_load_path(store.get(), kSystemRoots) == 1;
    else if (!m_besideSystemRoots)
        loaded = X509_STORE_load_file(store.get(), m_rootsFile.c_str()) == 1;
    else
    {
        std::error_code error;
        const bool folder = std::filesystem::is_directory(m_rootsFile, error);
        loaded = X509_STORE_load_path(store.get(), kSystemRoots) == 1 &&
                 (folder ? X509_STORE_load_path(store.get(), m_rootsFile.c_str())
                         : X509_STORE_load_file(store.get(), m_rootsFile.c_str())) == 1;
    }
    if (!loaded)
        return false;
    X509* leaf = sk_X509_value(chain, 0);
    if (X509_STORE_CTX_init(context.get(), store.get(), leaf, chain) != 1)
        return false;
    if (!host.empty())
    {
        X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
        const int set = isIpAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                                          : X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
        if (set != 1)
            return false;
    }
    return X509_verify_cert(context.get()) == 1;
}

}  // namespace corelib
