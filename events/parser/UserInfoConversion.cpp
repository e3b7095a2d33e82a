/*
 * Turns the user message of a record into a UserInfo, fetching its texts from the context by
 * string id and insisting only on the SID and the name use.
 */
#include "events/parser/UserInfoConversion.h"

#include "events/parser/IRecordContext.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace events
{

std::optional<UserInfo> toUserInfo(const IRecordContext& context, const pbEvents::UserInfoRecord& record)
{
    if (!record.has_usersidid() || !record.has_sidnameuse())
        return std::nullopt;
    UserInfo user;
    // Both names are optional: without its id, a name keeps the value a new UserInfo starts with.
    if (record.has_usernameid())
        user.userName = context.stringById(record.usernameid());
    if (record.has_userprincipalnameid())
        user.userPrincipalName = context.stringById(record.userprincipalnameid());
    user.sid = context.stringById(record.usersidid());
    user.sidNameUse = record.sidnameuse();
    return user;
}

}  // namespace events
