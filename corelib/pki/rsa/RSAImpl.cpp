/*
 * Holds an RSA public key and checks PKCS #1 v1.5 and PSS signatures with it. A legal key size has
 * to be stored before ImportParameters, which sizes both numbers from it and marks the key present
 * last. Each check first makes sure the signature value is below the modulus, raises it to the
 * exponent through PublicOperation, and then judges the resulting block. The Montgomery pointer is
 * the one member a check may write, and it is atomic, so threads can verify with one key once the
 * import is over.
 */
#include "corelib/pki/rsa/RSAImpl.h"

#include <cstring>
#include <new>

#include "corelib/pki/hash/HashOids.h"

namespace corelib
{

RSAImpl::~RSAImpl()
{
    dropMontgomeryContext();
}

const MontgomeryContext* RSAImpl::montgomeryContext() noexcept
{
    MontgomeryContext* context = m_montgomery.load(std::memory_order_acquire);
    // A null context returned here means ModExp would not use Montgomery form for this exponent
    // and modulus, so nothing is built.
    if (context != nullptr || !BigInteger::UsesMontgomery(m_exponent, m_modulus))
        return context;
    auto* fresh = new (std::nothrow) MontgomeryContext;
    if (fresh == nullptr || !fresh->Build(m_modulus.GetLimbs(), m_modulus.GetWidth()) || fresh->rSquared() == nullptr)
    {
        // The exponentiation then builds its own, or takes the plain path.
        delete fresh;
        return nullptr;
    }
    MontgomeryContext* published = nullptr;
    // On failure the exchange writes the pointer already stored into published, which is how the
    // losing thread gets the winner's context. The strong form matters: a spurious failure would
    // leave published null. The release half makes the finished constants visible to the acquire
    // load above.
    if (!m_montgomery.compare_exchange_strong(published, fresh, std::memory_order_acq_rel))
    {
        delete fresh;
        return published;
    }
    return fresh;
}

void RSAImpl::dropMontgomeryContext() noexcept
{
    // Contexts handed out earlier dangle after this, so it must not run while another thread is
    // inside PublicOperation.
    delete m_montgomery.exchange(nullptr, std::memory_order_acq_rel);
}

bool RSAImpl::IsLegalKeySize(std::int32_t bits) const noexcept
{
    // Whole octets only: 2048 is taken, 2047 is not. Divisions of the key size by 8 are therefore
    // exact elsewhere.
    return bits >= kMinimumKeyBits && bits <= kMaximumKeyBits && bits % 8 == 0;
}

bool RSAImpl::PrepareKeySize(std::int32_t bits) noexcept
{
    // Cleared before anything can fail, so a refused size or a failed import leaves an object that
    // reports no key. The cached constants belong to the old modulus and go with it.
    m_keyPresent = false;
    dropMontgomeryContext();
    if (!SetKeySize(bits))
        return false;
    return m_modulus.SetBitWidth(static_cast<std::uint32_t>(bits)) &&
           m_exponent.SetBitWidth(static_cast<std::uint32_t>(bits));
}

bool RSAImpl::ImportParameters(const ByteArray& modulus, const ByteArray& exponent) noexcept
{
    // Prepares again with the stored size, which discards any earlier key. A new object still has
    // size 0 and fails here.
    if (!PrepareKeySize(m_keySize))
        return false;
    if (modulus.IsEmpty() || exponent.IsEmpty())
        return false;
    if (!m_exponent.ImportBigEndian(exponent.GetData(), static_cast<std::uint64_t>(exponent.GetLength())) ||
        !m_modulus.ImportBigEndian(modulus.GetData(), static_cast<std::uint64_t>(modulus.GetLength())))
        return false;
    m_keyPresent = true;
    return true;
}

bool RSAImpl::IsExponentPlausible() const noexcept
{
    // 65537 has 17 bits and passes. An exponent of 1 has one bit and is refused: the operation
    // would return its input unchanged and a check would prove nothing. The upper limit bounds the
    // work. The two free verify functions do not call this, so their callers must.
    const std::uint32_t bits = m_exponent.GetBitLength();
    return bits >= 2 && bits <= 64;
}

bool RSAImpl::IsBelowModulus(const ByteArray& value) const noexcept
{
    if (!m_keyPresent || value.IsEmpty())
        return false;
    BigInteger number;
    if (!number.SetWidth(m_modulus.GetWidth()) ||
        !number.ImportBigEndian(value.GetData(), static_cast<std::uint64_t>(value.GetLength())))
        return false;
    // Strictly below: a value equal to n is refused too.
    return number.Compare(m_modulus) < 0;
}

bool RSAImpl::PublicOperation(const ByteArray& input, ByteArray& output) noexcept
{
    if (!m_keyPresent || input.IsEmpty())
        return false;
    BigInteger x;
    BigInteger y;
    if (!x.SetBitWidth(static_cast<std::uint32_t>(m_keySize)) ||
        !x.ImportBigEndian(input.GetData(), static_cast<std::uint64_t>(input.GetLength())))
        return false;
    const bool computed = y.ModExp(x, m_exponent, m_modulus, montgomeryContext());
    // Wiped before the result is looked at, so the failure path clears it as well.
    x.Wipe();
    if (!computed)
        return false;
    const std::int64_t k = (m_keySize + 7) / 8;
    if (y.GetBitLength() > static_cast<std::uint64_t>(8 * k))
        return false;
    ByteArray bytes;
    if (!bytes.SetSize(k))
        return false;
    std::uint8_t* out = bytes.GetData();
    for (std::int64_t i = 0; i < k; ++i)
    {
        // Limbs run from the least significant up, while the output is big-endian. With k = 256, i
        // = 9 takes limb 1 shifted right by 8 and lands in out[246]. Positions beyond the number's
        // width become zero octets.
        const std::uint64_t limb = static_cast<std::uint64_t>(i / 8) < y.GetWidth() ? y.GetLimbs()[i / 8] : 0;
        out[k - 1 - i] = static_cast<std::uint8_t>(limb >> (8 * (i % 8)));
    }
    output = bytes;
    return true;
}

bool RSAImpl::VerifyHash(const ByteArray& digest, HashAlgorithm::HashAlgorithmType type,
                         const ByteArray& signature) noexcept
{
    if (!IsExponentPlausible())
        return false;
    CountedPtr<HashAlgorithm> hash = createHashAlgorithm(type == HashAlgorithm::none ? HashAlgorithm::SHA1 : type);
    if (!hash)
        return false;
    // allowWeakDigest keeps its default of false, so MD2 and MD5 fail on this path.
    return rsaPkcs1v15Verify(this, hash.get(), digest, signature);
}

CountedPtr<RSAImpl> createRsaAlgorithm() noexcept
{
    return MakeCounted<RSAImpl>();
}

namespace
{

// The signature opened with the key, right-aligned in k octets.
bool openSignature(RSAImpl* key, const ByteArray& signature, std::int64_t k, ByteArray& opened) noexcept
{
    ByteArray stripped;
    ByteArray result;
    if (!signature.stripLeadingZeros(stripped) || !key->IsBelowModulus(stripped) ||
        !key->PublicOperation(stripped, result))
        return false;
    if (result.GetLength() > k)
        return false;
    ByteArray aligned;
    if (!aligned.SetSize(k))
        return false;
    std::memset(aligned.GetData(), 0, static_cast<std::size_t>(k));
    // PublicOperation already returns k octets for this key, making the offset 0; a shorter result
    // would keep zeros in front.
    std::memcpy(aligned.GetData() + (k - result.GetLength()), result.GetData(),
                static_cast<std::size_t>(result.GetLength()));
    opened = aligned;
    return true;
}

}  // namespace

bool rsaPkcs1v15Verify(RSAImpl* key, HashAlgorithm* hash, const ByteArray& digest, const ByteArray& signature,
                       bool allowWeakDigest) noexcept
{
    if (key == nullptr || hash == nullptr || signature.IsEmpty())
        return false;
    if (!allowWeakDigest && (hash->hashType() == HashAlgorithm::MD2 || hash->hashType() == HashAlgorithm::MD5))
        return false;
    // Without a digest identifier the encoding would hold the bare digest, which names no hash.
    if (digestOidOf(hash->hashType()) == nullptr)
        return false;
    // One byte form: k octets exactly, no more with leading zeros and no fewer, and the value below n.
    const std::int64_t k = key->GetKeySize() / 8;
    if (k <= 0 || signature.GetLength() != k || !key->IsBelowModulus(signature))
        return false;
    ByteArray opened;
    ByteArray expected;
    if (!key->PublicOperation(signature, opened) || !hash->encodePkcs1v15(digest, k, expected, true, true))
        return false;
    // The whole block compared with the one expected: no parsing of padding or DigestInfo to get wrong.
    return expected.GetLength() == k && expected.Equals(opened);
}

bool rsaPssVerify(RSAImpl* key, HashAlgorithm* hash, const ByteArray& digest, const ByteArray& signature,
                  std::int64_t saltLength) noexcept
{
    if (key == nullptr || hash == nullptr || signature.IsEmpty() || saltLength < 0)
        return false;
    const std::int64_t k = (key->GetKeySize() + 7) / 8;
    // A signature shorter than k may pass here, since openSignature works on its value without
    // leading zeros; a longer one is refused.
    if (k < digest.GetLength() || k < saltLength || k < signature.GetLength())
        return false;
    ByteArray opened;
    if (!openSignature(key, signature, k, opened))
        return false;
    // The encoded message is one bit shorter than the modulus: 2047 bits for a 2048-bit n. A
    // modulus of 0 bits would wrap, and the inner cast turns that into -1, which the next check
    // refuses.
    const auto emBits = static_cast<std::int64_t>(static_cast<std::int32_t>(key->GetModulusBits() - 1));
    // Room for digest, salt and the fixed bits: a 32-byte digest with a 32-byte salt needs 8 * 64
    // + 9 = 521 bits.
    if (emBits < 8 * (digest.GetLength() + saltLength) + 9)
        return false;
    ByteArray encoded = opened;
    // Happens when the modulus has one bit more than whole octets. With 2041 bits, k is 256 but
    // the encoding fills only 255 octets, so the first octet must be zero and is left out.
    if (emBits % 8 == 0)
    {
        if (opened.GetAt(0) != 0)
            return false;
        if (!encoded.SetView(opened, 1, k - 1))
            return false;
    }
    return hash->verifyPssEncoding(digest, encoded, static_cast<std::uint64_t>(emBits), saltLength);
}

}  // namespace corelib
