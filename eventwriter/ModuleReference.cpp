/*
 * Looks a module up by its hashes and wraps the row found in an ExistingModuleReference. The
 * reference carries the row's id and the hashes read from the row, not the ones asked for, so a
 * lookup by one hash can also yield the other.
 */
#include "eventwriter/ModuleReference.h"

#include <cstring>

#include "common/memory/LoggingMemoryResource.h"
#include "db/Connection.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "events/sql/StatementParameters.h"
#include "eventwriter/ExistingModuleReference.h"

namespace eventwriter
{

std::shared_ptr<ModuleReference> ModuleReference::findByHash(dbc::Connection& connection,
                                                             const dbc::ISqlStatementsHandler& statements,
                                                             const utils::UniqueModuleIdentifier& identifier)
{
    auto select = connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_MODULE_BY_HASH">()));
    std::uint32_t position = 0;
    sql_common::bindModuleHashParameters(*select, identifier, position);
    auto rows = select->executeQuery();
    // No result, no row and a NULL id are all treated as module not found.
    if (!rows || !rows->next() || rows->isNull(0))
        return nullptr;
    const std::int64_t id = rows->getInt64(0);
    // The identifier as the row gives it: a hash column counts only when it holds a whole digest.
    utils::UniqueModuleIdentifier stored;
    if (!rows->isNull(1))
    {
        const std::string sha1 = rows->getString(1);
        // The copy below reads exactly digest.size() bytes, so a shorter value would be read past
        // its end; a value of another length leaves the hash empty.
        if (sha1.size() == utils::UniqueModuleIdentifier::Sha1Digest().size())
        {
            utils::UniqueModuleIdentifier::Sha1Digest digest{};
            std::memcpy(digest.data(), sha1.data(), digest.size());
            stored.sha1 = digest;
        }
    }
    if (!rows->isNull(2))
    {
        const std::string sha256 = rows->getString(2);
        if (sha256.size() == utils::UniqueModuleIdentifier::Sha256Digest().size())
        {
            utils::UniqueModuleIdentifier::Sha256Digest digest{};
            std::memcpy(digest.data(), sha256.data(), digest.size());
            stored.sha256 = digest;
        }
    }
    // One allocation holds both the object and its reference count, and it goes through the
    // logging allocator.
    return std::allocate_shared<eventwriter::ExistingModuleReference>(
        vqalloc::track::LoggingAllocator<eventwriter::ExistingModuleReference>{}, id, std::move(stored));
}

}  // namespace eventwriter
