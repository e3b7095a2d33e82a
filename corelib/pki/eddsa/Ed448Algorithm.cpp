/*
 * Clears the stored key and its size before checking, so that a key of the wrong length leaves
 * none set.
 */
#include "corelib/pki/eddsa/Ed448Algorithm.h"

#include <cstring>

namespace corelib
{

bool Ed448Algorithm::ImportKey(const ByteArray& key) noexcept
{
    m_keySize = 0;
    std::memset(m_key, 0, sizeof(m_key));
    if (key.GetLength() != kKeyLength || !SetKeySize(kKeyLength))
        return false;
    std::memcpy(m_key, key.GetData(), sizeof(m_key));
    return true;
}

}  // namespace corelib
