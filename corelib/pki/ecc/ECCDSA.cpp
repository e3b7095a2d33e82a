#include "corelib/pki/ecc/ECCDSA.h"

#include <cstdlib>
#include <new>

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/ecc/ModularArithmetic.h"
#include "corelib/pki/ecc/WeierstrassJacobian.h"

namespace corelib
{

ECCDSA::ECCDSA(std::uint32_t curve) noexcept
    : m_ready(loadEcCurveParameters(m_parameters, static_cast<EcCurveKind>(curve)))
{
}

int ECCDSA::ImportScalar(BigInteger& out, const ByteArray& bytes, const BigInteger& bound) noexcept
{
    const std::uint32_t width = m_parameters.width;
    if (width == 0 || !out.SetWidth(width) || bytes.IsEmpty())
        return kResourceFailure;
    // Longer than the number can hold: refused before anything is sized to the caller's length.
    if (bytes.GetLength() > static_cast<std::int64_t>(out.GetByteLength()))
        return kMalformed;
    if (!out.ImportBigEndian(bytes.GetData(), static_cast<std::uint64_t>(bytes.GetLength())))
        return kResourceFailure;
    if (out.GetWidth() != width || out.IsZero() || out.IsNegative() || out.Compare(bound) >= 0)
        return kMalformed;
    return kValid;
}

bool ECCDSA::ImportPublicKey(const ByteArray& key) noexcept
{
    const std::int64_t length = m_parameters.coordinateLength;
    bool imported = m_ready && length > 0 && key.GetLength() == 2 * length + 1 && key.GetAt(0) == 0x04;
    if (imported)
    {
        // Views relative to the key's own view: the key is often a view into a certificate's buffer.
        ByteArray x;
        ByteArray y;
        imported = x.SetView(key, 1, length) && y.SetView(key, 1 + length, length) &&
                   ImportScalar(m_q.X, x, m_parameters.p) == kValid &&
                   ImportScalar(m_q.Y, y, m_parameters.p) == kValid && m_q.Z.SetWidth(m_parameters.width);
    }
    if (!imported)
    {
        m_ready = false;
        return false;
    }
    m_q.Z.SetSmall(1);
    return true;
}

int ECCDSA::VerifyDer(const ByteArray& digest, const ByteArray& signature) noexcept
{
    if (!m_ready)
        return kInvalid;
    CountedPtr<ASN1> element = ASN1::Parse(signature, true);
    if (!element || element->GetChildCount() != 2)
        return kMalformed;
    BigInteger r;
    BigInteger s;
    int status = ImportScalar(r, element->GetChild(0)->GetValue(), m_parameters.n);
    if (status != kValid)
        return status;
    status = ImportScalar(s, element->GetChild(1)->GetValue(), m_parameters.n);
    if (status != kValid)
        return status;
    return Verify(digest, r, s);
}

int ECCDSA::Verify(const ByteArray& digest, const BigInteger& r, const BigInteger& s) noexcept
{
    if (!m_ready)
        return kInvalid;
    // The leftmost bits of the digest, as many as the order has: whole bytes for these three curves.
    const std::int64_t length = m_parameters.coordinateLength;
    const std::int64_t used = digest.GetLength() > length ? length : digest.GetLength();
    BigInteger e;
    if (used <= 0 || !e.SetWidth(m_parameters.width) ||
        !e.ImportBigEndian(digest.GetData(), static_cast<std::uint64_t>(used)) || e.GetWidth() != m_parameters.width)
        return kResourceFailure;

    // u1 = e / s and u2 = r / s modulo n; e at or above n is reduced by the multiplication.
    ModularArithmetic scalars(&m_parameters.n);
    BigInteger w;
    BigInteger u1;
    BigInteger u2;
    if (!w.ModInverse(s, m_parameters.n))
        return kInvalid;
    scalars.CheckedMul(u1, e, w);
    scalars.CheckedMul(u2, r, w);
    if (!scalars.IsOk())
        return kInvalid;

    WeierstrassJacobian curve(&m_parameters);
    EcPoint r1;
    EcPoint r2;
    if (!curve.ScalarMultiply(r1, m_parameters.G, u1) || !curve.ScalarMultiply(r2, m_q, u2) ||
        !curve.AddPoints(r1, r2) || WeierstrassJacobian::IsInfinity(r1))
        return kInvalid;
    EcPoint affine;
    BigInteger quotient;
    BigInteger v;
    if (!curve.ToAffine(affine, r1) || !quotient.DivMod(v, affine.X, m_parameters.n))
        return kInvalid;
    return v.EqualsValue(r) ? kValid : kInvalid;
}

CountedPtr<ECCDSA> createEccAlgorithm(std::uint32_t curve) noexcept
{
    auto* object = new (std::nothrow) ECCDSA(curve);
    if (object == nullptr)
        return {};
    void* memory = std::malloc(sizeof(RefCount_del<ECCDSA>));
    if (memory == nullptr)
    {
        delete object;
        return {};
    }
    return CountedPtr<ECCDSA>(object, new (memory) RefCount_del<ECCDSA>(object));
}

}  // namespace corelib
