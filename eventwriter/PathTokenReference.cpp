#include "eventwriter/PathTokenReference.h"

#include "common/memory/LoggingMemoryResource.h"
#include "db/Connection.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "eventwriter/ExistingPathTokenReference.h"
#include "eventwriter/NewPathTokenReference.h"

namespace eventwriter
{

std::shared_ptr<PathTokenReference> PathTokenReference::find(dbc::Connection& connection,
                                                             const dbc::ISqlStatementsHandler& statements,
                                                             std::u16string_view text, bool isFile)
{
    auto select = connection.prepareCachedStatement(statements.getStatement(
        isFile ? dbc::sqlStatement<"GET_MODULE_FILE_BY_NAME">() : dbc::sqlStatement<"GET_MODULE_DIRECTORY_BY_NAME">()));
    select->setWString(0, text);
    auto rows = select->executeQuery();
    if (rows && rows->next())
        return std::allocate_shared<eventwriter::ExistingPathTokenReference>(
            vqalloc::track::LoggingAllocator<eventwriter::ExistingPathTokenReference>{}, rows->getInt32(0));
    return std::allocate_shared<eventwriter::NewPathTokenReference>(
        vqalloc::track::LoggingAllocator<eventwriter::NewPathTokenReference>{}, text, isFile);
}

}  // namespace eventwriter
