#pragma once

#include <cstdint>

#include "corelib/pki/authenticode/IndirectDataContent.h"
#include "corelib/pki/chain/FileTrustVerifier.h"
#include "corelib/pki/chain/X509Chain.h"
#include "corelib/pki/pkcs7/SignedData.h"
#include "corelib/pki/signedobj/IAuthenticodeSignatureReader.h"

namespace corelib
{

// The first signature of a signed file read by the signed-data reader, for checkSignedFile: its signed file
// digest, then its signer's signature and code-signing chain on the trust context at the given time.
// Nested signatures and time stamps are the Authenticode verifier's business.
class AuthenticodeSignatureReader : public IAuthenticodeSignatureReader
{
public:
    AuthenticodeSignatureReader(FileTrustVerifier* context, std::uint32_t flags, std::int64_t time) noexcept
        : m_context(context), m_flags(flags), m_time(time)
    {
    }

    // 9 not signed data; 16 no readable indirect data; 5 or 25 its digest algorithm; 54 non-zero bytes
    // after the signed data past its eight-byte alignment.
    std::int32_t readSignature(const ByteArray& signature) noexcept override;
    HashAlgorithm::HashAlgorithmType fileDigestType() const noexcept override { return m_type; }
    const ByteArray& signedFileDigest() const noexcept override { return m_content.digest(); }
    // 0, 17 a malformed signer, 2 a digest or signature that does not match, 58 a refused RSA key, or the
    // chain builder's status.
    std::int32_t verifySigner() noexcept override;

    CountedPtr<X509Chain> GetChain() const noexcept { return m_chain; }

private:
    FileTrustVerifier* m_context;
    std::uint32_t m_flags;
    std::int64_t m_time;
    CountedPtr<CPKCS7::SignedData> m_signature;
    IndirectDataContent m_content;
    HashAlgorithm::HashAlgorithmType m_type = HashAlgorithm::none;
    CountedPtr<X509Chain> m_chain;
};

}  // namespace corelib
