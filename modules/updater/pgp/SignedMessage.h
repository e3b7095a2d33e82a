#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "modules/updater/pgp/PublicKey.h"
#include "modules/updater/pgp/Status.h"

namespace updater
{
class BinaryInputStream;
}

namespace pgp
{

// A signature packet as read: for version 3 the hashed area holds the five hashed bytes.
struct Signature
{
    std::uint8_t version = 0;
    std::uint8_t type = 0;
    std::uint8_t publicKeyAlgorithm = 0;
    std::uint8_t hashAlgorithm = 0;
    std::vector<std::uint8_t> hashed;
    std::vector<std::uint8_t> unhashed;
    std::array<std::uint8_t, 8> issuer{};
    std::array<std::uint8_t, 2> left16{};
    Mpi values[2];
};

// What one verification has seen so far.
struct VerifyContext
{
    bool onePassSelected = false;
    std::array<std::uint8_t, 13> onePass{};
    std::uint64_t onePassOffset = 0;

    bool literalFound = false;
    std::uint64_t literalOffset = 0;
    std::uint32_t literalHeaderLength = 0;
    std::uint64_t literalBodyLength = 0;
    std::uint8_t literalFormat = 0;
    std::uint8_t literalNameLength = 0;
    std::array<std::uint8_t, 255> literalName{};
    std::uint32_t literalDate = 0;

    // The outcome of the latest key certificate: kVerified once a key is certified, kNoMatch before.
    int certificateStatus = status::kNoMatch;
    CertifiedKey certified;
};

struct UserId
{
    std::uint32_t length = 0;
    const std::uint8_t* bytes = nullptr;
};

// Checks a signed update message: a key certificate (packet tag 15: format byte 1, then a version 4 public key,
// a user ID and a certification of both by one of the roots), a one-pass signature and literal data, then the
// signature of the literal content by the certified key. The certified key must carry expectedUserId when one is
// given and be created no earlier than *minimumTime when that is given and not 0. The root's certification and the
// signature of the content must hash with SHA-224, SHA-256, SHA-384 or SHA-512 (else kUnsupportedHash), and the
// content's signature and its one-pass packet must be of a binary document, type 0x00 (else
// kNoCheckableSignature). On kVerified, contentOffset and
// contentLength say where the literal content lies, counted from the stream's position at the call, and
// signingKeyTime is the certified key's creation time; on any other status the offset and length stay 0.
int verifySignedMessage(updater::BinaryInputStream* stream, const KeyList* roots, const UserId* expectedUserId,
                        const std::uint64_t* minimumTime, std::uint64_t& contentOffset, std::uint64_t& contentLength,
                        std::uint64_t& signingKeyTime);

}  // namespace pgp
