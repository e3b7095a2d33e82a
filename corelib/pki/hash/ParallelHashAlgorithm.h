#pragma once

#include <cstdint>

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CArrayNoThrow.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/hash/IHashAlgorithm.h"

namespace corelib
{

// Feeds one stream of bytes to several hash objects, so that a file is read once for every digest type a
// signature may need; each digest is then taken by type.
class ParallelHashAlgorithm final : public IHashAlgorithm
{
public:
    bool setAlgorithms(const CArrayNoThrow<HashAlgorithm::HashAlgorithmType>& types) noexcept;
    void restart() noexcept override;
    void update(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept override;
    void finish(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept override;
    // The first member of the type only.
    bool getHash(HashAlgorithm::HashAlgorithmType type, ByteArray& digest) noexcept;
    bool findHash(HashAlgorithm::HashAlgorithmType type, const std::uint8_t** digest, std::uint64_t* size) noexcept;
    std::int64_t memberCount() const noexcept { return m_members.GetSize(); }

private:
    HashAlgorithm* firstOfType(HashAlgorithm::HashAlgorithmType type) noexcept;

    CArrayNoThrow<CountedPtr<HashAlgorithm>> m_members;
};

// Empty for an empty list, a list with an unknown type, or on allocation failure.
CountedPtr<ParallelHashAlgorithm>
createParallelHashAlgorithm(const CArrayNoThrow<HashAlgorithm::HashAlgorithmType>& types) noexcept;

}  // namespace corelib
