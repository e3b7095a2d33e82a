#pragma once

struct ssl_st;
struct stack_st_X509;

namespace corelib
{

class TlsChainVerifier;

// Stapling status values.
inline constexpr int kStaplingGood = 200;
inline constexpr int kStaplingVerifyingIssuer = 201;
inline constexpr int kStaplingVerifyingDelegate = 202;
inline constexpr int kStaplingNone = 3;
inline constexpr int kStaplingOutOfDate = 311;
inline constexpr int kStaplingNoResponder = 400;
inline constexpr int kStaplingResponderChain = 401;
inline constexpr int kStaplingNoVerifier = 402;
inline constexpr int kStaplingUndecodable = 500;
inline constexpr int kStaplingNoSigningUsage = 502;
inline constexpr int kStaplingBadSignature = 503;
inline constexpr int kStaplingResponderRejected = 504;
inline constexpr int kStaplingForeignResponder = 505;
inline constexpr int kStaplingNotGood = 510;

// Decides from the stapled OCSP response alone whether the leaf of the peer chain (leaf first) is reported
// good by a responder entitled to speak for its issuer, whose own chain the verifier accepts. 200 only then.
int sslCheckStapling(ssl_st* connection, const TlsChainVerifier* responderVerifier, stack_st_X509* peerChain);

}  // namespace corelib
