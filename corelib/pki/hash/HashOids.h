#pragma once

#include "corelib/pki/hash/HashAlgorithm.h"

namespace corelib
{

// The hash an algorithm identifier names, by its exact dotted text. Ed448 names none but is known: true
// with type 0. Any identifier not listed gives false and type 0.
bool hashTypeFromOid(const char* oid, HashAlgorithm::HashAlgorithmType* type) noexcept;
// The digest identifier a PKCS #1 DigestInfo names for a hash type; null for a type without one.
const char* digestOidOf(HashAlgorithm::HashAlgorithmType type) noexcept;

}  // namespace corelib
