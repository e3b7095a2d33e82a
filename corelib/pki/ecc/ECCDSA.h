#pragma once

#include <cstdint>

#include "corelib/pki/bigint/BigInteger.h"
#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/ecc/EcCurveParameters.h"
#include "corelib/pki/ecc/EcPoint.h"
#include "corelib/pki/sig/AsymmetricAlgorithm.h"

namespace corelib
{

// An ECDSA public key on one of the named prime curves, and the signature check with it. Only verification
// exists, so only public values pass through the arithmetic and none of it needs to run in constant time.
class ECCDSA : public AsymmetricAlgorithm
{
public:
    // Results of the checks.
    static constexpr int kValid = 1;
    static constexpr int kResourceFailure = 2;
    static constexpr int kMalformed = 3;
    static constexpr int kInvalid = 4;

    explicit ECCDSA(std::uint32_t curve) noexcept;

    bool IsLegalKeySize(std::int32_t bits) const noexcept override { return bits == 256 || bits == 384 || bits == 521; }
    AlgorithmKind GetAlgorithmKind() const noexcept override { return AlgorithmKind::ECC; }
    bool IsReady() const noexcept { return m_ready; }
    const EcCurveParameters& GetParameters() const noexcept { return m_parameters; }
    const EcPoint& GetPublicPoint() const noexcept { return m_q; }

    // The uncompressed point 0x04 || X || Y; any other form, or a coordinate outside [1, p - 1], is refused
    // and leaves the object unable to verify anything.
    bool ImportPublicKey(const ByteArray& key) noexcept;
    // An unsigned big-endian value in [1, bound - 1] at the curve's width.
    int ImportScalar(BigInteger& out, const ByteArray& bytes, const BigInteger& bound) noexcept;
    // r and s already in [1, n - 1]; a digest longer than a coordinate is cut to its leading bytes.
    int Verify(const ByteArray& digest, const BigInteger& r, const BigInteger& s) noexcept;
    // The signature as the DER sequence of the two integers r and s, in strict DER: any other tag, a length
    // not in its shortest form, a negative or non-minimal integer, or a byte after s is malformed.
    int VerifyDer(const ByteArray& digest, const ByteArray& signature) noexcept;

private:
    EcCurveParameters m_parameters;
    EcPoint m_q;
    bool m_ready = false;
};

// A counted key object on the curve (1 P-256, 2 P-384, 3 P-521) without a key; empty on allocation failure.
CountedPtr<ECCDSA> createEccAlgorithm(std::uint32_t curve) noexcept;

}  // namespace corelib
