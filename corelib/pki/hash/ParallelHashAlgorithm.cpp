/*
 * Fans one stream of bytes out to a list of hash objects and hands the digests back by type. The
 * factory at the end builds the list from the requested types; restart, update and finish then go
 * to every member in list order with the same arguments, and both digest getters share one lookup.
 */
#include "corelib/pki/hash/ParallelHashAlgorithm.h"

namespace corelib
{

bool ParallelHashAlgorithm::setAlgorithms(const CArrayNoThrow<HashAlgorithm::HashAlgorithmType>& types) noexcept
{
    if (types.GetSize() == 0)
        return false;
    // A type listed twice gets two members: both are fed, but lookups by type reach only the
    // first. Members added before a failure stay in the list, so the factory drops the whole
    // object when this returns false.
    for (std::int64_t i = 0; i < types.GetSize(); ++i)
    {
        CountedPtr<HashAlgorithm> member = createHashAlgorithm(types[i]);
        if (!member || !m_members.Add(member))
            return false;
    }
    return true;
}

void ParallelHashAlgorithm::restart() noexcept
{
    for (std::int64_t i = 0; i < m_members.GetSize(); ++i)
        m_members[i]->restart();
}

void ParallelHashAlgorithm::update(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept
{
    for (std::int64_t i = 0; i < m_members.GetSize(); ++i)
        m_members[i]->update(data, offset, count);
}

void ParallelHashAlgorithm::finish(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept
{
    for (std::int64_t i = 0; i < m_members.GetSize(); ++i)
        m_members[i]->finish(data, offset, count);
}

HashAlgorithm* ParallelHashAlgorithm::firstOfType(HashAlgorithm::HashAlgorithmType type) noexcept
{
    for (std::int64_t i = 0; i < m_members.GetSize(); ++i)
    {
        if (m_members[i]->hashType() == type)
            return m_members[i].get();
    }
    return nullptr;
}

bool ParallelHashAlgorithm::getHash(HashAlgorithm::HashAlgorithmType type, ByteArray& digest) noexcept
{
    HashAlgorithm* member = firstOfType(type);
    return member != nullptr && member->getHash(digest);
}

// Passes on the pointer that hashValue returns instead of filling a ByteArray. The outputs are
// written only when a member matches, and size may be null.
bool ParallelHashAlgorithm::findHash(HashAlgorithm::HashAlgorithmType type, const std::uint8_t** digest,
                                     std::uint64_t* size) noexcept
{
    if (digest == nullptr)
        return false;
    HashAlgorithm* member = firstOfType(type);
    if (member == nullptr)
        return false;
    *digest = member->hashValue();
    if (size != nullptr)
        *size = member->hashSize();
    return true;
}

CountedPtr<ParallelHashAlgorithm>
createParallelHashAlgorithm(const CArrayNoThrow<HashAlgorithm::HashAlgorithmType>& types) noexcept
{
    CountedPtr<ParallelHashAlgorithm> parallel = MakeCounted<ParallelHashAlgorithm>();
    if (!parallel || !parallel->setAlgorithms(types))
        return {};
    return parallel;
}

}  // namespace corelib
