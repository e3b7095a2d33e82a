#include "corelib/pki/ecc/ECCDSA.h"

#include <cstdlib>
#include <new>

#include "corelib/pki/ecc/FixedWidthCurve.h"
#include "corelib/pki/ecc/ModularArithmetic.h"
#include "corelib/pki/ecc/WeierstrassJacobian.h"

namespace corelib
{

namespace
{

// One DER element of the given tag at position: a definite length in its shortest form, contents within
// end. Lengths beyond two octets never occur in a signature of these curves.
bool readDerElement(const std::uint8_t* data, std::int64_t end, std::int64_t& position, std::uint8_t tag,
                    std::int64_t& contentLength) noexcept
{
    if (end - position < 2 || data[position] != tag)
        return false;
    const std::uint8_t first = data[position + 1];
    position += 2;
    std::int64_t length = first;
    if (first == 0x81)
    {
        if (end - position < 1 || data[position] < 0x80)
            return false;
        length = data[position];
        position += 1;
    }
    else if (first == 0x82)
    {
        if (end - position < 2 || data[position] == 0)
            return false;
        length = (std::int64_t{data[position]} << 8) | data[position + 1];
        position += 2;
    }
    else if (first >= 0x80)
    {
        return false;  // indefinite, or longer than any signature
    }
    if (end - position < length)
        return false;
    contentLength = length;
    return true;
}

// The magnitude of a positive INTEGER in its minimal encoding: one leading zero octet only where the next
// octet has its top bit set. A negative value, a superfluous zero and an empty value are all refused.
bool readPositiveInteger(const ByteArray& signature, std::int64_t& position, std::int64_t end,
                         ByteArray& magnitude) noexcept
{
    const std::uint8_t* data = signature.GetData();
    std::int64_t length = 0;
    if (!readDerElement(data, end, position, 0x02, length) || length == 0)
        return false;
    std::int64_t start = position;
    position += length;
    if ((data[start] & 0x80) != 0)
        return false;
    if (data[start] == 0x00 && length > 1)
    {
        if ((data[start + 1] & 0x80) == 0)
            return false;
        ++start;
        --length;
    }
    return magnitude.SetView(signature, start, length);
}

}  // namespace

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
    // Strict DER only, so that each signature has exactly one byte form: SEQUENCE { INTEGER r, INTEGER s }
    // and nothing after either. Every caller's format (X.509, CMS, Authenticode) defines it so.
    const std::int64_t total = signature.GetLength();
    std::int64_t position = 0;
    std::int64_t sequenceLength = 0;
    if (total <= 0 || !readDerElement(signature.GetData(), total, position, 0x30, sequenceLength) ||
        position + sequenceLength != total)
        return kMalformed;
    ByteArray rBytes;
    ByteArray sBytes;
    if (!readPositiveInteger(signature, position, total, rBytes) ||
        !readPositiveInteger(signature, position, total, sBytes) || position != total)
        return kMalformed;
    BigInteger r;
    BigInteger s;
    int status = ImportScalar(r, rBytes, m_parameters.n);
    if (status != kValid)
        return status;
    status = ImportScalar(s, sBytes, m_parameters.n);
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

    // P-256 and P-384 have their own fixed-width arithmetic, with the same answers; P-521 takes the general
    // path below.
    const int fixedWidth = verifyOnFixedWidthCurve(m_parameters, e, r, s, m_q);
    if (fixedWidth >= 0)
        return fixedWidth == 1 ? kValid : kInvalid;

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
