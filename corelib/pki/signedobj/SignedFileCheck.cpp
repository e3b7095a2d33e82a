/*
 * Recognizes the format of a signed file by its first bytes and checks the file against the
 * signature it carries. A provider made for the format extracts the signature and computes the
 * digest; the signature reader supplies the expected digest and judges the signer. Results are
 * status numbers with 0 for success. The stream's position is shared by all steps, so code that
 * needs the start of the file seeks there itself.
 */
#include "corelib/pki/signedobj/SignedFileCheck.h"

#include <cstring>
#include <memory>
#include <new>

#include "corelib/pki/signedobj/SignedObjectCatalog.h"
#include "corelib/pki/signedobj/SignedObjectPE.h"
#include "corelib/pki/signedobj/SignedObjectStructuredStorage.h"

namespace corelib
{

SignedObjectProvider* createSignedObjectProvider(IAuthStream* stream, ICatalogContentReader* catalogReader) noexcept
{
    if (stream == nullptr || stream->Seek(0, 0) != 0)
        return nullptr;
    std::uint8_t first[8];
    // Files shorter than eight bytes get no provider.
    if (stream->Read(first, sizeof first) != static_cast<std::int64_t>(sizeof first))
        return nullptr;
    static const std::uint8_t compound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    SignedObjectProvider* provider = nullptr;
    if (first[0] == 'M' && first[1] == 'Z')
        provider = new (std::nothrow) SignedObjectPE();
    else if (std::memcmp(first, compound, sizeof compound) == 0)
        provider = new (std::nothrow) SignedObjectStructuredStorage();
    else if (first[0] == 0x30)
        provider = new (std::nothrow) SignedObjectCatalog(catalogReader);
    // The first bytes only pick a candidate; Recognize confirms it. The caller owns the provider
    // returned and must delete it.
    if (provider != nullptr && !provider->Recognize(stream))
    {
        delete provider;
        provider = nullptr;
    }
    return provider;
}

std::int32_t hashStreamBytes(IAuthStream* stream, IHashAlgorithm* hash, std::uint8_t* buffer,
                             std::uint64_t count) noexcept
{
    while (count > 0)
    {
        const std::uint32_t want = count < kStreamHashChunk ? static_cast<std::uint32_t>(count) : kStreamHashChunk;
        // The count promises that the bytes exist, so a short read is a failure, not an end of
        // file.
        if (stream->Read(buffer, static_cast<std::int32_t>(want)) != want)
            return 19;
        hash->update(buffer, 0, want);
        count -= want;
    }
    return 0;
}

std::int32_t computeCatalogDigest(IAuthStream* stream, IHashAlgorithm* hash,
                                  ICatalogContentReader* catalogReader) noexcept
{
    if (stream == nullptr || hash == nullptr)
        return 18;
    // A recognized format supplies its own digest; anything else falls through and is hashed
    // whole, byte for byte.
    if (SignedObjectProvider* provider = createSignedObjectProvider(stream, catalogReader); provider != nullptr)
    {
        const std::int32_t status = provider->ComputeDigest(stream, hash);
        delete provider;
        return status;
    }
    const std::int64_t size = stream->GetSize();
    // Recognition has moved the position, so hashing must go back to the start.
    if (size < 0 || stream->Seek(0, 0) != 0)
        return 49;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kStreamHashChunk]);
    if (!buffer)
        return 12;
    const std::int32_t status = hashStreamBytes(stream, hash, buffer.get(), static_cast<std::uint64_t>(size));
    if (status != 0)
        return status;
    // Completes the digest without adding data; the caller reads the value from the hash object.
    hash->finish(nullptr, 0, 0);
    return 0;
}

std::int32_t checkSignedFile(IAuthStream* stream, IAuthenticodeSignatureReader& signatureReader,
                             ICatalogContentReader* catalogReader) noexcept
{
    if (stream == nullptr)
        return 21;
    SignedObjectProvider* provider = createSignedObjectProvider(stream, catalogReader);
    if (provider == nullptr)
        return 47;
    std::int32_t status = 0;
    ByteArray signature;
    status = provider->GetSignature(stream, signature);
    if (status == 0)
        status = signatureReader.readSignature(signature);
    if (status == 0)
    {
        // The signature names the hash, so it has to be read before the file can be digested.
        CountedPtr<HashAlgorithm> hash = createHashAlgorithm(signatureReader.fileDigestType());
        if (!hash)
            status = 12;
        else
        {
            status = provider->ComputeDigest(stream, hash.get());
            const ByteArray& expected = signatureReader.signedFileDigest();
            // Compared only after a successful computation, as the hash value is not complete
            // otherwise. A mismatch gives 2.
            if (status == 0 && !expected.EqualsBytes(static_cast<std::int64_t>(hash->hashSize()), hash->hashValue()))
                status = 2;
        }
    }
    // The signer is checked only once the file matches the signed digest, so an altered file
    // reports 2 whatever its signer.
    if (status == 0)
        status = signatureReader.verifySigner();
    delete provider;
    return status;
}

}  // namespace corelib
