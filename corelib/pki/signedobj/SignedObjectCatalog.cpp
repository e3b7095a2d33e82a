/*
 * Tells a catalog by its outer DER header, then hands the whole file to the catalog reader, which
 * takes it apart and gets the hash object when there is one. Reading the signature and computing
 * the digest share one loading step and differ in their answer to 17, no signers: the first fails
 * with it, the second succeeds.
 */
#include "corelib/pki/signedobj/SignedObjectCatalog.h"

#include "corelib/pki/asn1/DerPrimitives.h"

namespace corelib
{

bool SignedObjectCatalog::Recognize(IAuthStream* stream) noexcept
{
    if (stream == nullptr || stream->Seek(0, 0) != 0)
        return false;
    std::uint8_t head[7];
    if (stream->Read(head, sizeof head) != static_cast<std::int64_t>(sizeof head) || head[0] != 0x30)
        return false;
    // The seven bytes are the tag and up to six bytes of length. A file beginning 30 82 01 00 has
    // three length bytes and 256 bytes of content, so it must be 260 bytes long.
    std::uint64_t length = 0;
    std::uint64_t lengthOctets = 0;
    bool indefinite = false;
    if (!ParseDerLength(head + 1, sizeof head - 1, &length, &lengthOctets, &indefinite) || indefinite)
        return false;
    // The outer SEQUENCE fills the file exactly.
    const std::int64_t size = stream->GetSize();
    return size >= 0 && 1 + lengthOctets + length == static_cast<std::uint64_t>(size);
}

std::int32_t SignedObjectCatalog::load(IAuthStream* stream, ByteArray& bytes, IHashAlgorithm* hash) noexcept
{
    if (stream == nullptr)
        return 18;
    if (stream->Seek(0, 0) != 0)
        return 49;
    const std::int64_t size = stream->GetSize();
    if (size > kMaxCatalogSize)
        return 20;
    if (size <= 0)
        return -1;
    if (!bytes.SetSize(size))
        return 12;
    if (stream->Read(bytes.GetData(), static_cast<std::int32_t>(size)) != size)
        return 19;
    // Recognize moves the stream, which does no harm here: the bytes are already held.
    if (!Recognize(stream))
        return 47;
    if (m_reader == nullptr)
        return 9;
    bool hasSigners = false;
    const std::int32_t status = m_reader->readCatalog(bytes, &hasSigners, hash);
    if (status != 0)
        return status;
    return hasSigners ? 0 : 17;
}

std::int32_t SignedObjectCatalog::GetSignature(IAuthStream* stream, ByteArray& signature) noexcept
{
    ByteArray bytes;
    const std::int32_t status = load(stream, bytes, nullptr);
    if (status == 0)
        signature = bytes;
    return status;
}

std::int32_t SignedObjectCatalog::ComputeDigest(IAuthStream* stream, IHashAlgorithm* hash) noexcept
{
    if (stream != nullptr && hash == nullptr)
    {
        // Without a hash object the load still tells what the file is; a catalog it loads needs one.
        ByteArray bytes;
        const std::int32_t status = load(stream, bytes, nullptr);
        return status == 0 || status == 17 ? 18 : status;
    }
    // A null stream comes here too, and load answers 18 for it.
    ByteArray bytes;
    const std::int32_t status = load(stream, bytes, hash);
    return status == 17 ? 0 : status;
}

}  // namespace corelib
