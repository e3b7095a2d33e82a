#pragma once

#include <cstdint>

#include "corelib/pki/signedobj/SignedObjectProvider.h"

namespace corelib
{

class COle2;

// A compound file (an installer package): the signature is the root stream U+0005 "DigitalSignature"; the
// digest covers every other stream of every storage, members in byte order of their names, each storage
// followed by its class identifier. Further codes: 21 null stream for the signature, 50 a storage that
// cannot be listed, entered or left or has no members, 51 storages nested 100 deep.
class SignedObjectStructuredStorage : public SignedObjectProvider
{
public:
    static constexpr std::uint32_t kMaxSignatureSize = 0xA00000;

    bool Recognize(IAuthStream* stream) noexcept override;
    std::int32_t GetSignature(IAuthStream* stream, ByteArray& signature) noexcept override;
    // The hash object must be ready for updates: it is fed and finished, not restarted.
    std::int32_t ComputeDigest(IAuthStream* stream, IHashAlgorithm* hash) noexcept override;
    Kind GetKind() const noexcept override { return compoundFile; }

private:
    static std::int32_t hashStorage(COle2& reader, IHashAlgorithm* hash, std::uint8_t* buffer,
                                    std::int32_t depth) noexcept;
};

}  // namespace corelib
