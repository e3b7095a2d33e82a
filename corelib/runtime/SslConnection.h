#pragma once

#include <cstddef>
#include <cstdint>

struct ssl_st;
struct stack_st_X509;

namespace corelib
{

class TlsChainVerifier;

// The runtime's TLS client over memory buffers: the caller owns the socket, feeds the ciphertext it received
// into the connection, sends what the connection wants sent, and reads and writes plaintext. Every operation
// answers 0 or one of the codes below.
inline constexpr int kSslFailure = 200;
inline constexpr int kSslNotSupported = 201;
inline constexpr int kSslInvalidArgument = 202;
inline constexpr int kSslOutOfMemory = 204;
inline constexpr int kSslWantsCertificate = 205;
inline constexpr int kSslWriteFailed = 207;
inline constexpr int kSslIncomingFailed = 208;
inline constexpr int kSslWantsRead = 209;
inline constexpr int kSslLibraryMissing = 210;
inline constexpr int kSslContextMismatch = 212;
inline constexpr int kSslUnknownCa = 213;
inline constexpr int kSslVerifyFailed = 214;
inline constexpr int kSslBadCertificate = 215;
// Answered by sslMapResult while the handshake still waits for the peer.
inline constexpr int kSslHandshakeContinues = 1;

// Connection flags.
inline constexpr std::uint32_t kSslAllowSsl2 = 0x01;
inline constexpr std::uint32_t kSslAllowSsl3 = 0x02;
inline constexpr std::uint32_t kSslAllowTls10 = 0x04;
inline constexpr std::uint32_t kSslAllowTls11 = 0x08;
inline constexpr std::uint32_t kSslAllowTls12 = 0x10;
inline constexpr std::uint32_t kSslAllowTls13 = 0x20;
inline constexpr std::uint32_t kSslExternalSessionCache = 0x100;
inline constexpr std::uint32_t kSslServerRole = 0x200;
inline constexpr std::uint32_t kSslSuspendOnClientCertificate = 0x1000;
inline constexpr std::uint32_t kSslRequestStapling = 0x2000;

// Judges the peer's chain (leaf first) for the host name the connection was made for (empty when none):
// 0 accepts, anything else refuses the handshake.
using SslVerifyCallback = int (*)(stack_st_X509* chain, const char* host, void* argument);
using SslLogCallback = void (*)(void* argument, const char* line);

// The default verifier: `argument` is a TlsChainVerifier, or null for one over the system roots. The chain
// must lead to a trusted root and the host name must match the leaf.
int sslDefaultVerify(stack_st_X509* chain, const char* host, void* argument);

struct SslConnection;
struct SslSharedContext;

int sslLibraryInitializeEx();
void sslLibraryShutdown();
bool sslLibraryInitialized();

// A context that connections made with the same flags may share; freed after its last connection.
int sslCreateSharedContext(SslSharedContext** context, std::uint32_t flags);
void sslFreeSharedContext(SslSharedContext* context);

// A null verifier means the default one over the system roots: a connection never goes unchecked.
int sslCreateConnection(SslConnection** connection, SslSharedContext* shared, std::uint32_t flags,
                        const char16_t* serverName, const std::uint16_t* cipherIds, std::size_t cipherCount,
                        SslVerifyCallback verifier, void* verifierArgument);
void sslFreeConnection(SslConnection* connection);
// The verifier of an OCSP responder's chain; without one a stapled response cannot be judged good.
void sslSetResponderVerifier(SslConnection* connection, const TlsChainVerifier* verifier);
void sslSetLogCallback(SslConnection* connection, SslLogCallback callback, void* argument);
// OpenSSL's security level for this connection, before its handshake: 0 to 5; anything else is refused.
int sslSetSecurityLevel(SslConnection* connection, int level);
int sslSetCipherIds(SslConnection* connection, const std::uint16_t* cipherIds, std::size_t count);

int sslStartHandshake(SslConnection* connection);
int sslPutIncoming(SslConnection* connection, const void* bytes, std::size_t length);
int sslTakeOutgoing(SslConnection* connection, void* buffer, std::size_t* length);
int sslRead(SslConnection* connection, void* buffer, std::size_t* length);
int sslWrite(SslConnection* connection, const void* bytes, std::size_t length);
std::size_t sslReadablePending(SslConnection* connection);
std::size_t sslOutgoingPending(SslConnection* connection);
int sslMapResult(SslConnection* connection, int result, bool inHandshake);
bool sslHandshakeFinished(const SslConnection* connection);

// What the checks of the peer's leaf found: 0 fine, 1 violated, 0xFF not determined.
std::uint8_t sslKeyUsageVerdict(const SslConnection* connection);
std::uint8_t sslHostMismatch(const SslConnection* connection);
std::uint8_t sslMustStapleViolated(const SslConnection* connection);
int sslStaplingStatus(const SslConnection* connection);
bool sslSessionReused(const SslConnection* connection);
ssl_st* sslHandle(SslConnection* connection);

// The key exchange of the negotiated (or pending) cipher, with its kind bit (0 and "UNKNOWN" when none).
const char* sslKeyExchangeName(const SslConnection* connection, int* kind);

// Drives a whole handshake over a connected socket, within the time-out: 0, or the failing code.
int sslHandshakeOverSocket(SslConnection* connection, int socket, int milliseconds);
// Sends plaintext, taking every record to the socket: 0 or a failure code.
int sslSendOverSocket(SslConnection* connection, int socket, const void* bytes, std::size_t length, int milliseconds);
// Receives plaintext: the count (0 when the peer closed), or -1 on failure or time-out.
int sslReceiveOverSocket(SslConnection* connection, int socket, void* buffer, std::size_t size, int milliseconds);

}  // namespace corelib
