#pragma once

#include <cstdint>

#include "corelib/pki/signedobj/SignedObjectProvider.h"

namespace corelib
{

// A PE image: the signature is the first PKCS #7 entry of the certificate table, and the digest covers the
// whole file except the checksum field, the certificate-table directory entry and the table itself,
// padded with zeros to a multiple of 8 bytes. Images of 4 GiB or more are refused (48).
class SignedObjectPE : public SignedObjectProvider
{
public:
    static constexpr std::uint32_t kMaxSignatureSize = 0xA00000;

    bool Recognize(IAuthStream* stream) noexcept override;
    std::int32_t GetSignature(IAuthStream* stream, ByteArray& signature) noexcept override;
    std::int32_t ComputeDigest(IAuthStream* stream, IHashAlgorithm* hash) noexcept override;
    Kind GetKind() const noexcept override { return peImage; }
    bool IsForceIntegrity() const noexcept override { return m_forceIntegrity; }
    bool IsNativeImage() const noexcept override { return m_native; }
    bool HasExtraData() const noexcept override { return m_extraData || m_extraInTable; }
    bool IsAppContainer() const noexcept override { return m_appContainer; }

private:
    std::int32_t parseHeader(IAuthStream* stream) noexcept;

    std::int64_t m_fileSize = 0;
    std::uint32_t m_tableOffset = 0;
    std::uint32_t m_tableSize = 0;
    std::uint32_t m_checksumOffset = 0;
    std::uint32_t m_directoryOffset = 0;
    bool m_native = false;
    bool m_forceIntegrity = false;
    bool m_extraData = false;
    // Found by the signature read and kept through a later digest, which parses the header again.
    bool m_extraInTable = false;
    bool m_appContainer = false;
};

}  // namespace corelib
