#pragma once

#include "corelib/pki/rsa/RSAImpl.h"
#include "corelib/pki/x509/IKeySignatureVerifier.h"

namespace corelib
{

// RSA signatures, PKCS #1 v1.5 or, with PSS parameters set, RSASSA-PSS.
class RsaKeySignatureVerifier : public IKeySignatureVerifier
{
public:
    void SetKey(const CountedPtr<RSAImpl>& key) noexcept { m_key = key; }
    // MD2 and MD5 digests are refused unless allowed here: only a trust anchor's own self-signature, whose
    // trust comes from its exact encoding being listed, may use them.
    void AllowLegacyDigests(bool allow) noexcept { m_allowLegacy = allow; }

    void SetHashAlgorithm(HashAlgorithm::HashAlgorithmType type) noexcept override { m_hashType = type; }
    void SetPssParameters(const CountedPtr<RsaPssParams>& parameters) noexcept override { m_pss = parameters; }
    bool VerifyHash(const ByteArray& digest, const ByteArray& signature) noexcept override;

private:
    bool verifyLegacy(const ByteArray& digest, const ByteArray& signature) noexcept;

    CountedPtr<RSAImpl> m_key;
    CountedPtr<RsaPssParams> m_pss;
    HashAlgorithm::HashAlgorithmType m_hashType = HashAlgorithm::none;
    bool m_allowLegacy = false;
};

}  // namespace corelib
