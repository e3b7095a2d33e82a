/*
 * Provides the one-shot hashing shared by the concrete algorithms, and the factory and size lookup
 * that work from the algorithm type. A one-shot call restarts the object, finishes over the whole
 * input and then reads the hash value, so it discards a computation in progress.
 */
#include "corelib/pki/hash/HashAlgorithm.h"

#include "corelib/pki/hash/HashAlgorithmMD2.h"
#include "corelib/pki/hash/HashAlgorithmMD5.h"
#include "corelib/pki/hash/HashAlgorithmSHA1.h"
#include "corelib/pki/hash/HashAlgorithmSHA2.h"
#include "corelib/pki/hash/HashAlgorithmSHA3.h"

namespace corelib
{

bool HashAlgorithm::computeHash(const ByteArray& data, ByteArray& digest) noexcept
{
    if (!data.HasBuffer())
        return false;
    restart();
    finish(data.GetData(), 0, static_cast<std::uint64_t>(data.GetLength()));
    return getHash(digest);
}

// Returns the pointer from hashValue() and makes no copy; the caller does not own it. Null data
// gives null before the state is touched.
const std::uint8_t* HashAlgorithm::computeHash(const std::uint8_t* data, std::uint64_t offset,
                                               std::uint64_t count) noexcept
{
    if (data == nullptr)
        return nullptr;
    restart();
    finish(data, offset, count);
    return hashValue();
}

bool HashAlgorithm::getHash(ByteArray& digest) noexcept
{
    // Filled through a local copy, so that digest keeps its old content when Assign fails.
    ByteArray copy;
    if (!copy.Assign(static_cast<std::int64_t>(hashSize()), hashValue()))
        return false;
    digest = copy;
    return true;
}

namespace
{

template <typename T>
CountedPtr<HashAlgorithm> makeHash() noexcept
{
    CountedPtr<T> made = MakeCounted<T>();
    return CountedPtr<HashAlgorithm>(made);
}

template <typename T>
CountedPtr<HashAlgorithm> makeFamilyHash(std::int32_t variant) noexcept
{
    CountedPtr<T> made = MakeCounted<T>();
    // The variant can be set only on an object that was created; otherwise the null pointer is
    // passed on to the caller.
    if (made)
        made->setVariant(variant);
    return CountedPtr<HashAlgorithm>(made);
}

// Indexed by the numeric value of HashAlgorithmType, so its order must follow the enumeration.
constexpr std::uint64_t kDigestSizes[13] = {0, 16, 16, 20, 28, 32, 48, 64, 32, 28, 32, 48, 64};

}  // namespace

CountedPtr<HashAlgorithm> createHashAlgorithm(HashAlgorithm::HashAlgorithmType type) noexcept
{
    switch (type)
    {
    case HashAlgorithm::MD2:
        return makeHash<HashAlgorithmMD2>();
    case HashAlgorithm::MD5:
        return makeHash<HashAlgorithmMD5>();
    case HashAlgorithm::SHA1:
        return makeHash<HashAlgorithmSHA1>();
    case HashAlgorithm::SHA224:
    case HashAlgorithm::SHA256:
    case HashAlgorithm::SHA384:
    case HashAlgorithm::SHA512:
    case HashAlgorithm::SHA512_256:
        // The subtraction turns the type into a number within its family. By the places in
        // kDigestSizes, SHA224 is 4 and gives variant 1; in the SHA-3 case below, SHA3_224 is 9
        // and gives 1.
        return makeFamilyHash<HashAlgorithmSHA2>(type - 3);
    case HashAlgorithm::SHA3_224:
    case HashAlgorithm::SHA3_256:
    case HashAlgorithm::SHA3_384:
    case HashAlgorithm::SHA3_512:
        return makeFamilyHash<HashAlgorithmSHA3>(type - 8);
    default:
        return {};
    }
}

std::uint64_t hashSizeOf(HashAlgorithm::HashAlgorithmType type) noexcept
{
    // The bounds match the 13 table entries; a type outside them gives 0, as does entry 0.
    if (type < 0 || type > 12)
        return 0;
    return kDigestSizes[type];
}

}  // namespace corelib
