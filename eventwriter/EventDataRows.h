#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "events/model/RegistryEvent.h"
#include "eventwriter/SqlEventRecord.h"
#include "eventwriter/WriterCollections.h"

namespace eventwriter
{
class ModuleReference;
}  // namespace eventwriter

class ProcessReference;

namespace eventwriter
{
class UserGroupReference;
class UserReference;
}  // namespace eventwriter

// The per-kind data that event rows carry beside their row of the events table, as the visits collect
// it and the set-based steps store it. Each row starts with the row index of its event record (its
// position in the worker's eventRecords), through which the step finds the event's id, time and
// filtered flag. Texts are cut to their columns' widths by the visits.
namespace eventwriter
{

// The new path of a renamed file (kind 0; the old path is the event row's own).
struct FileRenameRow
{
    std::int64_t rowIndex = 0;
    SqlEventRecord::Detail newPath;
};

// The module an event row concerns besides its process's image.
struct AdditionalModuleRow
{
    std::int64_t rowIndex = 0;
    std::shared_ptr<ModuleReference> module;
    std::int64_t time = 0;
};

// One answer of a DNS lookup: its position in the answer list (from 0), its record type and its text.
struct DnsReplyRow
{
    std::int64_t rowIndex = 0;
    std::int32_t replyNumber = 0;
    std::int32_t replyType = 0;
    WriterU16String reply;
};

// The accounts of a user activity and, for logons, what the logon was.
struct UserActivityData
{
    std::shared_ptr<UserReference> firstUser;
    // The null user reference when the event names no second account.
    std::shared_ptr<UserReference> secondUser;
    // The null group reference unless the activity concerns a group.
    std::shared_ptr<UserGroupReference> group;
    // -1 when the activity is no logon.
    std::int32_t logonType = -1;
    std::optional<WriterU16String> authenticationPackage;
    std::optional<WriterU16String> logonProcess;
    std::optional<std::int32_t> elevatedToken;
    std::optional<std::int64_t> logonId;
    std::optional<std::int64_t> linkedLogonId;
};

struct UserDataRow
{
    std::int64_t rowIndex = 0;
    UserActivityData data;
};

struct WmiQueryRow
{
    std::int64_t rowIndex = 0;
    std::shared_ptr<ProcessReference> clientProcess;
    WriterU16String clientMachine;
    bool local = false;
    WriterU16String query;
};

// The application protocol the agent identified on a connection.
struct ProtocolRow
{
    std::int64_t rowIndex = 0;
    WriterU16String protocol;
    std::optional<bool> inbound;
};

// A file added to a background transfer job: the remote path split as event paths are, the job's file
// count, title and owner (the local path is the event row's own).
struct BitsJobRow
{
    std::int64_t rowIndex = 0;
    std::int32_t locationKind = 0;
    WriterU16String remoteDirectory;
    WriterU16String remoteFileName;
    std::uint64_t fileCount = 0;
    WriterU16String jobTitle;
    std::shared_ptr<UserReference> owner;
};

// The value a registry set-value event wrote.
struct RegistryValueRow
{
    std::int64_t rowIndex = 0;
    events::RegistryValue::Data value;
};

// Protocol names the worker has resolved to their ids, looked up without a copy of the name.
struct ProtocolNameHash
{
    using is_transparent = void;
    std::size_t operator()(std::u16string_view name) const noexcept { return std::hash<std::u16string_view>{}(name); }
};
using ProtocolIds = WriterHashMap<WriterU16String, std::int32_t, ProtocolNameHash, std::equal_to<>>;

}  // namespace eventwriter
