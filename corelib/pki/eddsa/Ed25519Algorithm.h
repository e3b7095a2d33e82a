#pragma once

#include "corelib/pki/eddsa/EdwardsPublicKey.h"

namespace corelib
{

// An Ed25519 public key: the 32-byte encoding of the point A.
class Ed25519Algorithm : public EdwardsPublicKey<AlgorithmKind::Ed25519, 32>
{
};

}  // namespace corelib
