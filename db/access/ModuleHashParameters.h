#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/PreparedStatement.h"

namespace da
{

// The parameters of a module look-up by hash: the SHA-256 first, then the SHA-1 twice (once to find the
// module, once to prefer the row whose SHA-1 matches too); a hash the identifier lacks binds NULL.
inline void bindModuleHashLookup(dbc::PreparedStatement& statement, const utils::UniqueModuleIdentifier& identifier)
{
    if (identifier.sha256)
        statement.setBytes(0, identifier.sha256->data(), identifier.sha256->size());
    else
        statement.setNullBinary(0);
    for (std::uint32_t i = 1; i <= 2; ++i)
    {
        if (identifier.sha1)
            statement.setBytes(i, identifier.sha1->data(), identifier.sha1->size());
        else
            statement.setNullBinary(i);
    }
}

}  // namespace da
