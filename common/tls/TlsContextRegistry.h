#pragma once

#include <cstddef>

#include <openssl/ssl.h>

class IReporting;

namespace cert
{

// Per SSL context, what the weak-signature warning keeps: the context's previous security callback and
// its data, and the sink for the warning. Entries live until the process ends; OpenSSL holds their
// addresses as callback data.
struct TlsContextRegistration
{
    using SecurityCallback = int (*)(const SSL*, const SSL_CTX*, int, int, int, void*, void*);

    SecurityCallback previousCallback = nullptr;
    IReporting* reporting = nullptr;  // set from the registration's sink before OpenSSL sees the entry
    void* previousData = nullptr;
};

// Lets certificates signed with SHA-1 through a context whose security level refuses them, with an Info
// line in `reporting` and a notification to the current security notification handler. Registering a
// context again only replaces the sink.
void registerWeakSignatureWarning(SSL_CTX* context, IReporting& reporting);

// The security callback installed by registerWeakSignatureWarning; `data` is the context's entry.
int weakSignatureSecurityCallback(const SSL* ssl, const SSL_CTX* context, int operation, int bits, int nid, void* other,
                                  void* data);

// Number of contexts registered so far.
std::size_t tlsContextRegistrySize();

}  // namespace cert
