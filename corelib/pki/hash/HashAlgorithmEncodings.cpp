// The RSA signature encodings a hash object takes part in (PKCS #1 v1.5 and EMSA-PSS with MGF1).
#include <cstring>

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/hash/HashOids.h"

namespace corelib
{

bool isPssHashType(HashAlgorithm::HashAlgorithmType type) noexcept
{
    return type == HashAlgorithm::SHA1 || type == HashAlgorithm::SHA256 || type == HashAlgorithm::SHA384 ||
           type == HashAlgorithm::SHA512;
}

// Builds T first and then fits the padding around it. output is assigned last, so a false return
// leaves it as it was.
bool HashAlgorithm::encodePkcs1v15(const ByteArray& digest, std::int64_t encodedLength, ByteArray& output,
                                   bool withDigestInfo, bool withNullParameters) noexcept
{
    // The identifier is taken from hashType, so a digest of another length would be labelled with
    // a hash that cannot have made it.
    if (static_cast<std::uint64_t>(digest.GetLength()) != hashSize())
        return false;
    ByteArray t = digest;
    const char* oid = digestOidOf(hashType());
    if (withDigestInfo && oid != nullptr)
    {
        ByteArray oidBytes;
        if (!EncodeOid(oid, oidBytes))
            return false;
        CountedPtr<ASN1> oidElement = ASN1::Parse(oidBytes, true);
        if (!oidElement)
            return false;
        // The AlgorithmIdentifier holds the OID, then the NULL if asked for. With SHA-256 the
        // DigestInfo takes 51 bytes with the NULL and 49 without, so the two forms give different
        // encodings of one digest.
        ASN1 algorithm(0x30);
        if (!algorithm.AddChild(*oidElement) || (withNullParameters && !algorithm.AddChild(ASN1(0x05))))
            return false;
        ASN1 digestInfo(0x30);
        if (!digestInfo.AddChild(algorithm) || !digestInfo.AddChild(ASN1(0x04, digest)))
            return false;
        t = digestInfo.GetEncoding();
        if (!digestInfo.IsValid() || t.IsEmpty())
            return false;
    }
    // The 3 counts the leading 00 01 and the 00 before T: encodedLength 256 with a 51-byte T
    // leaves 202 bytes of FF.
    std::int64_t padding = static_cast<std::int32_t>(encodedLength) - t.GetLength() - 3;
    // Padding never drops below eight bytes, so output grows past encodedLength when T does not
    // fit: a bare 32-byte digest with encodedLength 32 gives 43 bytes.
    if (padding < 8)
        padding = 8;
    ByteArray encoded;
    if (!encoded.SetSize(t.GetLength() + padding + 3))
        return false;
    std::uint8_t* out = encoded.GetData();
    out[0] = 0x00;
    out[1] = 0x01;
    std::memset(out + 2, 0xFF, static_cast<std::size_t>(padding));
    out[2 + padding] = 0x00;
    std::memcpy(out + 3 + padding, t.GetData(), static_cast<std::size_t>(t.GetLength()));
    output = encoded;
    return true;
}

// Splits the encoded message into masked DB, H and a final BC, unmasks DB, and compares H with the
// hash of eight zero bytes, mHash and the salt found in DB. It restarts this object, so a message
// still being hashed in it is lost.
bool HashAlgorithm::verifyPssEncoding(const ByteArray& mHash, const ByteArray& encoded, std::uint64_t emBits,
                                      std::int64_t saltLength) noexcept
{
    const std::int64_t hLen = mHash.GetLength();
    const auto emLen = static_cast<std::int64_t>((emBits + 7) / 8);
    // A hash size of 0 would keep the mask loop below from ever advancing.
    if (saltLength < 0 || emLen != encoded.GetLength() || hashSize() == 0)
        return false;
    // The 2 stands for the 01 before the salt and the closing BC. Passing this also makes
    // maskLength at least saltLength + 1, which the indexing below relies on.
    if (emLen < hLen + saltLength + 2 || encoded.GetAt(emLen - 1) != 0xBC)
        return false;
    const std::int64_t maskLength = emLen - hLen - 1;
    const std::uint8_t* maskedDb = encoded.GetData();
    const std::uint8_t* h = maskedDb + maskLength;
    // Bits of the first byte that lie above emBits: 2047 gives emLen 256, topBits 1 and topMask
    // 0x80, while a multiple of 8 gives topMask 0.
    const unsigned topBits = static_cast<unsigned>(8 * static_cast<std::uint64_t>(emLen) - emBits);
    const auto topMask = static_cast<std::uint8_t>(topBits >= 8 ? 0xFF : (0xFF << (8 - topBits)) & 0xFF);
    if ((maskedDb[0] & topMask) != 0)
        return false;
    // Keeps the block counter within the four bytes it is hashed as.
    if (static_cast<std::uint64_t>(maskLength) > (std::uint64_t{1} << 32))
        return false;

    ByteArray db;
    if (!db.SetSize(maskLength))
        return false;
    std::uint8_t* dbBytes = db.GetData();
    const std::uint64_t size = hashSize();
    // With 223 masked bytes and a 32-byte hash this takes seven passes, the last using 31 bytes of
    // its digest.
    for (std::uint64_t counter = 0; counter * size < static_cast<std::uint64_t>(maskLength); ++counter)
    {
        const std::uint8_t counterBytes[4] = {
            static_cast<std::uint8_t>(counter >> 24), static_cast<std::uint8_t>(counter >> 16),
            static_cast<std::uint8_t>(counter >> 8), static_cast<std::uint8_t>(counter)};
        restart();
        update(h, 0, static_cast<std::uint64_t>(hLen));
        finish(counterBytes, 0, 4);
        const std::uint8_t* mask = hashValue();
        for (std::uint64_t i = 0; i < size && counter * size + i < static_cast<std::uint64_t>(maskLength); ++i)
        {
            const std::uint64_t at = counter * size + i;
            dbBytes[at] = static_cast<std::uint8_t>(maskedDb[at] ^ mask[i]);
        }
    }
    // Unmasking may have set the bits above emBits, so they are cleared before DB is read.
    dbBytes[0] &= static_cast<std::uint8_t>(~topMask);

    std::int64_t at = 0;
    // Stops on the last byte at the latest, so an all-zero DB is still read in range and fails the
    // 01 test.
    while (at + 1 < maskLength && dbBytes[at] == 0)
        ++at;
    if (dbBytes[at] != 0x01 || maskLength - at - 1 != saltLength)
        return false;
    const std::uint8_t zeros[8] = {};
    restart();
    update(zeros, 0, 8);
    update(mHash.GetData(), 0, static_cast<std::uint64_t>(hLen));
    // The salt is the tail of DB; with saltLength 0 finish adds no bytes.
    finish(dbBytes + maskLength - saltLength, 0, static_cast<std::uint64_t>(saltLength));
    ByteArray computed;
    return getHash(computed) && computed.EqualsBytes(hLen, h);
}

}  // namespace corelib
