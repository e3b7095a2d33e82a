/*
 * Stores a key size the derived class accepts; a refused one changes nothing.
 */
#include "corelib/pki/sig/AsymmetricAlgorithm.h"

namespace corelib
{

bool AsymmetricAlgorithm::SetKeySize(std::int32_t size) noexcept
{
    if (!IsLegalKeySize(size))
        return false;
    m_keySize = size;
    return true;
}

}  // namespace corelib
