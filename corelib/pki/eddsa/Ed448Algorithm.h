#pragma once

#include "corelib/pki/eddsa/EdwardsPublicKey.h"

namespace corelib
{

// An Ed448 public key: the 57-byte encoding of the point A.
class Ed448Algorithm : public EdwardsPublicKey<AlgorithmKind::Ed448, 57>
{
};

}  // namespace corelib
