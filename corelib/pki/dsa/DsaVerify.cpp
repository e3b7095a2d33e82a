#include "corelib/pki/dsa/DsaVerify.h"

#include "corelib/pki/bigint/BigInteger.h"

namespace corelib
{
namespace
{
// Every value is held in the same width, one limb wider than p, so that the inverse's signed coefficients never
// reach the top bit and products of two values below p fit the reductions.
bool load(BigInteger& value, std::span<const std::uint8_t> bytes, std::uint32_t width) noexcept
{
    if (!value.SetWidth(width))
        return false;
    if (bytes.empty())
    {
        value.SetSmall(0);
        return true;
    }
    return value.ImportBigEndian(bytes.data(), bytes.size()) && value.GetWidth() == width;
}

std::uint32_t significantBytes(std::span<const std::uint8_t> bytes) noexcept
{
    std::size_t first = 0;
    while (first < bytes.size() && bytes[first] == 0)
        ++first;
    return static_cast<std::uint32_t>(bytes.size() - first);
}
}  // namespace

DsaVerifyResult dsaVerifyDigest(std::span<const std::uint8_t> p, std::span<const std::uint8_t> q,
                                std::span<const std::uint8_t> g, std::span<const std::uint8_t> y,
                                std::span<const std::uint8_t> digest, std::span<const std::uint8_t> r,
                                std::span<const std::uint8_t> s) noexcept
{
    const std::uint32_t pBytes = significantBytes(p);
    if (pBytes == 0 || significantBytes(q) == 0 || (p.back() & 1) == 0)
        return DsaVerifyResult::OutOfRange;
    // Nothing of a signature may be wider than p: what is, is no value of this key.
    if (significantBytes(q) > pBytes || significantBytes(g) > pBytes || significantBytes(y) > pBytes ||
        significantBytes(r) > pBytes || significantBytes(s) > pBytes)
        return DsaVerifyResult::OutOfRange;
    const std::uint32_t width = (pBytes + 7) / 8 + 1;
    BigInteger bp, bq, bg, by, br, bs;
    if (!load(bp, p.last(pBytes), width) || !load(bq, q.last(significantBytes(q)), width) ||
        !load(bg, g.last(significantBytes(g)), width) || !load(by, y.last(significantBytes(y)), width) ||
        !load(br, r.last(significantBytes(r)), width) || !load(bs, s.last(significantBytes(s)), width))
        return DsaVerifyResult::Failed;
    if (bp.GetBitLength() < kDsaMinimumPrimeBits || bq.GetBitLength() < kDsaMinimumSubgroupBits)
        return DsaVerifyResult::OutOfRange;
    if (br.IsZero() || bs.IsZero() || br.Compare(bq) >= 0 || bs.Compare(bq) >= 0)
        return DsaVerifyResult::OutOfRange;

    // The leftmost min(N, outlen) bits of the digest, N the bit length of q.
    const std::uint32_t qBits = bq.GetBitLength();
    BigInteger z;
    const std::uint32_t digestBytes = static_cast<std::uint32_t>(digest.size());
    if (digestBytes == 0)
    {
        if (!z.SetWidth(width))
            return DsaVerifyResult::Failed;
        z.SetSmall(0);
    }
    else
    {
        const std::uint32_t keptBytes = digestBytes * 8 > qBits ? (qBits + 7) / 8 : digestBytes;
        BigInteger head;
        if (!load(head, digest.first(keptBytes), width))
            return DsaVerifyResult::Failed;
        const std::uint32_t surplus = keptBytes * 8 > qBits ? keptBytes * 8 - qBits : 0;
        if (!z.ShiftRight(head, surplus) || !z.Resize(width, false))
            return DsaVerifyResult::Failed;
    }

    BigInteger w, u1, u2, quotient, reduced, gu1, yu2, product, v;
    if (!w.ModInverse(bs, bq) || w.GetWidth() != width)
        return DsaVerifyResult::Failed;
    if (!quotient.DivMod(reduced, z, bq) || !u1.MulMod(reduced, w, bq) || !u2.MulMod(br, w, bq))
        return DsaVerifyResult::Failed;
    if (!gu1.ModExp(bg, u1, bp) || !yu2.ModExp(by, u2, bp) || !product.MulMod(gu1, yu2, bp) ||
        !quotient.DivMod(v, product, bq))
        return DsaVerifyResult::Failed;
    return v.EqualsValue(br) ? DsaVerifyResult::Valid : DsaVerifyResult::Invalid;
}

}  // namespace corelib
