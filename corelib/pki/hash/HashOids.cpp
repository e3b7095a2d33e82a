/*
 * Maps algorithm identifiers to hash types and hash types back to digest identifiers, with two
 * constant tables. The first is searched by text and holds many identifiers for one hash; the
 * second is indexed by the type's number and holds at most one. The two are not mirror images:
 * SHA-224 has a digest identifier in the second table that the first does not list.
 */
#include "corelib/pki/hash/HashOids.h"

#include <cstring>

namespace corelib
{

namespace
{

struct OidHash
{
    const char* oid;
    HashAlgorithm::HashAlgorithmType type;
};

// Signature and digest identifiers alike. The plain SHA-224 digest identifier, ECDSA with SHA-224 and every
// SHA-512/256 identifier are deliberately absent.
constexpr OidHash kOidHashes[] = {
    {"1.2.840.113549.1.1.2", HashAlgorithm::MD2},
    {"1.2.840.113549.2.2", HashAlgorithm::MD2},
    {"1.3.14.7.2.3.1", HashAlgorithm::MD2},
    {"1.2.840.113549.1.1.4", HashAlgorithm::MD5},
    {"1.2.840.113549.2.5", HashAlgorithm::MD5},
    {"1.3.14.3.2.3", HashAlgorithm::MD5},
    {"1.2.840.113549.1.1.5", HashAlgorithm::SHA1},
    {"1.3.14.3.2.29", HashAlgorithm::SHA1},
    {"1.2.840.10040.4.3", HashAlgorithm::SHA1},
    {"1.3.14.3.2.26", HashAlgorithm::SHA1},
    {"1.3.14.3.2.15", HashAlgorithm::SHA1},
    {"1.3.14.3.2.13", HashAlgorithm::SHA1},
    {"1.3.14.3.2.27", HashAlgorithm::SHA1},
    {"2.16.840.1.101.2.1.1.19", HashAlgorithm::SHA1},
    {"1.2.840.10045.4.1", HashAlgorithm::SHA1},
    {"2.16.840.1.101.3.4.2.1", HashAlgorithm::SHA256},
    {"1.2.840.113549.1.1.11", HashAlgorithm::SHA256},
    {"1.2.840.10045.4.3.2", HashAlgorithm::SHA256},
    {"2.16.840.1.101.3.4.2.2", HashAlgorithm::SHA384},
    {"1.2.840.113549.1.1.12", HashAlgorithm::SHA384},
    {"1.2.840.10045.4.3.3", HashAlgorithm::SHA384},
    {"2.16.840.1.101.3.4.2.3", HashAlgorithm::SHA512},
    {"1.2.840.113549.1.1.13", HashAlgorithm::SHA512},
    {"1.2.840.10045.4.3.4", HashAlgorithm::SHA512},
    {"1.3.101.112", HashAlgorithm::SHA512},
    {"1.2.840.113549.1.1.14", HashAlgorithm::SHA224},
    {"2.16.840.1.101.3.4.2.8", HashAlgorithm::SHA3_256},
    {"2.16.840.1.101.3.4.3.10", HashAlgorithm::SHA3_256},
    {"2.16.840.1.101.3.4.3.14", HashAlgorithm::SHA3_256},
    {"2.16.840.1.101.3.4.2.9", HashAlgorithm::SHA3_384},
    {"2.16.840.1.101.3.4.3.11", HashAlgorithm::SHA3_384},
    {"2.16.840.1.101.3.4.3.15", HashAlgorithm::SHA3_384},
    {"2.16.840.1.101.3.4.2.10", HashAlgorithm::SHA3_512},
    {"2.16.840.1.101.3.4.3.12", HashAlgorithm::SHA3_512},
    {"2.16.840.1.101.3.4.3.16", HashAlgorithm::SHA3_512},
    {"2.16.840.1.101.3.4.2.7", HashAlgorithm::SHA3_224},
    {"2.16.840.1.101.3.4.3.9", HashAlgorithm::SHA3_224},
    {"2.16.840.1.101.3.4.3.13", HashAlgorithm::SHA3_224},
    {"1.3.101.113", HashAlgorithm::none},
};

// The position is the enum value, so a new or renumbered type has to change both together. The
// null entries are none (0) and SHA512_256 (8); encodePkcs1v15 uses the bare digest for them.
constexpr const char* kDigestOids[13] = {
    nullptr,
    "1.2.840.113549.2.2",
    "1.2.840.113549.2.5",
    "1.3.14.3.2.26",
    "2.16.840.1.101.3.4.2.4",
    "2.16.840.1.101.3.4.2.1",
    "2.16.840.1.101.3.4.2.2",
    "2.16.840.1.101.3.4.2.3",
    nullptr,
    "2.16.840.1.101.3.4.2.7",
    "2.16.840.1.101.3.4.2.8",
    "2.16.840.1.101.3.4.2.9",
    "2.16.840.1.101.3.4.2.10",
};

}  // namespace

// type may be null when only the yes or no matters. True does not promise a usable hash, as a
// listed identifier can carry none.
bool hashTypeFromOid(const char* oid, HashAlgorithm::HashAlgorithmType* type) noexcept
{
    // Set before any return, so a caller never reads a stale type after false.
    if (type != nullptr)
        *type = HashAlgorithm::none;
    if (oid == nullptr)
        return false;
    for (const OidHash& row : kOidHashes)
    {
        // Whole strings are compared, so 1.2.840.113549.1.1.1 does not match the entry ending in
        // 1.1.11. No identifier is listed twice, so row order does not affect the result.
        if (std::strcmp(row.oid, oid) == 0)
        {
            if (type != nullptr)
                *type = row.type;
            return true;
        }
    }
    return false;
}

const char* digestOidOf(HashAlgorithm::HashAlgorithmType type) noexcept
{
    // The enum has a 32-bit base and can hold a number outside its names, negative ones included,
    // so both ends are tested before indexing. The text returned is static and needs no freeing.
    return type >= 0 && type <= 12 ? kDigestOids[type] : nullptr;
}

}  // namespace corelib
