/*
 * Gives OpenSSL objects unique_ptr ownership, with a stateless deleter for each type.
 * Certificates, keys and stores are reference counted, so a deleter drops one reference.
 */
#pragma once

#include <memory>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace cert
{

// Owning pointers to OpenSSL objects.
struct X509Free
{
    void operator()(X509* p) const noexcept { X509_free(p); }
};
struct EvpPkeyFree
{
    void operator()(EVP_PKEY* p) const noexcept { EVP_PKEY_free(p); }
};
struct BioFree
{
    // Frees the whole chain, not just the first BIO.
    void operator()(BIO* p) const noexcept { BIO_free_all(p); }
};
struct X509StackFree
{
    // Releases each certificate too, so the stack must own its references.
    void operator()(STACK_OF(X509) * p) const noexcept { sk_X509_pop_free(p, X509_free); }
};
struct X509StoreFree
{
    void operator()(X509_STORE* p) const noexcept { X509_STORE_free(p); }
};

using X509Ptr = std::unique_ptr<X509, X509Free>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509StackPtr = std::unique_ptr<STACK_OF(X509), X509StackFree>;
using X509StorePtr = std::unique_ptr<X509_STORE, X509StoreFree>;

}  // namespace cert
