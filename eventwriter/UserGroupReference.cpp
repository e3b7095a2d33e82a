/*
 * Resolves a (computer id, SID) pair to a shared group reference. The look-up runs through
 * selectId: a hit gives a reference that already carries the stored id, a miss gives one built
 * from the values a later save needs. The computer id is used exactly as passed, so a caller
 * applies computerIdFor first; otherwise a group of SID-name-use 3 would be looked up under one
 * computer.
 */
#include "eventwriter/UserGroupReference.h"

#include "common/memory/LoggingMemoryResource.h"
#include "db/Connection.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "eventwriter/ExistingUserGroupReference.h"
#include "eventwriter/NewUserGroupReference.h"

namespace eventwriter
{

std::int32_t UserGroupReference::computerIdFor(std::int32_t sidNameUse, std::int32_t computerId) noexcept
{
    // With computer 7, a sidNameUse of 3 gives -1 and a sidNameUse of 2 gives 7.
    return sidNameUse == 3 ? -1 : computerId;
}

std::optional<std::int32_t> UserGroupReference::selectId(dbc::Connection& connection,
                                                         const dbc::ISqlStatementsHandler& statements,
                                                         std::int32_t computerId, std::u16string_view sid)
{
    auto select = connection.prepareCachedStatement(
        statements.getStatement(dbc::sqlStatement<"GET_USER_GROUP_BY_CLIENT_AND_SID">()));
    select->setInt32(0, computerId);
    // The statement takes the SID at two positions, so both must get the same value or both NULL.
    for (std::uint32_t index : {1u, 2u})
    {
        if (sid.empty())
            select->setNull(index);
        else
            select->setWString(index, sid);
    }
    auto rows = select->executeQuery();
    // A missing result set counts as no row, so find then builds a new reference.
    if (!rows || !rows->next())
        return std::nullopt;
    return rows->getInt32(0);
}

std::shared_ptr<UserGroupReference> UserGroupReference::find(dbc::Connection& connection,
                                                             const dbc::ISqlStatementsHandler& statements,
                                                             std::int32_t computerId, std::u16string_view sid,
                                                             std::u16string_view groupName, std::int32_t sidNameUse)
{
    if (const auto stored = selectId(connection, statements, computerId, sid))
        return std::allocate_shared<eventwriter::ExistingUserGroupReference>(
            vqalloc::track::LoggingAllocator<eventwriter::ExistingUserGroupReference>{}, *stored);
    return std::allocate_shared<eventwriter::NewUserGroupReference>(
        vqalloc::track::LoggingAllocator<eventwriter::NewUserGroupReference>{}, computerId, std::u16string(sid),
        sidNameUse, std::u16string(groupName));
}

const std::shared_ptr<UserGroupReference>& nullUserGroupReference()
{
    // Built once, on the first call, and shared by all callers: a change to its public id would
    // reach each of them.
    static const std::shared_ptr<UserGroupReference> reference =
        std::allocate_shared<eventwriter::ExistingUserGroupReference>(
            vqalloc::track::LoggingAllocator<eventwriter::ExistingUserGroupReference>{}, -1);
    return reference;
}

}  // namespace eventwriter
