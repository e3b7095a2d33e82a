/*
 * Runs client-side TLS with OpenSSL over two memory buffers, so OpenSSL itself never touches a
 * socket: received bytes are put in, outgoing bytes are taken out, and the functions that take a
 * socket move both. Each connection's record hangs on its SSL object under an ex-data index,
 * through which OpenSSL's callbacks find the settings and store their verdicts. During the
 * handshake onCertificateVerify judges the peer, and onStatus judges it again when a requested
 * stapled response is not good. The index must exist before a record can be attached, so
 * sslCreateConnection initialises the library if needed.
 */
#include "corelib/runtime/SslConnection.h"

#include "corelib/runtime/OcspStapling.h"
#include "corelib/runtime/Sockets.h"
#include "corelib/runtime/StringHelpers.h"
#include "corelib/runtime/TlsChainVerifier.h"
#include "corelib/runtime/TlsSessionCache.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace corelib
{

// State of one connection, owned by the caller until sslFreeConnection. The callback arguments and
// the responder verifier are borrowed pointers and must outlive it.
struct SslConnection
{
    SSL* ssl = nullptr;
    SslVerifyCallback verifyCallback = nullptr;
    void* verifyArgument = nullptr;
    SslLogCallback logCallback = nullptr;
    void* logArgument = nullptr;
    const TlsChainVerifier* responderVerifier = nullptr;
    std::string host;
    std::uint8_t mustStapleViolated = 0;
    // 0 if the leaf's key usage fits or the leaf has no such extension, 1 if it does not fit,
    // which refuses the peer, and 0xFF if it was not determined.
    std::uint8_t keyUsageVerdict = 0xFF;
    // 0 for a match or when no host was given, 1 for a mismatch, 0xFF while no leaf has been
    // checked.
    std::uint8_t hostMismatch = 0xFF;
    int staplingStatus = 0;
    bool staplingEnabled = false;
};

struct SslSharedContext
{
    SSL_CTX* context = nullptr;
    bool ciphersConfigured = false;
    // Kept so that sslCreateConnection can refuse a connection that asks for other flags than the
    // context was built with.
    std::uint32_t flags = 0;
};

namespace
{

// Provisional states set while the certificate is verified: a response is there but not yet
// judged, or none has arrived so far. onStatus replaces them with the result of the check.
constexpr int kStaplingToCheck = 1;
constexpr int kStaplingAbsent = 2;
constexpr std::uint32_t kVersionBits = 0x3F;
constexpr std::size_t kErrorTextSize = 1024;

// Guards the start and stop of the layer. It is not recursive, so nothing called under it may ask
// sslLibraryInitialized.
std::mutex g_layerMutex;
int g_connectionIndex = -1;

void logLine(const SslConnection* record, const char* format, ...) __attribute__((format(printf, 2, 3)));

void logLine(const SslConnection* record, const char* format, ...)
{
    if (record == nullptr || record->logCallback == nullptr)
        return;
    // The extra 64 bytes leave room for the prefix and suffix around a full-length OpenSSL error
    // text; longer lines are cut off by vsnprintf.
    char line[kErrorTextSize + 64];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    record->logCallback(record->logArgument, line);
}

// Null before the index exists, after sslLibraryShutdown, and for an SSL object without a record,
// so the callbacks have to check the result.
SslConnection* recordOf(const SSL* ssl)
{
    if (ssl == nullptr || g_connectionIndex < 0)
        return nullptr;
    return static_cast<SslConnection*>(SSL_get_ex_data(ssl, g_connectionIndex));
}

// Sixteen bytes hold either address form. Plain literals such as "::1" count, the bracketed
// "[::1]" does not.
bool hostIsAddress(const std::string& host)
{
    unsigned char bytes[16];
    return ::inet_pton(AF_INET, host.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// Looks for the value 5 in the TLS feature extension. That is the number of the status_request
// extension, by which a certificate demands a stapled response.
bool leafRequiresStapling(X509* leaf)
{
    auto* features = static_cast<STACK_OF(ASN1_INTEGER)*>(X509_get_ext_d2i(leaf, NID_tlsfeature, nullptr, nullptr));
    if (features == nullptr)
        return false;
    bool statusRequest = false;
    for (int i = 0; i < sk_ASN1_INTEGER_num(features); ++i)
        statusRequest = statusRequest || ASN1_INTEGER_get(sk_ASN1_INTEGER_value(features, i)) == 5;
    sk_ASN1_INTEGER_pop_free(features, ASN1_INTEGER_free);
    return statusRequest;
}

// Limits on the key usage bits of one key type. A usage is refused if it has none of atLeastOne,
// has one of noneOf, or gives values[i] under a non-zero masks[i].
struct KeyUsageRule
{
    std::uint32_t atLeastOne;
    std::uint32_t noneOf;
    std::uint32_t masks[3];
    std::uint32_t values[3];
};

const KeyUsageRule* ruleFor(int keyType)
{
    // The zero masks switch the three pair tests off. An RSA usage of 0xA0 (digital signature and
    // key encipherment) shares bits with 0x00F0 and none with 0x800F, so it passes.
    static const KeyUsageRule rsa{0x00F0, 0x800F, {0, 0, 0}, {1, 1, 1}};
    static const KeyUsageRule dsa{0x00C0, 0x803F, {0, 0, 0}, {1, 1, 1}};
    // Bits 0x0001 and 0x8000 are encipher-only and decipher-only, 0x0008 is key agreement. The
    // masks refuse both "only" bits together, and either one without key agreement: 0x0081 &
    // 0x8009 is 0x0001, a refusal.
    static const KeyUsageRule ec{0x00C8, 0x0036, {0x8001, 0x8009, 0x8009}, {0x8001, 0x0001, 0x8000}};
    static const KeyUsageRule dh{0x0008, 0x00F6, {0x8001, 0x8009, 0x8009}, {0x8001, 0x0001, 0x8000}};
    static const KeyUsageRule gost{0x00E8, 0x0006, {0x8001, 0x8029, 0x8029}, {0x8001, 0x0001, 0x8000}};
    switch (keyType)
    {
    case EVP_PKEY_RSA:
        return &rsa;
    case EVP_PKEY_DSA:
        return &dsa;
    case EVP_PKEY_EC:
        return &ec;
    case EVP_PKEY_DH:
    case EVP_PKEY_DHX:
        return &dh;
    case 811:
    case 812:
        return &gost;
    default:
        return nullptr;
    }
}

// Checks the usage first against the key type and then against the negotiated key exchange. A leaf
// without the extension is unrestricted and gets 0.
std::uint8_t keyUsageVerdictOf(const SslConnection* record, X509* leaf)
{
    if ((X509_get_extension_flags(leaf) & EXFLAG_KUSAGE) == 0)
        return 0;
    EVP_PKEY* key = X509_get0_pubkey(leaf);
    if (key == nullptr)
        return 0xFF;
    const std::uint32_t bits = X509_get_key_usage(leaf);
    const int keyType = EVP_PKEY_get_base_id(key);
    logLine(record, "SSL: KeyUsage: 0x%X, PubKeyType: %d", bits, keyType);
    if (const KeyUsageRule* rule = ruleFor(keyType))
    {
        if ((rule->atLeastOne != 0 && (bits & rule->atLeastOne) == 0) || (bits & rule->noneOf) != 0)
            return 1;
        for (int i = 0; i < 3; ++i)
            if (rule->masks[i] != 0 && (bits & rule->masks[i]) == rule->values[i])
                return 1;
    }
    int kind = 0;
    const char* exchange = sslKeyExchangeName(record, &kind);
    // Ephemeral exchanges need digital signature (0x80), and so does kind 0, which TLS 1.3 ciphers
    // give because they name no exchange. Kinds 1, 16 and 512 need key encipherment (0x20). Other
    // kinds keep all bits set, which a key usage cannot meet, so they end in 1.
    std::uint32_t required = 0xFFFFFFFFu;
    if (kind == 0 || kind == 2 || kind == 4)
        required = 0x80;
    else if (kind == 1 || kind == 16 || kind == 512)
        required = 0x20;
    logLine(record, "SSL: AlgKeyX: %s, KeyUsageReq: 0x%X", exchange, required);
    return (bits & required) == required ? 0 : 1;
}

// Records the three verdicts about the leaf without refusing anything itself. It reads
// staplingStatus, so that has to be set before the call.
void checkLeaf(SslConnection* record, X509* leaf)
{
    const int status = record->staplingStatus;
    const bool unstapled = status == kStaplingAbsent || status == kStaplingNone || status == kStaplingOutOfDate ||
                           (status >= 500 && status <= 599);
    record->mustStapleViolated = unstapled && leafRequiresStapling(leaf) ? 1 : 0;
    record->keyUsageVerdict = keyUsageVerdictOf(record, leaf);
    // A leading dot is settled here as a mismatch, because X509_check_host would take such a name
    // as matching any subdomain. Addresses go to the IP check, since they are compared with other
    // entries of the certificate than host names are.
    if (record->host.empty())
        record->hostMismatch = 0;
    else if (record->host.front() == '.')
        record->hostMismatch = 1;
    else
    {
        const int matched = hostIsAddress(record->host)
                                ? X509_check_ip_asc(leaf, record->host.c_str(), 0)
                                : X509_check_host(leaf, record->host.c_str(), record->host.size(), 0, nullptr);
        record->hostMismatch = matched == 1 ? 0 : 1;
    }
}

// Leaf checks, then the caller's verifier; true accepts. A key that may not serve the negotiated exchange is
// refused as well: recording it alone would let such a peer through.
bool judgePeer(SslConnection* record, STACK_OF(X509) * chain)
{
    if (record->verifyCallback == nullptr)
        return false;
    // Without a chain there is no leaf to check; the callback gets null and decides by itself.
    if (chain == nullptr || sk_X509_num(chain) == 0)
        return record->verifyCallback(nullptr, record->host.c_str(), record->verifyArgument) == 0;
    checkLeaf(record, sk_X509_value(chain, 0));
    if (record->keyUsageVerdict == 1)
        return false;
    return record->verifyCallback(chain, record->host.c_str(), record->verifyArgument) == 0;
}

// The security level's floor for the keys of the peer's chain, which OpenSSL checks only in the chain
// verification that the connection's own verifier replaces: 80, 112, 128, 192 and 256 bits for levels 1 to 5.
bool chainMeetsSecurityLevel(SSL* ssl, STACK_OF(X509) * chain)
{
    // Indexed by level. An RSA key of 2048 bits counts as 112 bits, so it passes level 2 and fails
    // level 3.
    static constexpr int kMinimumBits[] = {0, 80, 112, 128, 192, 256};
    const int level = SSL_get_security_level(ssl);
    if (level <= 0 || chain == nullptr)
        return true;
    const int minimum = kMinimumBits[level > 5 ? 5 : level];
    for (int i = 0; i < sk_X509_num(chain); ++i)
    {
        EVP_PKEY* key = X509_get0_pubkey(sk_X509_value(chain, i));
        if (key == nullptr || EVP_PKEY_get_security_bits(key) < minimum)
            return false;
    }
    return true;
}

// Replaces OpenSSL's own chain verification; 1 accepts and 0 ends the handshake. The untrusted
// list of the store is the chain as the peer sent it, with the leaf first.
int onCertificateVerify(X509_STORE_CTX* store, void* /*argument*/)
{
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    SslConnection* record = recordOf(ssl);
    if (record == nullptr)
        return 0;
    if (record->staplingEnabled)
    {
        // Notes whether a response has arrived yet, before judgePeer reads the status. In TLS 1.2
        // it comes later, so "absent" is not final here and the must-staple verdict refuses nobody
        // at this point.
        const unsigned char* stapled = nullptr;
        record->staplingStatus = SSL_get_tlsext_status_ocsp_resp(ssl, &stapled) > 0 && stapled != nullptr
                                     ? kStaplingToCheck
                                     : kStaplingAbsent;
    }
    if (!chainMeetsSecurityLevel(ssl, X509_STORE_CTX_get0_untrusted(store)))
    {
        // The error set here chooses the alert that OpenSSL sends to the peer.
        X509_STORE_CTX_set_error(store, X509_V_ERR_EE_KEY_TOO_SMALL);
        return 0;
    }
    if (judgePeer(record, X509_STORE_CTX_get0_untrusted(store)))
        return 1;
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
}

// Empties the thread's error queue as well as logging it, because SSL_get_error would take
// leftovers for errors of the next operation.
void logQueuedErrors(const SslConnection* record)
{
    while (const unsigned long error = ERR_get_error())
    {
        char text[kErrorTextSize];
        ERR_error_string_n(error, text, sizeof(text));
        logLine(record, "SSL: %s (ERR)", text);
    }
}

// The stapled status arrives after the certificate in TLS 1.2, so it is judged here, once OpenSSL has it.
int onStatus(SSL* ssl, void* /*argument*/)
{
    SslConnection* record = recordOf(ssl);
    if (record == nullptr || !record->staplingEnabled)
        return 1;
    // While this is false, a nested status callback returns at once and onCertificateVerify leaves
    // staplingStatus alone. It is set again before returning.
    record->staplingEnabled = false;
    STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl);
    record->staplingStatus = sslCheckStapling(ssl, record->responderVerifier, chain);
    logQueuedErrors(record);
    int answer = 1;
    if (record->staplingStatus != kStaplingGood)
    {
        // A responder that reports the leaf revoked, or a leaf that demands a staple it did not get, ends
        // the handshake.
        const bool accepted = judgePeer(record, chain);
        answer = accepted && record->staplingStatus != kStaplingNotGood && record->mustStapleViolated == 0 ? 1 : 0;
    }
    record->staplingEnabled = true;
    // An answer of 0 makes OpenSSL fail with "invalid status response", a text that sslMapResult
    // turns into kSslVerifyFailed.
    return answer;
}

void onInfo(const SSL* ssl, int where, int value)
{
    const SslConnection* record = recordOf(ssl);
    if (record == nullptr || record->logCallback == nullptr)
        return;
    if ((where & SSL_CB_ALERT) != 0)
        logLine(record, "SSL: %s:%s (%s)", SSL_alert_type_string_long(value), SSL_alert_desc_string_long(value),
                (where & SSL_CB_READ) != 0 ? "read" : "write");
    else if ((where & SSL_CB_LOOP) != 0 && SSL_get_state(ssl) == TLS_ST_CW_CERT &&
             SSL_CTX_get_client_cert_cb(SSL_get_SSL_CTX(ssl)) == nullptr)
        logLine(record, "SSL: client cert callback not set, but required (ERR)");
}

// A negative answer suspends the handshake with SSL_ERROR_WANT_X509_LOOKUP, which sslMapResult
// reports as kSslWantsCertificate.
int suspendOnClientCertificate(SSL* /*ssl*/, X509** /*certificate*/, EVP_PKEY** /*key*/)
{
    return -1;
}

// A context for the flags, with every callback of the layer; null when the flags cannot be served.
SSL_CTX* makeContext(std::uint32_t flags, int* failure)
{
    if ((flags & kSslServerRole) != 0)
    {
        *failure = kSslNotSupported;
        return nullptr;
    }
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr)
    {
        *failure = kSslOutOfMemory;
        return nullptr;
    }
    // The flags permit versions while OpenSSL's options forbid them, so each missing flag adds an
    // option. With just kSslAllowTls12 set, the other four versions are switched off.
    std::uint64_t options = 0;
    if ((flags & kSslAllowSsl3) == 0)
        options |= SSL_OP_NO_SSLv3;
    if ((flags & kSslAllowTls10) == 0)
        options |= SSL_OP_NO_TLSv1;
    if ((flags & kSslAllowTls11) == 0)
        options |= SSL_OP_NO_TLSv1_1;
    if ((flags & kSslAllowTls12) == 0)
        options |= SSL_OP_NO_TLSv1_2;
    if ((flags & kSslAllowTls13) == 0)
        options |= SSL_OP_NO_TLSv1_3;
    SSL_CTX_set_options(context, options);
    if ((flags & kSslSuspendOnClientCertificate) != 0)
        SSL_CTX_set_client_cert_cb(context, suspendOnClientCertificate);
    SSL_CTX_set_info_callback(context, onInfo);
    // Turns on client-side caching, which OpenSSL leaves off by default, and keeps sessions out of
    // its internal store. Without this mode the callback set below is not called for a client.
    if ((flags & kSslExternalSessionCache) != 0)
        SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL |
                                                    SSL_SESS_CACHE_NO_AUTO_CLEAR);
    SSL_CTX_sess_set_new_cb(context, sessionCacheOnNewSession);
    // With SSL_VERIFY_PEER a refusal by onCertificateVerify ends the handshake; with
    // SSL_VERIFY_NONE a client would carry on in spite of it.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(context, onCertificateVerify, nullptr);
    if ((flags & kSslRequestStapling) != 0)
        SSL_CTX_set_tlsext_status_cb(context, onStatus);
    return context;
}

// Empties the outgoing buffer into the socket, in pieces of at most 16384 bytes: 20000 pending
// bytes go as 16384 and 3616. The time-out applies to each piece, not to the whole.
int flushOutgoing(SslConnection* connection, int socket, int milliseconds)
{
    unsigned char chunk[16384];
    while (sslOutgoingPending(connection) > 0)
    {
        std::size_t length = sizeof(chunk);
        if (sslTakeOutgoing(connection, chunk, &length) != 0)
            return kSslFailure;
        if (sockSendTimed(socket, chunk, length, 0, milliseconds) != static_cast<int>(length))
            return kSslFailure;
    }
    return 0;
}

}  // namespace

// Answers 0 for an accepted chain, the convention that judgePeer expects of a verify callback. The
// argument, when given, must be a TlsChainVerifier; without one a verifier shared by the process
// is built on first use.
int sslDefaultVerify(stack_st_X509* chain, const char* host, void* argument)
{
    static const TlsChainVerifier systemRoots;
    const auto* verifier = argument != nullptr ? static_cast<const TlsChainVerifier*>(argument) : &systemRoots;
    return verifier->verify(chain, host != nullptr ? host : "") ? 0 : 1;
}

// May be called repeatedly: once the index exists, further calls change nothing. Any failure
// leaves the index negative, so a later call tries again.
int sslLibraryInitializeEx()
{
    const std::lock_guard<std::mutex> lock(g_layerMutex);
    if (g_connectionIndex >= 0)
        return 0;
    if (OPENSSL_init_ssl(0, nullptr) != 1)
        return kSslLibraryMissing;
    g_connectionIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return g_connectionIndex >= 0 ? 0 : kSslFailure;
}

// Connections made earlier keep their record under the old index, so callbacks can no longer find
// it. Shut down after their handshakes are over.
void sslLibraryShutdown()
{
    const std::lock_guard<std::mutex> lock(g_layerMutex);
    sessionCacheClear();
    // OpenSSL's indexes live as long as the library: the next start takes a fresh one.
    g_connectionIndex = -1;
}

bool sslLibraryInitialized()
{
    const std::lock_guard<std::mutex> lock(g_layerMutex);
    return g_connectionIndex >= 0;
}

// The output pointer is written on success alone, and the caller then frees the context with
// sslFreeSharedContext.
int sslCreateSharedContext(SslSharedContext** context, std::uint32_t flags)
{
    if (context == nullptr)
        return kSslInvalidArgument;
    int failure = 0;
    SSL_CTX* made = makeContext(flags, &failure);
    if (made == nullptr)
        return failure;
    auto* shared = new (std::nothrow) SslSharedContext;
    if (shared == nullptr)
    {
        SSL_CTX_free(made);
        return kSslOutOfMemory;
    }
    shared->context = made;
    shared->flags = flags;
    *context = shared;
    return 0;
}

// Works while connections made from the context still exist, because OpenSSL counts the references
// to it.
void sslFreeSharedContext(SslSharedContext* context)
{
    if (context == nullptr)
        return;
    SSL_CTX_free(context->context);  // connections hold their own references
    delete context;
}

int sslSetCipherIds(SslConnection* connection, const std::uint16_t* cipherIds, std::size_t count)
{
    if (connection == nullptr || (cipherIds == nullptr && count > 0))
        return kSslInvalidArgument;
    // Opens the list wide first, since the search below can find only ciphers that the connection
    // currently has.
    if (SSL_set_cipher_list(connection->ssl, "ALL") != 1)
        return kSslInvalidArgument;
    static const char* const kOlderVersions[] = {"TLSv1.2",  "TLSv1.1", "TLSv1.0", "SSLv3",
                                                 "DTLSv0.9", "DTLSv1",  "DTLSv1.2"};
    std::string modern;
    std::string older;
    STACK_OF(SSL_CIPHER)* ciphers = SSL_get_ciphers(connection->ssl);
    for (std::size_t i = 0; i < count; ++i)
    {
        const SSL_CIPHER* found = nullptr;
        for (int c = 0; c < sk_SSL_CIPHER_num(ciphers) && found == nullptr; ++c)
            if ((SSL_CIPHER_get_protocol_id(sk_SSL_CIPHER_value(ciphers, c)) & 0xFFFF) == cipherIds[i])
                found = sk_SSL_CIPHER_value(ciphers, c);
        // Numbers that this OpenSSL build does not offer are passed over instead of failing the
        // call.
        if (found == nullptr)
            continue;
        const char* version = SSL_CIPHER_get_version(found);
        if (std::strcmp(version, "TLSv1.3") == 0)
        {
            modern += SSL_CIPHER_get_name(found);
            modern += ':';
            continue;
        }
        bool known = false;
        for (const char* older_version : kOlderVersions)
            known = known || std::strcmp(version, older_version) == 0;
        if (!known)
            return kSslInvalidArgument;
        older += SSL_CIPHER_get_name(found);
        older += ':';
    }
    if (!older.empty())
    {
        // Drops the colon left behind the last name.
        older.pop_back();
        if (SSL_set_cipher_list(connection->ssl, older.c_str()) != 1)
            return kSslInvalidArgument;
    }
    else if (SSL_set_min_proto_version(connection->ssl, TLS1_3_VERSION) != 1)  // no older cipher was asked for
        return kSslInvalidArgument;
    // Without a TLS 1.3 suite that version is switched off, as the empty suite list set below
    // would leave it nothing to offer.
    if (modern.empty())
        SSL_set_options(connection->ssl, SSL_OP_NO_TLSv1_3);
    else
        modern.pop_back();
    return SSL_set_ciphersuites(connection->ssl, modern.c_str()) == 1 ? 0 : kSslInvalidArgument;
}

// Builds the record, its SSL object and the two memory buffers. The output pointer is written
// after the last step that can fail, so a failure leaves it untouched and frees what was made.
int sslCreateConnection(SslConnection** connection, SslSharedContext* shared, std::uint32_t flags,
                        const char16_t* serverName, const std::uint16_t* cipherIds, std::size_t cipherCount,
                        SslVerifyCallback verifier, void* verifierArgument)
{
    if (connection == nullptr)
        return kSslInvalidArgument;
    if ((flags & kSslServerRole) != 0)
        return kSslNotSupported;
    if (!sslLibraryInitialized())
    {
        const int started = sslLibraryInitializeEx();
        if (started != 0)
            return started;
    }
    SSL_CTX* context = nullptr;
    if (shared != nullptr)
    {
        // A shared context already has its versions and callbacks built in, so other flags could
        // not take effect and are refused.
        if (shared->flags != flags)
            return kSslContextMismatch;
        context = shared->context;
    }
    else
    {
        int failure = 0;
        context = makeContext(flags, &failure);
        if (context == nullptr)
            return failure;
    }
    auto* record = new (std::nothrow) SslConnection;
    SSL* ssl = record != nullptr ? SSL_new(context) : nullptr;
    if (shared == nullptr)
        SSL_CTX_free(context);  // the connection keeps its own reference
    if (ssl == nullptr)
    {
        delete record;
        return kSslOutOfMemory;
    }
    record->ssl = ssl;
    record->verifyCallback = verifier != nullptr ? verifier : sslDefaultVerify;
    // An argument without a verifier is dropped, because sslDefaultVerify would read it as a
    // TlsChainVerifier.
    record->verifyArgument = verifier != nullptr ? verifierArgument : nullptr;
    // The default verifier over given roots also judges the chain of a stapled response's signer.
    if (record->verifyCallback == sslDefaultVerify)
        record->responderVerifier = static_cast<const TlsChainVerifier*>(record->verifyArgument);
    const auto fail = [&](int code) {
        SSL_free(ssl);
        delete record;
        return code;
    };
    // The caller's ciphers come first. Otherwise connections that allow TLS 1.1 or newer get
    // OpenSSL's default list with exclusions, and those limited to older versions a list that also
    // includes 3DES.
    if (shared == nullptr || !shared->ciphersConfigured)
    {
        if (cipherIds != nullptr && cipherCount > 0)
        {
            if (sslSetCipherIds(record, cipherIds, cipherCount) != 0)
                return fail(kSslInvalidArgument);
        }
        else if ((flags & (kSslAllowTls11 | kSslAllowTls12 | kSslAllowTls13)) != 0)
        {
            if (SSL_set_cipher_list(ssl, "DEFAULT:!aGOST:!CHACHA20") != 1 ||
                SSL_set_ciphersuites(ssl, "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256") != 1)
                return fail(kSslFailure);
        }
        else if (SSL_set_cipher_list(ssl, "ALL:-COMPLEMENTOFDEFAULT:!eNULL:!aNULL:!aGOST:3DES:!DSS") != 1)
            return fail(kSslFailure);
    }
    if ((flags & kSslRequestStapling) != 0)
        record->staplingEnabled = SSL_set_tlsext_status_type(ssl, TLSEXT_STATUSTYPE_ocsp) == 1;
    if (serverName != nullptr && *serverName != u'\0')
    {
        char name[256];
        wideToAnsi(serverName, name, sizeof(name));
        record->host = name;
        // Names in SNI are host names only; an address is still checked against the leaf.
        if (!hostIsAddress(record->host) && SSL_set_tlsext_host_name(ssl, name) != 1)
            return fail(kSslInvalidArgument);
    }
    sessionCacheOffer(ssl);
    // An empty memory buffer makes OpenSSL report that it wants to read, which is the signal to
    // fetch more bytes from the peer.
    BIO* incoming = BIO_new(BIO_s_mem());
    BIO* outgoing = BIO_new(BIO_s_mem());
    if (incoming == nullptr || outgoing == nullptr)
    {
        BIO_free(incoming);
        BIO_free(outgoing);
        return fail(kSslOutOfMemory);
    }
    // From here the SSL object owns both buffers, so the failure path below must not free them
    // separately; SSL_free does it.
    SSL_set_bio(ssl, incoming, outgoing);
    if (SSL_set_ex_data(ssl, g_connectionIndex, record) != 1)
        return fail(kSslOutOfMemory);
    *connection = record;
    return 0;
}

void sslFreeConnection(SslConnection* connection)
{
    if (connection == nullptr)
        return;
    // Releases the two memory buffers too, and the connection's reference to its context. The
    // socket is not touched.
    SSL_free(connection->ssl);
    delete connection;
}

void sslSetResponderVerifier(SslConnection* connection, const TlsChainVerifier* verifier)
{
    if (connection != nullptr)
        connection->responderVerifier = verifier;
}

// Sets the level that chainMeetsSecurityLevel reads during the handshake, so it has to be called
// before the peer's certificate arrives.
int sslSetSecurityLevel(SslConnection* connection, int level)
{
    if (connection == nullptr || connection->ssl == nullptr || level < 0 || level > 5)
        return kSslInvalidArgument;
    SSL_set_security_level(connection->ssl, level);
    return 0;
}

void sslSetLogCallback(SslConnection* connection, SslLogCallback callback, void* argument)
{
    if (connection == nullptr)
        return;
    connection->logCallback = callback;
    connection->logArgument = argument;
}

// Produces the first handshake message in the outgoing buffer. A result of 0 means that nothing
// has failed yet, not that the handshake is done; sslHandshakeFinished tells that.
int sslStartHandshake(SslConnection* connection)
{
    if (connection == nullptr)
        return kSslInvalidArgument;
    SSL_set_connect_state(connection->ssl);
    // SSL_get_error looks at the thread's error queue, so an old entry would make a mere wait for
    // input look like a failure.
    ERR_clear_error();
    return sslMapResult(connection, SSL_do_handshake(connection->ssl), true);
}

int sslPutIncoming(SslConnection* connection, const void* bytes, std::size_t length)
{
    if (connection == nullptr || bytes == nullptr || length > static_cast<std::size_t>(INT32_MAX))
        return kSslInvalidArgument;
    // Read before the bytes go in: during the handshake they have to drive it on, afterwards they
    // just wait in the buffer for the next read.
    const bool finished = SSL_is_init_finished(connection->ssl) == 1;
    if (length > 0 && BIO_write(SSL_get_rbio(connection->ssl), bytes, static_cast<int>(length)) < 0)
        return kSslIncomingFailed;
    if (finished)
        return 0;  // records after the handshake are processed as they are read
    ERR_clear_error();
    return sslMapResult(connection, SSL_do_handshake(connection->ssl), true);
}

// The length is the buffer's capacity on entry and the number of bytes taken on return.
int sslTakeOutgoing(SslConnection* connection, void* buffer, std::size_t* length)
{
    if (connection == nullptr || buffer == nullptr || length == nullptr)
        return kSslInvalidArgument;
    const int got =
        BIO_read(SSL_get_wbio(connection->ssl), buffer, static_cast<int>(std::min<std::size_t>(*length, INT32_MAX)));
    *length = got > 0 ? static_cast<std::size_t>(got) : 0;
    // BIO_read answers negative for an empty buffer as well; with nothing pending that counts as
    // success with length 0.
    return got < 0 && BIO_ctrl_pending(SSL_get_wbio(connection->ssl)) > 0 ? kSslFailure : 0;
}

int sslRead(SslConnection* connection, void* buffer, std::size_t* length)
{
    if (connection == nullptr || buffer == nullptr || length == nullptr)
        return kSslInvalidArgument;
    ERR_clear_error();
    const int got = SSL_read(connection->ssl, buffer, static_cast<int>(std::min<std::size_t>(*length, INT32_MAX)));
    *length = got > 0 ? static_cast<std::size_t>(got) : 0;
    return got < 0 ? kSslFailure : 0;
}

int sslWrite(SslConnection* connection, const void* bytes, std::size_t length)
{
    if (connection == nullptr || bytes == nullptr || length == 0 || length > static_cast<std::size_t>(INT32_MAX))
        return kSslInvalidArgument;
    ERR_clear_error();
    return SSL_write(connection->ssl, bytes, static_cast<int>(length)) < 1 ? kSslWriteFailed : 0;
}

std::size_t sslReadablePending(SslConnection* connection)
{
    if (connection == nullptr)
        return 0;
    // SSL_pending counts bytes of records already decrypted. Peeking at one byte makes OpenSSL
    // process a record that is waiting in the incoming buffer without consuming its data, and
    // errors of this probe are dropped.
    unsigned char byte = 0;
    ERR_clear_error();
    SSL_peek(connection->ssl, &byte, 1);
    ERR_clear_error();
    return static_cast<std::size_t>(SSL_pending(connection->ssl));
}

std::size_t sslOutgoingPending(SslConnection* connection)
{
    return connection != nullptr ? BIO_ctrl_pending(SSL_get_wbio(connection->ssl)) : 0;
}

// Turns an OpenSSL result into a number of this layer; it must follow the operation directly,
// since SSL_get_error depends on its state. Without a connection a result below 1 is treated as a
// protocol error.
int sslMapResult(SslConnection* connection, int result, bool inHandshake)
{
    if (result >= 1)
        return 0;
    const int kind = connection != nullptr ? SSL_get_error(connection->ssl, result) : SSL_ERROR_SSL;
    switch (kind)
    {
    case SSL_ERROR_SSL: {
        int answer = kSslFailure;
        // Reads the whole queue so that each entry is logged and none is left for the next
        // operation. When several texts match, the last one decides the answer.
        while (const unsigned long error = ERR_get_error())
        {
            char text[kErrorTextSize];
            ERR_error_string_n(error, text, sizeof(text));
            logLine(connection, "SSL: %s (ERR)", text);
            if (std::strstr(text, "certificate verify failed") != nullptr ||
                std::strstr(text, "invalid status response") != nullptr)
                answer = kSslVerifyFailed;
            else if (std::strstr(text, "ssl/tls alert bad certificate") != nullptr)
                answer = kSslBadCertificate;
            else if (std::strstr(text, "tlsv1 alert unknown ca") != nullptr)
                answer = kSslUnknownCa;
        }
        return answer;
    }
    case SSL_ERROR_WANT_READ:
        // Waiting for the peer is the normal course of a handshake, so it is no error there.
        // Outside of it the answer tells a finished connection from one that is still negotiating.
        if (inHandshake)
            return 0;
        return connection == nullptr || SSL_is_init_finished(connection->ssl) == 1 ? kSslWantsRead
                                                                                   : kSslHandshakeContinues;
    case SSL_ERROR_WANT_X509_LOOKUP:
        return kSslWantsCertificate;
    default:
        return 0;
    }
}

bool sslHandshakeFinished(const SslConnection* connection)
{
    return connection != nullptr && SSL_is_init_finished(connection->ssl) == 1;
}

std::uint8_t sslKeyUsageVerdict(const SslConnection* connection)
{
    return connection != nullptr ? connection->keyUsageVerdict : 0xFF;
}

std::uint8_t sslHostMismatch(const SslConnection* connection)
{
    return connection != nullptr ? connection->hostMismatch : 0xFF;
}

std::uint8_t sslMustStapleViolated(const SslConnection* connection)
{
    return connection != nullptr ? connection->mustStapleViolated : 0;
}

int sslStaplingStatus(const SslConnection* connection)
{
    return connection != nullptr ? connection->staplingStatus : 0;
}

bool sslSessionReused(const SslConnection* connection)
{
    return connection != nullptr && SSL_session_reused(connection->ssl) == 1;
}

ssl_st* sslHandle(SslConnection* connection)
{
    return connection != nullptr ? connection->ssl : nullptr;
}

// Returns a static name that the caller must not free, and the kind number that keyUsageVerdictOf
// works with. Unlisted exchanges give "UNKNOWN" and 0.
const char* sslKeyExchangeName(const SslConnection* connection, int* kind)
{
    const SSL_CIPHER* cipher = nullptr;
    if (connection != nullptr)
    {
        // While the certificate is being judged, the chosen cipher is still pending and not yet in
        // use, so the pending one is asked for first.
        cipher = SSL_get_pending_cipher(connection->ssl);
        if (cipher == nullptr)
            cipher = SSL_get_current_cipher(connection->ssl);
    }
    struct Exchange
    {
        int nid;
        const char* name;
        int kind;
    };
    static const Exchange kExchanges[] = {{NID_kx_rsa, "rsa", 1},
                                          {NID_kx_dhe, "DHE", 2},
                                          {NID_kx_ecdhe, "ECDHE", 4},
                                          {NID_kx_psk, "PSK", 8},
                                          {NID_kx_rsa_psk, "RSAPSK", 64},
                                          {NID_kx_dhe_psk, "DHEPSK", 256},
                                          {NID_kx_ecdhe_psk, "ECDHEPSK", 128},
                                          {NID_kx_srp, "SRP", 32},
                                          {NID_kx_gost, "GOST", 16},
                                          {NID_kx_gost18, "GOST18", 512}};
    const int nid = cipher != nullptr ? SSL_CIPHER_get_kx_nid(cipher) : NID_undef;
    for (const Exchange& exchange : kExchanges)
        if (exchange.nid == nid)
        {
            if (kind != nullptr)
                *kind = exchange.kind;
            return exchange.name;
        }
    if (kind != nullptr)
        *kind = 0;
    return "UNKNOWN";
}

// Alternates between sending what OpenSSL has produced and feeding it what the peer sends, until
// the handshake ends. The time-out applies to each transfer, so the whole may take longer.
int sslHandshakeOverSocket(SslConnection* connection, int socket, int milliseconds)
{
    if (connection == nullptr || socket < 0)
        return kSslInvalidArgument;
    int answer = sslStartHandshake(connection);
    unsigned char chunk[16384];
    while (true)
    {
        // A refusal still leaves an alert for the peer.
        const int flushed = flushOutgoing(connection, socket, milliseconds);
        // The handshake's own failure is reported before a failed send, because it is the cause
        // worth knowing.
        if (answer != 0 && answer != kSslHandshakeContinues)
            return answer;
        if (flushed != 0)
            return flushed;
        if (sslHandshakeFinished(connection))
            return 0;
        const int got = sockReceiveTimed(socket, chunk, sizeof(chunk), 0, milliseconds);
        // A peer that closes the connection (0) before the handshake is complete is a failure,
        // just like a time-out.
        if (got <= 0)
            return kSslFailure;
        answer = sslPutIncoming(connection, chunk, static_cast<std::size_t>(got));
    }
}

// Encrypts the bytes into the outgoing buffer and then sends that buffer. A length of 0 is
// answered first, because sslWrite refuses it.
int sslSendOverSocket(SslConnection* connection, int socket, const void* bytes, std::size_t length, int milliseconds)
{
    if (length == 0)
        return 0;
    const int written = sslWrite(connection, bytes, length);
    if (written != 0)
        return written;
    return flushOutgoing(connection, socket, milliseconds);
}

// Returns the number of bytes read, 0 at the end of the data and -1 on failure. Data already
// buffered is returned without touching the socket.
int sslReceiveOverSocket(SslConnection* connection, int socket, void* buffer, std::size_t size, int milliseconds)
{
    if (connection == nullptr || buffer == nullptr || size == 0)
        return -1;
    unsigned char chunk[16384];
    while (true)
    {
        ERR_clear_error();
        const int got = SSL_read(connection->ssl, buffer, static_cast<int>(std::min<std::size_t>(size, INT32_MAX)));
        if (got > 0)
            return got;
        // Asked before flushing, because the calls made there could disturb the state that
        // SSL_get_error examines.
        const int kind = SSL_get_error(connection->ssl, got);
        // A read can also produce output, such as an alert or the answer to a key update, and the
        // peer may be waiting for it.
        if (flushOutgoing(connection, socket, milliseconds) != 0)
            return -1;
        if (kind == SSL_ERROR_ZERO_RETURN)
            return 0;
        if (kind != SSL_ERROR_WANT_READ)
            return -1;
        // OpenSSL needs more bytes for a whole record, so one piece is received and the read tried
        // again. A large record may take several rounds, each with the full time-out.
        const int received = sockReceiveTimed(socket, chunk, sizeof(chunk), 0, milliseconds);
        if (received < 0)
            return -1;
        if (received == 0)
            return 0;
        if (BIO_write(SSL_get_rbio(connection->ssl), chunk, received) != received)
            return -1;
    }
}

}  // namespace corelib
