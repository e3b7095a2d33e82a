/*
 * Turns a candidate's status and anchor into a rank from 0 to 7.
 */
#include "corelib/pki/chain/ChainCandidate.h"

namespace corelib
{

std::int32_t ChainCandidate::Score() const noexcept
{
    return static_cast<std::int32_t>(status & 1) + ((status & ~1u) != 0 ? 2 : 0) + (anchor ? 0 : 4);
}

}  // namespace corelib
