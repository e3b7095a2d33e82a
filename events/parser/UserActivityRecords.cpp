/*
 * Turns logon, remote logon, account management and group membership records into user activity
 * events for the context's consumer. Handlers first check that required fields are present, then
 * fill an event in layers: readActivityHead sets process, time and type, readUserLogon or
 * readUserManagement adds the users, and the handler adds what is particular to its record. A
 * false result from any layer ends the record, and the partly filled event is discarded. Names,
 * SIDs of groups and host names arrive as string ids that the context resolves.
 */
#include "events/parser/UserActivityRecords.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "common/utils/IpAddress.h"
#include "events/model/BaseUserActivityEvent.h"
#include "events/model/UserInGroupManagementActivityEvent.h"
#include "events/model/UserInfo.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/UserManagementActivityEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "events/parser/IRecordContext.h"
#include "events/parser/RecordFieldValues.h"
#include "events/parser/RecordHandlerTable.h"
#include "events/parser/UserInfoConversion.h"
#include "events/schema/RecordOpcodes.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace events
{

// Named apart: the unity build compiles the record families side by side.
namespace user_activity_records_detail
{

// Fields deprecated for writers are still honoured from older agents.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

void setTargetUser(BaseUserActivityEvent& event, UserInfo user)
{
    // Takes the user by value so that its strings can be moved into the event; callers hand over a
    // converted user they no longer need.
    event.userName = std::move(user.userName);
    event.userPrincipalName = std::move(user.userPrincipalName);
    event.userSID = std::move(user.sid);
    event.userSIDNameUse = user.sidNameUse;
}

void setDoneByUser(BaseUserActivityEvent& event, UserInfo user)
{
    // Fills the fields of the user who performed the activity, as setTargetUser does for the user
    // it concerns. For a logon record without that user this is not called, and the fields keep
    // their defaults.
    event.doneByUserName = std::move(user.userName);
    event.doneByUserPrincipalName = std::move(user.userPrincipalName);
    event.doneByUserSID = std::move(user.sid);
    event.doneByUserSIDNameUse = user.sidNameUse;
}

// What every user activity record starts with: the current process (false without one), the record's own
// time and the agent's activity code.
template <typename Record>
bool readActivityHead(IRecordContext& context, const Record& record, BaseUserActivityEvent& event)
{
    // A missing process returns false without reporting an error, so a caller that wants a log
    // line has to report it itself.
    event.process = context.currentProcess();
    if (!event.process)
        return false;
    event.timestamp = context.toTimePointOrZero(record.timestamp());
    event.type = static_cast<std::int32_t>(record.type());
    return true;
}

// Fills a logon event (or the logon part of a remote logon) from a logon record; false, after
// reporting why, when the record yields no event. The record's own time is the logon's time: agents
// batch logons, so the bundle's current time may be later.
bool readUserLogon(IRecordContext& context, const pbEvents::UserLogonRecord& record, UserLogonActivityEvent& event)
{
    // These four fields are required. Checking them first means the getters below read values that
    // were sent, not protobuf defaults.
    if (!record.has_timestamp() || !record.has_type() || !record.has_targetuser() || !record.has_logontype())
        return context.reportRecordError("invalid UserLogonRecord");
    if (!readActivityHead(context, record, event))
        return false;

    // The conversion can fail even though the field is present. The event then already has its
    // process, time and type but no user, so it must not be consumed.
    auto target = toUserInfo(context, record.targetuser());
    if (!target)
        return context.reportRecordError("invalid targetUser in UserLogonRecord");
    setTargetUser(event, std::move(*target));
    // The acting user is optional in a logon, but once sent it must convert: a bad one rejects the
    // whole record instead of being left out.
    if (record.has_donebyuser())
    {
        auto doneBy = toUserInfo(context, record.donebyuser());
        if (!doneBy)
            return context.reportRecordError("invalid doneByuser in UserLogonRecord");
        setDoneByUser(event, std::move(*doneBy));
    }
    event.logonType = static_cast<UserLogonActivityEvent::LogonType>(record.logontype());
    // The two names describe one authentication together; one without the other is not kept.
    if (record.has_authpackagenameid() && record.has_logonprocessnameid())
    {
        event.authenticationPackageName = context.stringById(record.authpackagenameid());
        event.logonProcessName = context.stringById(record.logonprocessnameid());
    }
    // The remaining fields are optional and copied only when present, so an absent one stays at
    // the event's default.
    if (record.has_elevatedtoken())
        event.elevatedToken = record.elevatedtoken();
    if (record.has_logonid())
        event.logonId = record.logonid();
    if (record.has_linkedlogonid())
        event.linkedLogonId = record.linkedlogonid();
    return true;
}

// The logon handler yields its event; this adapter hands a yielded one to the consumer, as the
// walk does for every other record kind.
bool handleUserLogon(IRecordContext& context, const pbEvents::UserLogonRecord& record)
{
    // The null process, empty time and type 0 are placeholders. readActivityHead overwrites all
    // three before readUserLogon can succeed, so none of them reaches the consumer.
    UserLogonActivityEvent event(nullptr, utils::TimePoint{}, 0);
    if (!readUserLogon(context, record, event))
        return false;
    return context.consume(event);
}

// Wraps whichever member of the record's address oneof is set, tagged with its kind, in the form
// endpointFromLegacyFields takes.
LegacyAddress remoteLogonAddress(const pbEvents::UserRemoteLogonRecord& record)
{
    switch (record.address_case())
    {
    case pbEvents::UserRemoteLogonRecord::kAddressV4:
        return {LegacyAddress::Alternative::V4, record.addressv4()};
    case pbEvents::UserRemoteLogonRecord::kAddressV6:
        return {LegacyAddress::Alternative::V6, record.addressv6()};
    // Reached when neither address is set. handleUserRemoteLogon rules that case out before
    // calling, so the empty result is only a fallback.
    default:
        return {};
    }
}

bool handleUserRemoteLogon(IRecordContext& context, const pbEvents::UserRemoteLogonRecord& record)
{
    UserRemoteLogonActivityEvent event(nullptr, utils::TimePoint{}, 0);
    // The nested logon record is read without a presence check: protobuf returns an empty default
    // message for an absent one, and readUserLogon rejects that for its missing timestamp. A
    // failure is reported here as well, which also covers a missing process, where readUserLogon
    // itself stays silent.
    if (!readUserLogon(context, record.userlogonrecord(), event))
        return context.reportRecordError("invalid UserLogonRecord in UserRemoteLogonRecord");
    // Has to follow readUserLogon, which sets logonType. An ordinary logon record is not
    // restricted in this way.
    if (!bundle::RecordOpcodes::isRemoteLogonType(static_cast<std::uint32_t>(event.logonType)))
        return context.reportRecordError("invalid LogonType in UserRemoteLogonRecord");

    constexpr const char* kInvalidAddress = "invalid IP address value in UserRemoteLogonRecord";
    // The address message takes precedence, and the older separate fields are read only when it is
    // absent. An address that is sent but cannot be converted rejects the record, whereas a record
    // with no address, or with an incomplete set of the older fields, still yields an event
    // without one.
    if (record.has_ipaddress())
    {
        event.address = endpointFromMessage(record.ipaddress());
        if (!event.address)
            return context.reportRecordError(kInvalidAddress);
    }
    else if (record.has_addressfamily() && record.has_port() &&
             record.address_case() != pbEvents::UserRemoteLogonRecord::ADDRESS_NOT_SET)
    {
        // The operating system family goes along because address family numbers differ between
        // systems: AF_INET6 is 10 on Linux but 23 on Windows.
        event.address = endpointFromLegacyFields(context.operatingSystemFamily(), record.addressfamily(),
                                                 remoteLogonAddress(record), record.port());
        if (!event.address)
            return context.reportRecordError(kInvalidAddress);
    }
    if (record.has_hostnameid())
        event.hostname = context.stringById(record.hostnameid());
    return context.consume(event);
}

// The part that account and group-membership records share; false after reporting `invalidUser`
// when either user cannot be told.
template <typename Record>
bool readUserManagement(IRecordContext& context, const Record& record, UserManagementActivityEvent& event,
                        const char* invalidUser)
{
    if (!readActivityHead(context, record, event))
        return false;
    // Both users are converted before either is checked, so one message covers both and the event
    // receives its users only when both are usable. Unlike in a logon, the acting user is required
    // here.
    auto target = toUserInfo(context, record.targetuser());
    auto doneBy = toUserInfo(context, record.donebyuser());
    if (!target || !doneBy)
        return context.reportRecordError(invalidUser);
    setTargetUser(event, std::move(*target));
    setDoneByUser(event, std::move(*doneBy));
    return true;
}

bool handleUserManagement(IRecordContext& context, const pbEvents::UserManagementRecord& record)
{
    // Presence is checked here and not in readUserManagement, because the two record kinds that
    // share it require different fields and report different messages.
    if (!record.has_timestamp() || !record.has_type() || !record.has_targetuser() || !record.has_donebyuser())
        // Spelt as it always was: log searches match the line as written.
        return context.reportRecordError("inavlid UserManagementRecord");

    UserManagementActivityEvent event(nullptr, utils::TimePoint{}, 0);
    if (!readUserManagement(context, record, event, "invalid UserInfo in UserManagementRecord"))
        return false;
    return context.consume(event);
}

bool handleUserInGroupManagement(IRecordContext& context, const pbEvents::UserInGroupManagementRecord& record)
{
    // The group's SID, name and name use are required along with the shared fields, so an event
    // never names its group only in part.
    if (!record.has_timestamp() || !record.has_type() || !record.has_targetuser() || !record.has_donebyuser() ||
        !record.has_groupsidid() || !record.has_groupnameid() || !record.has_groupsidnameuse())
        return context.reportRecordError("invalid UserInGroupManagementRecord");

    UserInGroupManagementActivityEvent event(nullptr, utils::TimePoint{}, 0);
    // Fills the shared part through the base class; the group fields follow only once both users
    // are known to be usable.
    if (!readUserManagement(context, record, event, "invalid UserInfo in UserInGroupManagementRecord"))
        return false;
    event.groupName = context.stringById(record.groupnameid());
    event.groupSID = context.stringById(record.groupsidid());
    event.groupSIDNameUse = record.groupsidnameuse();
    return context.consume(event);
}

#pragma GCC diagnostic pop

}  // namespace user_activity_records_detail

void registerUserActivityRecords(RecordHandlerTable& table)
{
    using namespace user_activity_records_detail;
    // The table's handlers take the whole event, so each lambda picks out the sub-record that
    // matches its key. Key and getter must name the same field: a mismatch would still compile,
    // but the handler would see an empty default message and reject it.
    table.add(pbEvents::Event::kUserLogonRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return handleUserLogon(context, record.userlogonrecord());
    });
    table.add(pbEvents::Event::kUserRemoteLogonRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return handleUserRemoteLogon(context, record.userremotelogonrecord());
    });
    table.add(pbEvents::Event::kUserManagementRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return handleUserManagement(context, record.usermanagementrecord());
    });
    table.add(pbEvents::Event::kUserInGroupManagementRecord,
              [](IRecordContext& context, const pbEvents::Event& record) {
                  return handleUserInGroupManagement(context, record.useringroupmanagementrecord());
              });
}

}  // namespace events
