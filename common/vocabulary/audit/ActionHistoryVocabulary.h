/*
 * Fixes the numbers and texts of audit records: what was done, how it ended and what kind of
 * object it concerned. ActionHistoryRecord carries these values as plain 32-bit integers, so a
 * reader casts the number to the enumeration and then asks the matching name table for the text,
 * or goes from text to value with valueOf. The enumerations and the tables are separate lists: a
 * new enumerator compiles without a row, and its nameOf then returns nullopt. Every table here is
 * a compile-time constant.
 */
#pragma once

#include "common/vocabulary/NameTable.h"

#include <cstdint>

namespace ah
{

// What an audit record says was done; the number is what the "AHOPERATION" column stores.
enum class ActionHistoryOperation : std::int32_t
{
    // The numbers are written out because stored records hold them; renumbering an entry would
    // change the meaning of existing rows. The gaps, such as 6 to 9, mean that the values cannot
    // serve as array indexes or be walked by counting.
    Comment = 0,
    Created = 1,
    Modified = 2,
    Deleted = 3,
    Enabled = 4,
    Disabled = 5,
    Unresolved = 10,
    Resolved = 11,
    PriorityChanged = 12,
    Unsafe = 20,
    Safe = 21,
    Unbanned = 30,
    Banned = 31,
    Cleaned = 32,
    DownloadStart = 35,
    DownloadReady = 36,
    DownloadRetry = 37,
    Login = 40,
    Logout = 41,
    Kill = 50,
    SubmitToSandvault = 51,
    Remediation = 60,
    ProbelogLogDownload = 61,
    RemoteConnect = 62,
    RemoteDisconnect = 63,
    RemoteCommand = 64,
    AddedToRule = 70,
    RemovedFromRule = 71,
    StateChanged = 80,
    // Without a row in actionHistoryOperationNames, nameOf(TagAttached) is nullopt, so code that
    // prints an operation must handle a missing name.
    TagAttached = 90,
    TagDetached = 91,
    AssigneeChanged = 100,
    StatusChanged = 101,
    ObjectAdded = 102,
    ObjectRemoved = 103,
    SeverityChanged = 104,
    // Distinct from Comment (0): that one converts to and from "Comment", while 110 to 112 have no
    // text in the table below.
    CommentAdded = 110,
    CommentUpdated = 111,
    CommentDeleted = 112,
    Accepted = 113,
    Rejected = 114,
    NotificationResolved = 115,
    // This value and the next one, 121, have no row in the name table either.
    UsersActionsModified = 120,
    TargetsModified = 121,
    AccessGroupModified = 122,
    // An ordinary value with its own row, not a fallback: nameOf of an unlisted number such as 200
    // gives nullopt, not "Unknown".
    Unknown = 255,
};

// Outcome of an audited call; the number is what the "AHSTATUS" column stores.
enum class ActionHistoryStatus : std::int32_t
{
    // Zero is also the initial status of an ActionHistoryRecord, so a record whose status was not
    // set reads as Success.
    Success = 0,
    Forbidden = 1,
    Failure = 2,
};

// The text forms. The tag, comment and access-group operations have no row here: only the console's
// audit filter names them, under its own upper-case keywords.
inline constexpr auto actionHistoryOperationNames = vocabulary::makeNameTable<ActionHistoryOperation>({
    {ActionHistoryOperation::Comment, "Comment"},
    {ActionHistoryOperation::Created, "Created"},
    {ActionHistoryOperation::Modified, "Modified"},
    {ActionHistoryOperation::Deleted, "Deleted"},
    {ActionHistoryOperation::Enabled, "Enabled"},
    {ActionHistoryOperation::Disabled, "Disabled"},
    {ActionHistoryOperation::Unresolved, "Unresolved"},
    {ActionHistoryOperation::Resolved, "Resolved"},
    {ActionHistoryOperation::PriorityChanged, "PriorityChanged"},
    {ActionHistoryOperation::Unsafe, "Unsafe"},
    {ActionHistoryOperation::Safe, "Safe"},
    {ActionHistoryOperation::Unbanned, "Unbanned"},
    {ActionHistoryOperation::Banned, "Banned"},
    {ActionHistoryOperation::Cleaned, "Cleaned"},
    {ActionHistoryOperation::DownloadStart, "DownloadStart"},
    {ActionHistoryOperation::DownloadReady, "DownloadReady"},
    {ActionHistoryOperation::DownloadRetry, "DownloadRetry"},
    {ActionHistoryOperation::Login, "Login"},
    {ActionHistoryOperation::Logout, "Logout"},
    {ActionHistoryOperation::Kill, "Kill"},
    {ActionHistoryOperation::SubmitToSandvault, "SubmitToSandvault"},
    {ActionHistoryOperation::Remediation, "Remediation"},
    {ActionHistoryOperation::ProbelogLogDownload, "ProbelogLogDownload"},
    {ActionHistoryOperation::RemoteConnect, "RemoteConnect"},
    {ActionHistoryOperation::RemoteDisconnect, "RemoteDisconnect"},
    {ActionHistoryOperation::RemoteCommand, "RemoteCommand"},
    {ActionHistoryOperation::AddedToRule, "AddedToRule"},
    {ActionHistoryOperation::RemovedFromRule, "RemovedFromRule"},
    {ActionHistoryOperation::StateChanged, "StateChanged"},
    {ActionHistoryOperation::AssigneeChanged, "AssigneeChanged"},
    {ActionHistoryOperation::StatusChanged, "StatusChanged"},
    {ActionHistoryOperation::SeverityChanged, "SeverityChanged"},
    {ActionHistoryOperation::ObjectAdded, "ObjectAdded"},
    {ActionHistoryOperation::ObjectRemoved, "ObjectRemoved"},
    {ActionHistoryOperation::Accepted, "Accepted"},
    {ActionHistoryOperation::Rejected, "Rejected"},
    {ActionHistoryOperation::NotificationResolved, "NotificationResolved"},
    {ActionHistoryOperation::Unknown, "Unknown"},
});

// Covers every status above, so nameOf is empty just for numbers outside 0 to 2.
inline constexpr auto actionHistoryStatusNames = vocabulary::makeNameTable<ActionHistoryStatus>({
    {ActionHistoryStatus::Success, "Success"},
    {ActionHistoryStatus::Forbidden, "Forbidden"},
    {ActionHistoryStatus::Failure, "Failure"},
});

// Kind of object an audit record is about.
enum class DatabaseObjectType : std::int32_t
{
    // Zero is the initial objectType of an ActionHistoryRecord, so a record left at its defaults
    // refers to an executable. 8, 11, 12 and 14 have no enumerator; a stored number from such a
    // gap can still be cast to this type but has no name.
    Executable = 0,
    Alarm = 1,
    Script = 2,
    Computer = 3,
    Process = 4,
    Rule = 5,
    Exclusion = 6,
    Task = 7,
    User = 9,
    Setting = 10,
    Incident = 13,
    Notification = 15,
    Unknown = 255,
};

// Has a row for each object type above. Matching is case-sensitive: valueOf("Rule") gives 5 and
// valueOf("rule") gives nullopt.
inline constexpr auto databaseObjectTypeNames = vocabulary::makeNameTable<DatabaseObjectType>({
    {DatabaseObjectType::Executable, "Executable"},
    {DatabaseObjectType::Alarm, "Alarm"},
    {DatabaseObjectType::Script, "Script"},
    {DatabaseObjectType::Computer, "Computer"},
    {DatabaseObjectType::Process, "Process"},
    {DatabaseObjectType::Rule, "Rule"},
    {DatabaseObjectType::Exclusion, "Exclusion"},
    {DatabaseObjectType::Task, "Task"},
    {DatabaseObjectType::User, "User"},
    {DatabaseObjectType::Setting, "Setting"},
    {DatabaseObjectType::Incident, "Incident"},
    {DatabaseObjectType::Notification, "Notification"},
    {DatabaseObjectType::Unknown, "Unknown"},
});

}  // namespace ah
