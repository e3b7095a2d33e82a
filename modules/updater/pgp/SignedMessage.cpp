/*
 * Checks a signed OpenPGP message read from a stream and reports where its content lies.
 * verifySignedMessage walks the packets once and keeps its progress in a VerifyContext: a
 * certificate yields a signing key that a root key vouches for, a one-pass packet by that key
 * names the hash, the literal packet's content runs through that hash, and the closing signature
 * is checked against it. The packets have to come in that order. Certifications and content
 * signatures both end in checkSignature, which branches to RSA or DSA.
 */
#include "modules/updater/pgp/SignedMessage.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/dsa/DsaVerify.h"
#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/rsa/RSAImpl.h"
#include "modules/updater/BinaryInputStream.h"
#include "modules/updater/MemoryInputStream.h"
#include "modules/updater/pgp/PacketReader.h"

namespace pgp
{
namespace
{
using updater::BinaryInputStream;
using updater::MemoryInputStream;
using HashPtr = corelib::CountedPtr<corelib::HashAlgorithm>;

// Key certificates and signatures are read whole before they are parsed, so that a damaged one cannot leave the
// stream inside a packet; none of a sound message comes near this size.
constexpr std::uint64_t kMaxBufferedPacket = 64 * 1024;
// Content is read and hashed in pieces of this size, so a stack buffer is enough however long the
// literal is.
constexpr std::uint64_t kLiteralPiece = 4096;
constexpr std::uint8_t kAlgorithmRsa = 1;
constexpr std::uint8_t kAlgorithmDsa = 17;
constexpr std::uint8_t kSubpacketIssuer = 16;
constexpr std::uint8_t kSignatureBinary = 0x00;

// A stream that cannot tell counts as having nothing left, so loops over it end and nonzero
// lengths are refused.
std::uint64_t streamBytesLeft(BinaryInputStream& in)
{
    std::uint64_t count = 0;
    return in.available(count) == 0 ? count : 0;
}

// The body of a packet of at most kMaxBufferedPacket bytes that the stream still holds whole.
bool readPacketBody(BinaryInputStream& in, std::uint64_t length, std::vector<std::uint8_t>& body)
{
    // Both limits come before the resize, so a header that claims 4 GB allocates nothing. A
    // refusal here consumes nothing either, which lets verifySignedMessage skip an oversized
    // certificate from the same position.
    if (length > kMaxBufferedPacket || length > streamBytesLeft(in))
        return false;
    body.resize(static_cast<std::size_t>(length));
    return readBytes(in, body.data(), length);
}

bool skipPacketBody(BinaryInputStream& in, std::uint64_t length)
{
    if (length == 0)
        return true;
    if (length > streamBytesLeft(in))
        return false;
    // Origin 1 is the current position. If the seek fails, the bytes are read and dropped instead:
    // 10000 of them go as 4096, 4096 and 1808.
    if (in.seek(static_cast<std::int64_t>(length), 1) == 0)
        return true;
    std::uint8_t piece[kLiteralPiece];
    while (length > 0)
    {
        const std::uint64_t wanted = std::min<std::uint64_t>(length, sizeof(piece));
        if (!readBytes(in, piece, wanted))
            return false;
        length -= wanted;
    }
    return true;
}

// The first issuer subpacket of an area: 1 found, 0 none, -1 malformed.
int findIssuer(const std::vector<std::uint8_t>& area, std::array<std::uint8_t, 8>& issuer)
{
    std::size_t position = 0;
    while (position < area.size())
    {
        const std::uint8_t first = area[position];
        std::uint64_t length = 0;
        if (first < 192)
        {
            length = first;
            position += 1;
        }
        else if (first < 255)
        {
            if (area.size() - position < 2)
                return -1;
            // Unlike in a packet header, 224 to 254 also start a two-byte length here: 200 then 10
            // gives (8 << 8) + 10 + 192 = 2250.
            length = ((static_cast<std::uint64_t>(first) - 192) << 8) + area[position + 1] + 192;
            position += 2;
        }
        else
        {
            if (area.size() - position < 5)
                return -1;
            length = (static_cast<std::uint64_t>(area[position + 1]) << 24) |
                     (static_cast<std::uint64_t>(area[position + 2]) << 16) |
                     (static_cast<std::uint64_t>(area[position + 3]) << 8) | area[position + 4];
            position += 5;
        }
        // The length counts the type byte, so a subpacket has at least one byte.
        if (length == 0 || length > area.size() - position)
            return -1;
        // position is now at the type byte. Its top bit marks a subpacket as critical and is no
        // part of the type, so 0x90 is an issuer just as 0x10 is.
        if ((area[position] & 0x7F) == kSubpacketIssuer)
        {
            // The check above keeps the whole subpacket inside the area, so a length of at least 9
            // is enough for copying the 8 bytes after the type.
            if (length - 1 < 8)
                return -1;
            std::memcpy(issuer.data(), &area[position + 1], 8);
            return 1;
        }
        // The length is at least 1, so the position moves forward on each round and the loop ends.
        position += static_cast<std::size_t>(length);
    }
    return 0;
}

// An area of length 0 is valid and leaves the vector empty.
int readArea(BinaryInputStream& in, std::vector<std::uint8_t>& area)
{
    std::uint16_t length = 0;
    if (in.readU16BE(length) != 0)
        return status::kMalformed;
    area.resize(length);
    return readBytes(in, area.data(), length) ? status::kVerified : status::kMalformed;
}

// Fills the fields in packet order. After a failure the signature is only partly filled, and the
// callers drop it.
int readSignature(BinaryInputStream& in, Signature& signature)
{
    if (in.readU8(signature.version) != 0)
        return status::kMalformed;
    if (signature.version == 3)
    {
        // Version 3 hashes exactly five bytes, its type and a four-byte time, and has the issuer
        // in a fixed place, so there are no subpackets to search.
        std::uint8_t hashedLength = 0;
        if (in.readU8(hashedLength) != 0 || hashedLength != 5)
            return status::kMalformed;
        signature.hashed.resize(5);
        if (!readBytes(in, signature.hashed.data(), 5) || !readBytes(in, signature.issuer.data(), 8) ||
            in.readU8(signature.publicKeyAlgorithm) != 0 || in.readU8(signature.hashAlgorithm) != 0)
            return status::kMalformed;
        signature.type = signature.hashed[0];
    }
    else if (signature.version >= 4)
    {
        if (in.readU8(signature.type) != 0 || in.readU8(signature.publicKeyAlgorithm) != 0 ||
            in.readU8(signature.hashAlgorithm) != 0)
            return status::kMalformed;
        if (readArea(in, signature.hashed) != 0 || readArea(in, signature.unhashed) != 0)
            return status::kMalformed;
        // The hashed area is searched only when the unhashed one has no issuer; a malformed
        // unhashed area ends the search. The issuer merely selects the key to check with, and the
        // signature value still has to fit that key.
        int found = findIssuer(signature.unhashed, signature.issuer);
        if (found == 0)
            found = findIssuer(signature.hashed, signature.issuer);
        if (found < 0)
            return status::kMalformed;
        if (found == 0)
            return status::kNoIssuer;
    }
    else
    {
        // Versions 2 and below hash nothing of their own: no such signature can be checked.
        return status::kMalformed;
    }
    if (!readBytes(in, signature.left16.data(), 2))
        return status::kMalformed;
    // DSA carries two integers, r and s, and RSA one. For another algorithm nothing is read here,
    // and checkSignature has no verifier for it.
    if (signature.publicKeyAlgorithm == kAlgorithmDsa)
    {
        if (!readMpi(in, signature.values[0]) || !readMpi(in, signature.values[1]))
            return status::kMalformed;
    }
    else if (signature.publicKeyAlgorithm == kAlgorithmRsa)
    {
        if (!readMpi(in, signature.values[0]))
            return status::kMalformed;
    }
    return status::kVerified;
}

// readMpi copies the integers, so the signature does not point into body and may outlive it.
int parseSignature(const std::vector<std::uint8_t>& body, Signature& signature)
{
    MemoryInputStream memory;
    if (memory.open(body.data(), body.size()) != 0)
        return status::kMalformed;
    BinaryInputStream in(&memory);
    return readSignature(in, signature);
}

// The hashes a signature of an update file may use. MD5 (1), SHA-1 (2) and RIPEMD-160 (3) are refused: a collision
// in them would let one signature stand for other content or another key. SHA-1 stays only where the key format
// itself uses it, in a key's fingerprint and so its ID.
HashPtr pgpHashFor(std::uint8_t algorithm)
{
    // An empty pointer means either a number without a case here or a failed creation; callers ask
    // isSupportedHash which of the two it was.
    switch (algorithm)
    {
    case 8:
        return corelib::createHashAlgorithm(corelib::HashAlgorithm::SHA256);
    case 9:
        return corelib::createHashAlgorithm(corelib::HashAlgorithm::SHA384);
    case 10:
        return corelib::createHashAlgorithm(corelib::HashAlgorithm::SHA512);
    case 11:
        return corelib::createHashAlgorithm(corelib::HashAlgorithm::SHA224);
    default:
        return {};
    }
}

// The range has to match the cases of pgpHashFor, or readLiteral would report a refused hash as a
// lack of memory.
bool isSupportedHash(std::uint8_t algorithm)
{
    return algorithm >= 8 && algorithm <= 11;
}

// An empty span may hold a null pointer, which is kept away from update.
void hashBytes(corelib::HashAlgorithm& hash, std::span<const std::uint8_t> bytes)
{
    if (!bytes.empty())
        hash.update(bytes.data(), 0, bytes.size());
}

// Feeds an integer in its packet form: the 9-bit value 0x1FF goes in as 00 09 01 FF.
void hashMpi(corelib::HashAlgorithm& hash, const Mpi& mpi)
{
    const std::uint8_t bits[2] = {static_cast<std::uint8_t>(mpi.bits >> 8), static_cast<std::uint8_t>(mpi.bits)};
    hashBytes(hash, bits);
    hashBytes(hash, mpi.bytes());
}

// False for no bytes as well as for a failed copy, so an empty key integer stops the RSA check
// before any arithmetic.
bool toByteArray(std::span<const std::uint8_t> bytes, corelib::ByteArray& out)
{
    return !bytes.empty() && out.Assign(static_cast<std::int64_t>(bytes.size()), bytes.data());
}

int checkRsa(const Signature& signature, const PublicKey& key, corelib::HashAlgorithm& hash,
             const corelib::ByteArray& digest)
{
    // The algorithm comes from the signature and the kind from the key, so they are compared
    // before the integers are taken as n and e.
    if (key.kind != keykind::kRsa)
        return status::kReadFailed;
    const std::span<const std::uint8_t> modulus = key.integers[0].bytes();
    // The MPI drops the signature's leading zero octets; the verifier takes it at the modulus's length.
    const std::span<const std::uint8_t> signatureValue = signature.values[0].bytes();
    if (signatureValue.size() > modulus.size())
        return status::kSignatureMismatch;
    // A 255-byte value under a 256-byte modulus gets one zero byte in front. The size check above
    // keeps this subtraction from wrapping.
    std::vector<std::uint8_t> padded(modulus.size() - signatureValue.size(), 0);
    padded.insert(padded.end(), signatureValue.begin(), signatureValue.end());
    corelib::ByteArray n, e, value;
    if (!toByteArray(modulus, n) || !toByteArray(key.integers[1].bytes(), e) || signatureValue.empty() ||
        !toByteArray(padded, value))
        return status::kOutOfMemory;
    corelib::CountedPtr<corelib::RSAImpl> rsa = corelib::createRsaAlgorithm();
    // The key size is counted in whole modulus bytes: a 2047-bit modulus takes 256 bytes and is
    // prepared as 2048.
    if (!rsa || !rsa->PrepareKeySize(static_cast<std::int32_t>(8 * modulus.size())) || !rsa->ImportParameters(n, e))
        return status::kReadFailed;
    return corelib::rsaPkcs1v15Verify(rsa.get(), &hash, digest, value) ? status::kVerified : status::kSignatureMismatch;
}

int checkDsa(const Signature& signature, const PublicKey& key, std::span<const std::uint8_t> digest)
{
    if (key.kind != keykind::kDsa)
        return status::kReadFailed;
    // The integers are passed as p, q, g and y, the order they have in the key. A result other
    // than Valid or Invalid becomes kReadFailed, which keeps a check that could not be made apart
    // from a mismatch.
    switch (corelib::dsaVerifyDigest(key.integers[0].bytes(), key.integers[1].bytes(), key.integers[2].bytes(),
                                     key.integers[3].bytes(), digest, signature.values[0].bytes(),
                                     signature.values[1].bytes()))
    {
    case corelib::DsaVerifyResult::Valid:
        return status::kVerified;
    case corelib::DsaVerifyResult::Invalid:
        return status::kSignatureMismatch;
    default:
        return status::kReadFailed;
    }
}

// The signature over what the hash already holds, finished with the signature's own hashed bytes.
int checkSignature(const Signature& signature, const PublicKey& key, corelib::HashAlgorithm& hash)
{
    // Both branches finish the hash, so one hash object serves a single signature. Version 3 adds
    // nothing but its five hashed bytes.
    if (signature.version < 4)
    {
        hashBytes(hash, signature.hashed);
        hash.finish(nullptr, 0, 0);
    }
    else
    {
        const std::size_t length = signature.hashed.size();
        const std::uint8_t head[6] = {signature.version,
                                      signature.type,
                                      signature.publicKeyAlgorithm,
                                      signature.hashAlgorithm,
                                      static_cast<std::uint8_t>(length >> 8),
                                      static_cast<std::uint8_t>(length)};
        hashBytes(hash, head);
        hashBytes(hash, signature.hashed);
        // The count covers the six head bytes and the hashed area. With 10 hashed bytes it is 16,
        // and a version 4 trailer reads 04 FF 00 00 00 10.
        const std::uint64_t counted = length + 6;
        const std::uint8_t trailer[6] = {signature.version,
                                         0xFF,
                                         static_cast<std::uint8_t>(counted >> 24),
                                         static_cast<std::uint8_t>(counted >> 16),
                                         static_cast<std::uint8_t>(counted >> 8),
                                         static_cast<std::uint8_t>(counted)};
        hash.finish(trailer, 0, sizeof(trailer));
    }
    const std::uint8_t* value = hash.hashValue();
    const std::uint64_t size = hash.hashSize();
    // The signature carries the first two bytes of its digest, so a difference settles the matter
    // before any public-key arithmetic. A match proves nothing yet.
    if (value == nullptr || size < 2 || value[0] != signature.left16[0] || value[1] != signature.left16[1])
        return status::kSignatureMismatch;
    const std::span<const std::uint8_t> digest(value, static_cast<std::size_t>(size));
    if (signature.publicKeyAlgorithm == kAlgorithmRsa)
    {
        corelib::ByteArray bytes;
        if (!toByteArray(digest, bytes))
            return status::kOutOfMemory;
        return checkRsa(signature, key, hash, bytes);
    }
    if (signature.publicKeyAlgorithm == kAlgorithmDsa)
        return checkDsa(signature, key, digest);
    return status::kUnsupportedKeyAlgorithm;
}

// The certified key's ID is the last 8 bytes of its fingerprint; the copy points into its own.
void takeKey(VerifyContext& context, const CertifiedKey& key)
{
    context.certified = key;
    // Copying a CertifiedKey carries keyId over as a bare pointer, so it has to be set after the
    // copy. The ID starts at 20 - 8 = 12.
    context.certified.key.keyId = context.certified.fingerprint.data() + 12;
}

// After kKeyTooOld or kWrongUserId this is the ID of a refused key, and before any takeKey it is
// zeros. Callers therefore test certificateStatus for kVerified first.
const std::uint8_t* certifiedKeyId(const VerifyContext& context)
{
    return context.certified.fingerprint.data() + 12;
}

// The first root with this ID wins, and one without an ID is passed over. The list has to have
// passed KeyList::isValid, because its entries are used without a null check.
const PublicKey* rootFor(const KeyList& roots, const std::array<std::uint8_t, 8>& issuer)
{
    for (std::uint64_t i = 0; i < roots.count; ++i)
        if (roots.keys[i]->keyId != nullptr && std::memcmp(roots.keys[i]->keyId, issuer.data(), 8) == 0)
            return roots.keys[i];
    return nullptr;
}

// Walks the packets nested in a certificate. A signature can certify only a key and user ID that
// came before it, and the first one by a root that checks out over both stores the key through
// takeKey. An early return keeps the outcome reached so far. A null expected turns off the user ID
// comparison, and a null or zero minimumTime turns off the age check.
void evaluateCertificate(const std::vector<std::uint8_t>& body, VerifyContext& context, const KeyList& roots,
                         const UserId* expected, const std::uint64_t* minimumTime)
{
    int& outcome = context.certificateStatus;
    // Each certificate starts over, so a later one that proves nothing withdraws the kVerified of
    // an earlier one.
    outcome = status::kNoMatch;
    // A body whose first byte is not 1 is left as kNoMatch; the nested packets start at the second
    // byte.
    if (body.size() < 2 || body[0] != 1)
        return;
    MemoryInputStream memory;
    memory.open(body.data() + 1, body.size() - 1);
    BinaryInputStream in(&memory);
    CertifiedKey candidate;
    bool haveKey = false;
    bool haveUserId = false;
    std::vector<std::uint8_t> userId;
    while (streamBytesLeft(in) > 0)
    {
        PacketHeader header;
        std::vector<std::uint8_t> nested;
        // A nested packet that runs past the certificate's end belongs to no certificate.
        if (readPacketHeader(in, header) != 0 || header.length > streamBytesLeft(in) ||
            !readPacketBody(in, header.length, nested))
            return;
        if (header.tag == tag::kPublicKey)
        {
            // A second key would leave open which of the two the signatures cover.
            if (haveKey)
                return;
            const int parsed = parseKeyPacket(nested, candidate);
            // These two causes are passed on to the message's result; other parse failures leave
            // the outcome as it was.
            if (parsed == status::kUnsupportedKeyVersion || parsed == status::kUnsupportedKeyAlgorithm)
                outcome = parsed;
            if (parsed != status::kVerified)
                return;
            haveKey = true;
        }
        else if (header.tag == tag::kUserId)
        {
            if (nested.empty())
                return;
            // A later user ID replaces an earlier one, so a signature is checked with the nearest
            // one before it.
            userId = std::move(nested);
            haveUserId = true;
        }
        else if (header.tag == tag::kSignature)
        {
            Signature signature;
            if (parseSignature(nested, signature) != 0)
                return;
            // Once the key is certified, further signatures are still parsed, but they no longer
            // change the outcome.
            if (outcome == status::kVerified)
                continue;
            // Equality passes: with a minimum of 1000, a key created at 1000 goes on and one
            // created at 999 is too old.
            if (candidate.creationTime != 0 && minimumTime != nullptr && *minimumTime != 0 &&
                candidate.creationTime < *minimumTime)
            {
                outcome = status::kKeyTooOld;
                takeKey(context, candidate);
                continue;
            }
            // Lengths are compared first, so a mere prefix does not pass and memcmp stays inside
            // both buffers.
            if (expected != nullptr &&
                (!haveUserId || userId.size() != expected->length ||
                 (expected->length > 0 && std::memcmp(userId.data(), expected->bytes, expected->length) != 0)))
            {
                outcome = status::kWrongUserId;
                takeKey(context, candidate);
                continue;
            }
            // Signatures by other issuers, such as the key's own, and types outside 0x10 to 0x13,
            // the certifications of a user ID and key, are passed over, and the walk goes on with
            // the next packet.
            const PublicKey* root = rootFor(roots, signature.issuer);
            if (root == nullptr || signature.type < 0x10 || signature.type > 0x13)
                continue;
            if (!haveKey || !haveUserId)
                return;
            HashPtr hash = pgpHashFor(signature.hashAlgorithm);
            if (!hash)
            {
                // The root did certify the key, but by a hash that proves nothing; the message says so at its end.
                if (!isSupportedHash(signature.hashAlgorithm))
                    outcome = status::kUnsupportedHash;
                // A later root signature with a supported hash can still turn the outcome into
                // kVerified.
                continue;
            }
            // The hash gets what the root signed, in a fixed order: the key behind the same 0x99
            // head as in its fingerprint, then the user ID, and last, in checkSignature, the
            // signature's own hashed bytes.
            const std::uint8_t keyHead[3] = {0x99, static_cast<std::uint8_t>(candidate.bodyLength >> 8),
                                             static_cast<std::uint8_t>(candidate.bodyLength)};
            const std::uint32_t time = static_cast<std::uint32_t>(candidate.creationTime);
            const std::uint8_t keyFields[6] = {candidate.version,
                                               static_cast<std::uint8_t>(time >> 24),
                                               static_cast<std::uint8_t>(time >> 16),
                                               static_cast<std::uint8_t>(time >> 8),
                                               static_cast<std::uint8_t>(time),
                                               candidate.algorithm};
            hashBytes(*hash, keyHead);
            hashBytes(*hash, keyFields);
            // An RSA key has no data in its third and fourth integers, so they add nothing.
            for (const Mpi& integer : candidate.key.integers)
                if (integer.data != nullptr)
                    hashMpi(*hash, integer);
            const std::size_t length = userId.size();
            // The user ID's length takes four bytes: an ID of 20 bytes is preceded by B4 00 00 00
            // 14.
            const std::uint8_t userHead[5] = {
                0xB4, static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
            hashBytes(*hash, userHead);
            hashBytes(*hash, userId);
            // A failed check leaves the outcome alone, so another root signature further on can
            // still certify the key. isComplete keeps a key with an empty integer from being
            // stored as verified.
            if (checkSignature(signature, *root, *hash) == status::kVerified && candidate.key.isComplete())
            {
                outcome = status::kVerified;
                takeKey(context, candidate);
            }
        }
    }
}

// The end of a message whose literal data or signature came without a one-pass signature by a certified key.
int withoutCertifiedKey(const VerifyContext& context)
{
    // kVerified means here that the certificate held but no one-pass packet by its key came, and
    // kNoMatch names no cause, so both become kNoCheckableSignature. A definite cause such as
    // kKeyTooOld is handed on.
    const int outcome = context.certificateStatus;
    return outcome != status::kVerified && outcome != status::kNoMatch ? outcome : status::kNoCheckableSignature;
}

// Needs a selected one-pass packet, whose byte 2 names the hash. Only the content is hashed; the
// format, name and date are not.
int readLiteral(BinaryInputStream& in, const PacketHeader& header, VerifyContext& context, HashPtr& hash)
{
    // The format, the name length and the four-byte date take 6 bytes, and at least one more has
    // to follow.
    if (header.length < 7 || header.length > streamBytesLeft(in))
        return status::kReadFailed;
    if (in.readU8(context.literalFormat) != 0 || in.readU8(context.literalNameLength) != 0)
        return status::kReadFailed;
    // The name has to fit in the body as well, or the subtraction for left would wrap. Its
    // one-byte length can ask for up to 255 bytes of literalName.
    if (6 + static_cast<std::uint64_t>(context.literalNameLength) > header.length ||
        !readBytes(in, context.literalName.data(), context.literalNameLength) || in.readU32BE(context.literalDate) != 0)
        return status::kReadFailed;
    hash = pgpHashFor(context.onePass[2]);
    if (!hash)
        return isSupportedHash(context.onePass[2]) ? status::kOutOfMemory : status::kUnsupportedHash;
    // A body of 5000 bytes with a 10-byte name leaves 4984, hashed as 4096 and 888.
    std::uint64_t left = header.length - 6 - context.literalNameLength;
    std::uint8_t piece[kLiteralPiece];
    while (left > 0)
    {
        const std::uint64_t wanted = std::min<std::uint64_t>(left, sizeof(piece));
        if (!readBytes(in, piece, wanted))
            return status::kReadFailed;
        hash->update(piece, 0, wanted);
        left -= wanted;
    }
    // Set only after the last piece, so a literal that breaks off does not count as found.
    context.literalFound = true;
    context.literalHeaderLength = header.headerLength;
    context.literalBodyLength = header.length;
    return status::kVerified;
}
}  // namespace

// Returns the first failure met or the result of the first signature checked with the certified
// key. The stream is read from where it stands and is not moved back afterwards.
int verifySignedMessage(updater::BinaryInputStream* stream, const KeyList* roots, const UserId* expectedUserId,
                        const std::uint64_t* minimumTime, std::uint64_t& contentOffset, std::uint64_t& contentLength,
                        std::uint64_t& signingKeyTime)
{
    // Cleared first, so the offset and length stay 0 on failure. signingKeyTime may be set even
    // then, because it is filled before the signature is checked.
    contentOffset = 0;
    contentLength = 0;
    signingKeyTime = 0;
    if (stream == nullptr || roots == nullptr)
        return status::kInvalidArguments;
    if (!roots->isValid())
        return status::kIncompleteKeys;
    // Offsets are counted from where the stream stood at the call, which need not be its
    // beginning.
    std::uint64_t start = 0;
    if (stream->tell(start) != 0)
        return status::kMalformed;
    VerifyContext context;
    HashPtr literalHash;
    int result = status::kNoMatch;
    bool signatureChecked = false;
    // Bytes after the checked signature are not read.
    while (!signatureChecked && streamBytesLeft(*stream) > 0)
    {
        // Taken before the header is read, so a stored offset is that of the packet's first byte.
        std::uint64_t position = 0;
        if (stream->tell(position) != 0)
            return status::kMalformed;
        PacketHeader header;
        if (const int read = readPacketHeader(*stream, header); read != 0)
            return read;
        switch (header.tag)
        {
        case tag::kKeyCertificate: {
            std::vector<std::uint8_t> body;
            // A certificate that is cut short fails the message, while a whole one above the
            // buffer limit is only skipped. readPacketBody returns false for both, so the first
            // case is sorted out here.
            if (header.length > streamBytesLeft(*stream))
                return status::kMalformed;
            if (!readPacketBody(*stream, header.length, body))
            {
                // Too large to be a certificate of ours: it certifies nothing.
                context.certificateStatus = status::kNoMatch;
                if (!skipPacketBody(*stream, header.length))
                    return status::kMalformed;
                break;
            }
            evaluateCertificate(body, context, *roots, expectedUserId, minimumTime);
            break;
        }
        case tag::kOnePass: {
            // Byte 1 is the signature type, byte 2 the hash, byte 3 the key algorithm, and bytes 4
            // to 11 are the issuer's key ID.
            std::array<std::uint8_t, 13> onePass{};
            if (header.length < onePass.size() || header.length > streamBytesLeft(*stream) ||
                !readBytes(*stream, onePass.data(), onePass.size()))
                return status::kReadFailed;
            if (!skipPacketBody(*stream, header.length - onePass.size()))
                return status::kMalformed;
            // Only a signature of a binary document is one of an update file: any other kind would have the content
            // read another way (a text signature's line endings) or sign something else altogether.
            if (context.certificateStatus == status::kVerified && onePass[1] == kSignatureBinary &&
                std::memcmp(&onePass[4], certifiedKeyId(context), 8) == 0)
            {
                // Kept whole, because bytes 2 and 3 are needed again for comparison with the
                // closing signature.
                context.onePass = onePass;
                context.onePassOffset = position - start;
                context.onePassSelected = true;
            }
            break;
        }
        case tag::kLiteral: {
            if (!context.onePassSelected || context.certificateStatus != status::kVerified)
                return withoutCertifiedKey(context);
            // One signature covers one content: a second literal packet would leave it unclear which was signed.
            if (context.literalFound)
                return status::kMalformed;
            context.literalOffset = position - start;
            if (const int read = readLiteral(*stream, header, context, literalHash); read != 0)
                return read;
            break;
        }
        case tag::kSignature: {
            std::vector<std::uint8_t> body;
            if (!readPacketBody(*stream, header.length, body))
                return status::kMalformed;
            Signature signature;
            // Parsing comes before the key checks, so a damaged signature is reported as such even
            // when no key was certified.
            if (const int read = parseSignature(body, signature); read != 0)
                return read;
            if (!context.onePassSelected || context.certificateStatus != status::kVerified)
                return withoutCertifiedKey(context);
            // A signature by another key is passed over, and the walk goes on to the next packet.
            if (std::memcmp(signature.issuer.data(), certifiedKeyId(context), 8) != 0)
                break;
            signingKeyTime = context.certified.creationTime;
            // A signature before its content has nothing to be checked against, and one of another kind than a
            // binary document's is none of an update file.
            if (!context.literalFound || !literalHash || signature.type != kSignatureBinary)
                return status::kNoCheckableSignature;
            // The content was hashed as the one-pass packet announced; a signature of another kind is not its.
            if (signature.hashAlgorithm != context.onePass[2] || signature.publicKeyAlgorithm != context.onePass[3])
                return status::kSignatureMismatch;
            // This finishes literalHash, which cannot take a second signature, so the loop ends
            // whatever the result is.
            result = checkSignature(signature, context.certified.key, *literalHash);
            signatureChecked = true;
            break;
        }
        default:
            // Keys and user IDs outside a certificate land here too and have no say in the result.
            if (!skipPacketBody(*stream, header.length))
                return status::kMalformed;
            break;
        }
    }
    // kNoMatch means that no signature by the certified key was reached; if there was content, it
    // is what the caller gets.
    if (result != status::kVerified && result != status::kNoMatch)
        return result;
    // This also covers an empty stream and one that holds only certificates.
    if (!context.literalFound)
        return status::kMalformed;
    if (result == status::kVerified)
    {
        // A literal at offset 300 with a 3-byte header and an 8-byte name has its content at 300 +
        // 3 + 6 + 8 = 317; a body of 5000 bytes then holds 4986 of content.
        contentOffset = context.literalOffset + context.literalHeaderLength + 6 + context.literalNameLength;
        contentLength = context.literalBodyLength - 6 - context.literalNameLength;
    }
    return result;
}

}  // namespace pgp
