/*
 * Turns an event's user into a look-up key and the key into a shared user reference. keyFor
 * decides whether the user is identified by SID or by name and under which computer; find runs the
 * matching statement and returns either a reference filled from the stored row or a new one built
 * from the user. The key and the user passed to find must belong together, because the new
 * reference takes values from both.
 */
#include "eventwriter/UserReference.h"

#include "common/memory/LoggingMemoryResource.h"
#include "db/Connection.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "events/model/UserInfo.h"
#include "eventwriter/ExistingUserReference.h"
#include "eventwriter/NewUserReference.h"

using events::UserInfo;

namespace eventwriter
{

namespace
{

// SID-name-use 3 is a domain: its accounts belong to no one computer.
constexpr std::uint32_t kUserReferenceDomainSidNameUse = 3;

void userReferenceBindKeyText(dbc::PreparedStatement& statement, std::uint32_t index, const std::u16string& text)
{
    if (text.empty())
        statement.setNull(index);
    else
        statement.setWString(index, text);
}

}  // namespace

// A user goes by name only when the SID is empty and sidNameUse is 0. With an empty SID and
// sidNameUse 1 the key stays a SID key with empty text, which find binds as NULL. With sidNameUse
// 3 on computer 7, the key's computer id is -1.
UserReference::Key UserReference::keyFor(const UserInfo& user, std::int32_t computerId)
{
    Key key;
    key.computerId = user.sidNameUse == kUserReferenceDomainSidNameUse ? -1 : computerId;
    key.byName = user.sid.empty() && user.sidNameUse == 0;
    key.text = key.byName ? user.userName : user.sid;
    return key;
}

std::shared_ptr<UserReference> UserReference::find(dbc::Connection& connection,
                                                   const dbc::ISqlStatementsHandler& statements, const Key& key,
                                                   const UserInfo& user, bool* created)
{
    auto select = connection.prepareCachedStatement(
        statements.getStatement(key.byName ? dbc::sqlStatement<"GET_PROCESS_OWNER_BY_CLIENT_AND_USER_NAME">()
                                           : dbc::sqlStatement<"GET_PROCESS_OWNER_BY_CLIENT_AND_SID">()));
    // Both statements share one parameter layout: the computer id, then the key text twice.
    select->setInt32(0, key.computerId);
    userReferenceBindKeyText(*select, 1, key.text);
    userReferenceBindKeyText(*select, 2, key.text);
    auto rows = select->executeQuery();
    // The flag is optional, and is set only once the query has returned; an exception before that
    // leaves it untouched.
    if (created)
        *created = false;
    if (rows && rows->next())
        return std::allocate_shared<eventwriter::ExistingUserReference>(
            vqalloc::track::LoggingAllocator<eventwriter::ExistingUserReference>{}, rows->getInt32(0),
            rows->getWString(1), rows->getWString(2));
    if (created)
        *created = true;
    // The computer id comes from the key, where a domain's is already -1.
    return std::allocate_shared<eventwriter::NewUserReference>(
        vqalloc::track::LoggingAllocator<eventwriter::NewUserReference>{}, key.computerId, user.sid,
        static_cast<std::int32_t>(user.sidNameUse), user.userName, user.userPrincipalName, key.byName);
}

const std::shared_ptr<UserReference>& nullUserReference()
{
    static const std::shared_ptr<UserReference> reference = std::allocate_shared<eventwriter::ExistingUserReference>(
        vqalloc::track::LoggingAllocator<eventwriter::ExistingUserReference>{}, -1, std::u16string(), std::u16string());
    return reference;
}

}  // namespace eventwriter
