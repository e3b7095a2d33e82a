#include "corelib/pki/signedobj/SignedFileCheck.h"

#include <cstring>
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
    if (provider != nullptr && !provider->Recognize(stream))
    {
        delete provider;
        provider = nullptr;
    }
    return provider;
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
        CountedPtr<HashAlgorithm> hash = createHashAlgorithm(signatureReader.fileDigestType());
        if (!hash)
            status = 12;
        else
        {
            status = provider->ComputeDigest(stream, hash.get());
            const ByteArray& expected = signatureReader.signedFileDigest();
            if (status == 0 && !expected.EqualsBytes(static_cast<std::int64_t>(hash->hashSize()), hash->hashValue()))
                status = 2;
        }
    }
    if (status == 0)
        status = signatureReader.verifySigner();
    delete provider;
    return status;
}

}  // namespace corelib
