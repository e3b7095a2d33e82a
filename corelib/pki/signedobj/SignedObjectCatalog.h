#pragma once

#include <cstdint>

#include "corelib/pki/signedobj/ICatalogContentReader.h"
#include "corelib/pki/signedobj/SignedObjectProvider.h"

namespace corelib
{

// A catalog file: one DER PKCS #7 ContentInfo filling the whole file, whose SignedData encapsulates a
// certificate trust list. The whole file is the signature; the digest covers the trust list. Further codes:
// -1 an empty file or no size, 9 not signedData, 15 hashing failed, 16 no trust list, 17 no signer
// information (the digest still succeeds), 20 larger than 10 MiB.
class SignedObjectCatalog : public SignedObjectProvider
{
public:
    static constexpr std::int64_t kMaxCatalogSize = 0xA00000;

    // The reader is not owned and must outlive the provider.
    explicit SignedObjectCatalog(ICatalogContentReader* reader) noexcept : m_reader(reader) {}

    bool Recognize(IAuthStream* stream) noexcept override;
    std::int32_t GetSignature(IAuthStream* stream, ByteArray& signature) noexcept override;
    std::int32_t ComputeDigest(IAuthStream* stream, IHashAlgorithm* hash) noexcept override;
    Kind GetKind() const noexcept override { return catalog; }

private:
    // The file's bytes and the reader's status (0 or 17 when a SignedData was found).
    std::int32_t load(IAuthStream* stream, ByteArray& bytes, IHashAlgorithm* hash) noexcept;

    ICatalogContentReader* m_reader;
};

}  // namespace corelib
