#pragma once

#include <cstdint>

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/hash/IHashAlgorithm.h"

namespace corelib
{

// A hash object of one algorithm. Objects are made only by createHashAlgorithm, already restarted.
class HashAlgorithm : public IHashAlgorithm
{
public:
    enum HashAlgorithmType : std::int32_t
    {
        none = 0,
        MD2 = 1,
        MD5 = 2,
        SHA1 = 3,
        SHA224 = 4,
        SHA256 = 5,
        SHA384 = 6,
        SHA512 = 7,
        SHA512_256 = 8,
        SHA3_224 = 9,
        SHA3_256 = 10,
        SHA3_384 = 11,
        SHA3_512 = 12,
    };

    // The digest stays valid until the next restart or finish, or the object's end.
    virtual const std::uint8_t* hashValue() noexcept = 0;
    virtual std::uint64_t hashSize() const noexcept = 0;
    virtual HashAlgorithmType hashType() const noexcept = 0;

    // False when data holds no storage (nothing is hashed) or the digest cannot be copied.
    bool computeHash(const ByteArray& data, ByteArray& digest) noexcept;
    // Null for null data.
    const std::uint8_t* computeHash(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept;
    bool getHash(ByteArray& digest) noexcept;

    // The PKCS #1 v1.5 encoding 00 01 FF.. 00 T of a digest, T its DigestInfo (with or without NULL
    // parameters) or, when asked for or when the type has no digest identifier, the bare digest.
    bool encodePkcs1v15(const ByteArray& digest, std::int64_t encodedLength, ByteArray& output, bool withDigestInfo,
                        bool withNullParameters) noexcept;
    // The EMSA-PSS encoding check of an encoded message EM for the digest mHash, with MGF1 over this hash.
    bool verifyPssEncoding(const ByteArray& mHash, const ByteArray& encoded, std::uint64_t emBits,
                           std::int64_t saltLength) noexcept;
};

// Empty for a type outside 1 to 12 and on allocation failure.
CountedPtr<HashAlgorithm> createHashAlgorithm(HashAlgorithm::HashAlgorithmType type) noexcept;
// The hashes PSS signatures are taken with: SHA-1 and SHA-256, -384 and -512.
bool isPssHashType(HashAlgorithm::HashAlgorithmType type) noexcept;
// Digest length of a type; 0 for a type outside 1 to 12.
std::uint64_t hashSizeOf(HashAlgorithm::HashAlgorithmType type) noexcept;

}  // namespace corelib
