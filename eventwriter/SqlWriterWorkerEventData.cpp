/*
 * Turns visited events into rows held in memory and later stores the kind-specific ones in the
 * database in bulk. A visit works only while eventPass() holds: it appends the common event row
 * with its detail and, for some kinds, a further row that points back to it through
 * lastRowIndex(). Afterwards insertEventsAdditionalData() runs the save steps, which find a row's
 * record in eventRecords and take its id and time there, so the event rows need their ids by then.
 * Data travels through a bulk-load file, a temporary table or both. clearEventDataRows() empties
 * the collected rows.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "cloud/modinfo/IModuleInfoCache.h"
#include "common/reporting/IReporting.h"
#include "common/utils/IpAddress.h"
#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/access/ModuleMetadata.h"
#include "db/bulk/BulkLoadFile.h"
#include "db/bulk/SqlBulkSerializer.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"
#include "events/model/BehavioralEvent.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/CloudData.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/FileAttributeEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoInfoEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/NetworkEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RegistryEvent.h"
#include "events/model/SystemApiCallEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "events/model/UserInGroupManagementActivityEvent.h"
#include "events/model/UserInfo.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/UserManagementActivityEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "events/model/WinVirtualDiskMountedEvent.h"
#include "events/model/WmiQueryEvent.h"
#include "events/sql/StatementParameters.h"
#include "events/sql/TempTableHandler.h"
#include "eventwriter/EventDataRows.h"
#include "eventwriter/EventDataWriters.h"
#include "eventwriter/FileDirStatistics.h"
#include "eventwriter/IFileDirCache.h"
#include "eventwriter/ModuleReference.h"
#include "eventwriter/PathTokens.h"
#include "eventwriter/ProcessReference.h"
#include "eventwriter/SqlValueRenderer.h"
#include "eventwriter/SqlWriterError.h"
#include "eventwriter/SqlWriterWorker.h"
#include "eventwriter/UserGroupReference.h"
#include "eventwriter/UserReference.h"

using events::BaseEvent;
using events::PrefixedPath;
using eventwriter::SqlEventRecord;

namespace eventwriter::writer_event_data_detail
{

// Widths, in UTF-16 units, of the columns the per-kind texts go to.
constexpr std::size_t kAddressWidth = 260;
constexpr std::size_t kDnsReplyWidth = 4000;
constexpr std::size_t kLogonTextWidth = 256;
constexpr std::size_t kProtocolNameWidth = 256;
// Cuts both the query and the client machine name while rows are collected, and also sizes the
// text columns of the temporary table in bulkSaveWmiQueryEvents(). Sharing one constant keeps a
// collected text from being longer than its column.
constexpr std::int32_t kWmiQueryWidth = 768;

// The column lists of the bulk loads, in file order.
constexpr const char* kAdditionalModuleColumns = "eventId, timestamp, moduleId";
// The row callback in bulkUploadDnsEventsData() writes its fields in exactly this order. Nothing
// ties the two together at compile time, so a column moved here has to move there too.
constexpr const char* kDnsColumns = "eventId, replyType, reply, replyOrder, timestamp";
// Eleven columns, matched one by one by the writes in saveEventsUserData(). Absent values are
// written as typed NULLs rather than skipped, because a skipped field would shift the ones after
// it.
constexpr const char* kUserDataColumns = "eventId, timestamp, targetUserId, doneByUserId, userGroupId, logonType, "
                                         "authPackageName, logonProcessName, elevatedToken, logonId, linkedLogonId";
constexpr const char* kWmiQueryColumns = "eventId, timestamp, query, isLocal, clientMachineFQDN, clientProcessId";

// Detail kinds of the rows collected here.
constexpr std::int32_t kDetailPath = 0;
constexpr std::int32_t kDetailRegistry = 1;
constexpr std::int32_t kDetailNetwork = 2;
constexpr std::int32_t kDetailImagePath = 4;
constexpr std::int32_t kDetailTls = 5;
constexpr std::int32_t kDetailHttp = 6;
constexpr std::int32_t kDetailHttps = 7;
constexpr std::int32_t kDetailDns = 8;
constexpr std::int32_t kDetailAttribute = 10;
constexpr std::int32_t kDetailApiCall = 11;
constexpr std::int32_t kDetailBehavior = 12;

constexpr std::int32_t kRegistrySetValue = 36;
// These two are the standard DNS record type numbers. They are needed as constants because the
// address answers are told apart by their C++ type, while name answers and other replies bring
// their type number with them.
constexpr std::int32_t kDnsTypeA = 1;
constexpr std::int32_t kDnsTypeAaaa = 28;

// The raw tick count of the event's timestamp, in whatever unit its clock type has. Process and
// module lookups both get their time from here, so they agree on the unit.
std::int64_t timeOf(const BaseEvent& event)
{
    return event.timestamp.time_since_epoch().count();
}

// A detail whose texts fit the events' name columns (directories 330, file names 260 units), cut without
// splitting a surrogate pair.
SqlEventRecord::Detail textDetail(std::pmr::memory_resource* memory, std::int32_t kind, std::uint32_t slot,
                                  std::u16string_view first, std::u16string_view second, std::int32_t value)
{
    // The texts are copied into strings that use the given memory resource, so the detail does not
    // depend on the event's own buffers afterwards, but it must not outlive that resource.
    SqlEventRecord::Detail detail(memory);
    detail.kind = kind;
    // The slot is narrowed to 16 bits, so callers have to pass values below 65536. Path rows put
    // the location kind here, HTTP rows the response status, and the other kinds pass 0.
    detail.locationKind = static_cast<std::uint16_t>(slot);
    const std::u16string_view firstKept = sql_values::truncatedKeepingPairs(first, sql_values::kDirectoryNameWidth);
    const std::u16string_view secondKept = sql_values::truncatedKeepingPairs(second, sql_values::kFileNameWidth);
    detail.firstText.assign(firstKept.begin(), firstKept.end());
    detail.secondText.assign(secondKept.begin(), secondKept.end());
    detail.value = value;
    return detail;
}

// A path as event rows keep it: its location kind, its directory part and its file name.
SqlEventRecord::Detail pathDetail(std::pmr::memory_resource* memory, std::int32_t kind, const PrefixedPath& path,
                                  std::int32_t value = 0)
{
    return textDetail(memory, kind, path.kind, PathTokens::directoryPart(path), PathTokens::fileNamePart(path), value);
}

// The remote address as text, cut to its column; empty when the event has none that converts.
std::optional<std::u16string> addressText(const utils::IpAddress& address)
{
    // An address that does not convert comes back as an empty optional and is passed on as such.
    // Callers rely on the difference between that and a text: collectNetworkRow() drops the event,
    // while the remote logon visit keeps it without an address.
    std::optional<std::u16string> text = address.toWString(false);
    if (text)
        truncateWideKeepingPairs(*text, kAddressWidth);
    return text;
}

// The registry detail value: 0 without a value size, else the size plus one (-1 when that does not fit
// the 16 bits the readers expect).
std::int32_t registrySizeValue(const events::RegistryEvent& event)
{
    if (!event.registryValue)
        return 0;
    // Adding one keeps an empty value apart from a missing one: no value gives 0, size 0 gives 1,
    // size 65534 gives 65535, and size 65535 reaches 65536 and becomes -1. The widening comes
    // before the addition so that a size at the 32-bit maximum cannot wrap round to 0 and look
    // like a missing value.
    const std::uint64_t value = static_cast<std::uint64_t>(event.registryValue->valueSize) + 1;
    return value >= 65536 ? -1 : static_cast<std::int32_t>(value);
}

// Protocol 0 maps to the TLS kind and 2 to the HTTPS kind. Whatever else arrives, unknown numbers
// included, is stored as plain HTTP, so a new protocol needs its own branch here.
std::int32_t httpDetailKind(std::int32_t protocol)
{
    if (protocol == 0)
        return kDetailTls;
    if (protocol == 2)
        return kDetailHttps;
    return kDetailHttp;
}

// The cloud reputation's score: 9 for a known good file, 1 for a detected one, else 10 minus the
// reputation; -1 without both values.
std::int64_t reputationScore(const cloudutils::CloudData& data)
{
    // Both values are required before either is looked at, so a status without a reputation also
    // scores -1.
    if (!data.reputation || !data.status)
        return -1;
    if (*data.status == 1)
        return 9;
    if (*data.status == 128 || *data.status == 129)
        return 1;
    // Reached only when the status has not settled the score. The result falls as the reputation
    // number rises: 2 gives 8 and 7 gives 3. The value is widened to a signed type first, so a
    // reputation above 10 gives a negative score instead of a huge unsigned one.
    return 10 - static_cast<std::int64_t>(*data.reputation);
}

// One identifier out of SID, name and principal name is enough. The SID's name use is not
// consulted, since it identifies nobody without a SID.
bool hasSecondUser(const events::BaseUserActivityEvent& event)
{
    return !event.doneByUserSID.empty() || !event.doneByUserName.empty() || !event.doneByUserPrincipalName.empty();
}

// The bulk-load file of a per-kind table: one line per row whose event is stored, its columns written by
// writeRow(serializer, record, row).
template <typename Rows, typename WriteRow>
void writeBulkFile(dbc::BulkLoadFile& file, const Rows& rows, const SqlEventRecords& records, WriteRow&& writeRow)
{
    file.write([&](dbc::SqlBulkSerializer* serializer) {
        eventwriter::event_data::writeBulkRows(rows, records, *serializer, writeRow);
        return true;
    });
}

// The serializer takes the value in one call and writes it in the next, so the two belong together
// and in this order. Each use fills one timestamp column.
void writeEventTime(dbc::SqlBulkSerializer& serializer, const SqlEventRecord& record)
{
    serializer.setDateTime(record.eventTimestamp(), 0);
    serializer.writeDateTime(false);
}

// Treats -1 as "no id" and writes NULL for it, while any other number, 0 included, is written as
// it is. The NULL has to carry the column's type: width 8 gives a 64-bit NULL, any other width a
// 32-bit one, which suits the widths 4 and 8 used by the callers.
void writeOptionalId(dbc::SqlBulkSerializer& serializer, std::int64_t id, std::uint32_t width)
{
    if (id == -1)
        serializer.writeNull(width == 8 ? dbc::BulkColumnType_Int64 : dbc::BulkColumnType_Int32);
    else
        serializer.writeInt(id, width, true);
}

// Only an absent text becomes NULL; a present but empty one is written as an empty string.
// fillLogon() leaves empty names absent, so those reach the table as NULL.
void writeOptionalText(dbc::SqlBulkSerializer& serializer, const std::optional<WriterU16String>& text)
{
    if (text)
        serializer.writeWString(*text, false);
    else
        serializer.writeNull(dbc::BulkColumnType_WString);
}

// Fills the ids of the table's names from the database, inserts the missing names and fills again; the
// last-use dates are kept on MySQL only.
void resolveNames(dbc::Statement& statement, const dbc::ISqlStatementsHandler& statements,
                  const dbc::SqlIdentifier& table, ESqlStatement fill, ESqlStatement insert, ESqlStatement dateUpdate,
                  FileDirStatistics& statistics)
{
    // The count of the first fill is kept as the number found in the database. It has to be taken
    // before the insert, or the names added by this very call would be counted as found.
    statistics.fromDb = statement.executeUpdate(statements.formatStatement(fill, table));
    statistics.inserted = statement.executeUpdate(statements.formatStatement(insert, table));
    // The rows whose names were just inserted still lack ids, and this second fill supplies them.
    // Its count is deliberately not stored, so with 7 rows filled first and 2 names inserted the
    // statistics stay at 7 and 2.
    statement.executeUpdate(statements.formatStatement(fill, table));
    if (statements.getDbmsType() == dbc::EDbmsType_MySQL)
        statement.execute(statements.formatStatement(dateUpdate, table));
}

// Runs the same fill, insert and refill sequence twice over one temporary table, first with the
// directory statements and then with the file statements. Each pass reports into its own counters.
void resolveDirectoriesAndFiles(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                const std::string& table, FileDirStatistics& directories, FileDirStatistics& files)
{
    auto statement = connection.createStatement();
    const dbc::SqlIdentifier name(table);
    resolveNames(*statement, statements, name, dbc::sqlStatement<"UPDATE_TEMP_DIRECTORIES">(),
                 dbc::sqlStatement<"INSERT_DIRECTORIES">(), dbc::sqlStatement<"UPDATE_DIRECTORIES_DATE">(),
                 directories);
    resolveNames(*statement, statements, name, dbc::sqlStatement<"UPDATE_TEMP_FILES">(),
                 dbc::sqlStatement<"INSERT_FILES">(), dbc::sqlStatement<"UPDATE_FILES_DATE">(), files);
}

// The set-based path of a per-kind table: the rows go into a temporary table of these columns (with the names'
// ids resolved when both statistics are given), then into their table with `insert`, a duplicate key meaning
// that an earlier attempt stored them already.
template <typename Rows, typename FormatRow>
void insertThroughTempTable(dbc::Connection& connection, IReporting& reporting,
                            const dbc::ISqlStatementsHandler& statements, const Rows& rows,
                            std::string_view columnDefinitions, std::string_view tableName, ESqlStatement insert,
                            FormatRow&& formatRow, FileDirStatistics* directories = nullptr,
                            FileDirStatistics* files = nullptr)
{
    // The context belongs to this connection and is handed to the row formatter by reference, so
    // it has to live until the temporary table has been filled.
    sql_values::RowContext context(connection, statements);
    auto table = sql_values::insertIntoTempTable(
        reporting, rows.begin(), rows.end(), columnDefinitions, tableName,
        [&](std::string& out, const auto& row) { formatRow(out, context, row); }, connection, statements);
    // Resolving must come before the final insert, which reads the temporary table after the
    // names' ids have been put there. Both pointers are needed: with just one of them given,
    // resolving is skipped altogether.
    if (directories && files)
        resolveDirectoriesAndFiles(connection, statements, table->tableName(), *directories, *files);
    // The table handle stays in scope until the function ends, so the temporary table's name
    // remains in use through the insert that reads from it.
    auto statement = connection.createStatement();
    sql_common::runIgnoringDuplicateKey(
        [&] { statement->execute(statements.formatStatement(insert, dbc::SqlIdentifier(table->tableName()))); });
}

}  // namespace eventwriter::writer_event_data_detail

namespace event_data_detail = eventwriter::writer_event_data_detail;

// ---- Visits ----

namespace eventwriter
{

// The process is looked up for the time of the event itself, not for the time of writing, so that
// rows written late still refer to the process as of the event.
std::shared_ptr<::ProcessReference> SqlWriterWorker::eventProcess(const BaseEvent& event)
{
    return getProcessReference(event.process.get(), event_data_detail::timeOf(event), 0);
}

// Cuts first and then copies into the worker's memory resource. The result shares nothing with the
// source, which is what lets callers pass views of temporaries and of events that are gone by the
// time the rows are saved.
WriterU16String SqlWriterWorker::arenaText(std::u16string_view text, std::size_t width)
{
    return WriterU16String(sql_values::truncatedKeepingPairs(text, width), getMemoryResource());
}

// Shared by the create, info and read/write visits, which differ only in the event type they pass.
// It returns true outside the event pass as well: an event skipped there has been dealt with as
// far as this pass goes, not refused.
bool SqlWriterWorker::collectFileRow(const BaseEvent& event, const PrefixedPath& path)
{
    if (!eventPass())
        return true;
    appendEventRow(event, event_data_detail::pathDetail(getMemoryResource(), event_data_detail::kDetailPath, path),
                   eventProcess(event));
    return true;
}

bool SqlWriterWorker::visitFileIoCreateEvent(events::FileIoCreateEvent* event)
{
    return collectFileRow(*event, event->targetFile.path);
}

bool SqlWriterWorker::visitFileIoInfoEvent(events::FileIoInfoEvent* event)
{
    return collectFileRow(*event, event->targetFile.path);
}

bool SqlWriterWorker::visitFileIoReadWriteEvent(events::FileIoReadWriteEvent* event)
{
    return collectFileRow(*event, event->targetFile.path);
}

bool SqlWriterWorker::visitFileRenameEvent(events::FileRenameEvent* event)
{
    if (!eventPass())
        return true;
    // The event row keeps the old path. The new one does not fit beside it, since a detail has
    // room for a single directory and file name, and therefore goes into a rename row.
    appendEventRow(
        *event,
        event_data_detail::pathDetail(getMemoryResource(), event_data_detail::kDetailPath, event->targetFile.path),
        eventProcess(*event));
    // lastRowIndex() refers to the row appended last, so it has to be read before another event
    // row is added. The rename row is later joined to its record by this index.
    fileRenameRows.push_back(
        {lastRowIndex(),
         event_data_detail::pathDetail(getMemoryResource(), event_data_detail::kDetailPath, event->newFile.path)});
    // An executable that changes its name is known under both of its paths.
    if (!event->fileHash.empty())
    {
        const std::int64_t time = event_data_detail::timeOf(*event);
        // Two lookups that differ in the path alone, with the same hash and time. Without a hash
        // there is nothing to identify the module by, and both are skipped.
        lookupModule(time, event->fileHash, false, false, event->targetFile.path, 1);
        lookupModule(time, event->fileHash, false, false, event->newFile.path, 1);
    }
    return true;
}

bool SqlWriterWorker::visitFileAttributeEvent(events::FileAttributeEvent* event)
{
    if (!eventPass())
        return true;
    // The attribute mode travels in the detail's value field, next to the path split into
    // directory and file name.
    appendEventRow(*event,
                   event_data_detail::pathDetail(getMemoryResource(), event_data_detail::kDetailAttribute,
                                                 event->targetFile.path, static_cast<std::int32_t>(event->mode)),
                   eventProcess(*event));
    return true;
}

bool SqlWriterWorker::visitRegistryEvent(events::RegistryEvent* event)
{
    if (!eventPass())
        return true;
    // Every registry event collected here keeps the size of its value, through
    // registrySizeValue(), even when the value's contents are not collected below.
    appendEventRow(*event,
                   event_data_detail::pathDetail(getMemoryResource(), event_data_detail::kDetailRegistry,
                                                 event->registryKey.path, event_data_detail::registrySizeValue(*event)),
                   eventProcess(*event));
    // Contents are collected for set-value events that carry a value. Whether they are really
    // stored is decided later in selectRegistryRows(), when it is known which event rows were
    // kept.
    if (event->type == event_data_detail::kRegistrySetValue && event->registryValue)
        registryRows.push_back({lastRowIndex(), event->registryValue->value});
    return true;
}

// Expects the caller to have checked eventPass(). On false nothing was appended, and
// lastRowIndex() would then still refer to an earlier event, so a caller that adds a dependent row
// must test the result first.
bool SqlWriterWorker::collectNetworkRow(const events::NetworkEvent& event, std::u16string_view hostName)
{
    const std::optional<std::u16string> address = event_data_detail::addressText(event.address);
    if (!address)
        return false;
    // The host name takes the directory text and the address the file name text. The port goes
    // into the value, so a connection to port 443 is stored with value 443.
    appendEventRow(event,
                   event_data_detail::textDetail(getMemoryResource(), event_data_detail::kDetailNetwork, 0, hostName,
                                                 *address, event.address.port),
                   eventProcess(event));
    return true;
}

bool SqlWriterWorker::visitTcpIpEvent(events::TcpIpEvent* event)
{
    // The result can be ignored because a plain connection has no dependent row.
    if (eventPass())
        collectNetworkRow(*event, event->hostName);
    return true;
}

bool SqlWriterWorker::visitTcpIpProtocolIdentifiedEvent(events::TcpIpProtocolIdentifiedEvent* event)
{
    // The order of the conditions matters: the protocol row is added only after the network row
    // has really been appended, so its index cannot point to a different event.
    if (eventPass() && collectNetworkRow(*event, event->hostName))
        protocolRows.push_back(
            {lastRowIndex(), arenaText(event->protocol, event_data_detail::kProtocolNameWidth), event->inbound});
    return true;
}

bool SqlWriterWorker::visitHttpEvent(events::HttpEvent* event)
{
    if (!eventPass())
        return true;
    // Converted before anything is appended, so an event without a usable address leaves neither a
    // row nor a tracked URL behind.
    const std::optional<std::u16string> address = event_data_detail::addressText(event->address);
    if (!address)
        return true;
    std::shared_ptr<::ProcessReference> process = eventProcess(*event);
    // A status of 404 over protocol 2 and port 443 becomes kind 7 with location kind 404 and value
    // 443. The URL is cut to the directory width and the address goes to the file name text.
    appendEventRow(*event,
                   event_data_detail::textDetail(getMemoryResource(),
                                                 event_data_detail::httpDetailKind(event->protocol), event->status,
                                                 event->url, *address, event->address.port),
                   process);
    // Gets the URL in full, not the cut text of the row. The process reference was passed above
    // without being moved because it is still needed here.
    trackScriptUrl(process, event->url);
    return true;
}

bool SqlWriterWorker::visitDnsResolveEvent(events::DnsResolveEvent* event)
{
    if (!eventPass())
        return true;
    // The queried name is stored as the second text, so it is cut to the file name width, and the
    // reply code becomes the value. A query without replies still gets this row, just no reply
    // rows.
    appendEventRow(*event,
                   event_data_detail::textDetail(getMemoryResource(), event_data_detail::kDetailDns, 0, {},
                                                 event->query, event->replyCode),
                   eventProcess(*event));
    // Read once before the loop, since all replies belong to the one event row appended above.
    const std::int64_t rowIndex = lastRowIndex();
    std::int32_t number = 0;
    for (const events::DnsReply& reply : event->replies)
    {
        // The number starts at 0 for each event and counts every reply, also those whose content
        // is not understood, so the stored order matches the order in the answer. The type and
        // text given here are placeholders for the branches below.
        eventwriter::DnsReplyRow row{rowIndex, number++, 0, WriterU16String(getMemoryResource())};
        if (const auto* v4 = std::get_if<events::DnsIpv4Answer>(&reply))
        {
            row.replyType = event_data_detail::kDnsTypeA;
            // The port is of no interest for an answer, hence the 0. If the address does not
            // convert, the reply is kept with an empty text. The temporary string lives until the
            // end of the statement, long enough for arenaText() to copy it.
            row.reply = arenaText(utils::IpAddress{v4->address, 0}.toWString(false).value_or(u""),
                                  event_data_detail::kDnsReplyWidth);
        }
        else if (const auto* v6 = std::get_if<events::DnsIpv6Answer>(&reply))
        {
            row.replyType = event_data_detail::kDnsTypeAaaa;
            row.reply = arenaText(utils::IpAddress{v6->address, 0}.toWString(false).value_or(u""),
                                  event_data_detail::kDnsReplyWidth);
        }
        else if (const auto* name = std::get_if<events::DnsNameAnswer>(&reply))
        {
            row.replyType = static_cast<std::int32_t>(name->type);
            row.reply = arenaText(name->name, event_data_detail::kDnsReplyWidth);
        }
        else
        {
            // Replies that are neither an address nor a name keep their type number and an empty
            // text. Dropping them would leave a gap in the numbering.
            row.replyType = static_cast<std::int32_t>(reply.type());
        }
        dnsRows.push_back(std::move(row));
    }
    return true;
}

// Builds the part common to all account activities. The null references stand in for an absent
// second user and for the group, so members are filled in every case;
// visitUserInGroupManagementActivityEvent() replaces the group afterwards and must therefore call
// this first.
eventwriter::UserActivityData SqlWriterWorker::userActivityData(const events::BaseUserActivityEvent& event)
{
    eventwriter::UserActivityData data;
    data.firstUser = references().getUserReference(
        events::UserInfo{event.userName, event.userPrincipalName, event.userSID, event.userSIDNameUse});
    data.secondUser =
        event_data_detail::hasSecondUser(event)
            ? references().getUserReference(events::UserInfo{event.doneByUserName, event.doneByUserPrincipalName,
                                                             event.doneByUserSID, event.doneByUserSIDNameUse})
            : nullUserReference();
    data.group = nullUserGroupReference();
    return data;
}

// Appends the event row first and the user row second, because the latter stores the index of the
// former. The data is taken by value and moved on, so callers can hand over what they have built.
void SqlWriterWorker::appendUserActivity(const BaseEvent& event, SqlEventRecord::Detail eventDetail,
                                         eventwriter::UserActivityData data)
{
    appendEventRow(event, std::move(eventDetail), eventProcess(event));
    userDataRows.push_back({lastRowIndex(), std::move(data)});
}

bool SqlWriterWorker::visitUserManagementActivityEvent(events::UserManagementActivityEvent* event)
{
    if (!eventPass())
        return true;
    // The detail is left empty: what is known about the accounts goes to the user data row.
    appendUserActivity(*event, {}, userActivityData(*event));
    return true;
}

}  // namespace eventwriter

namespace eventwriter::writer_event_data_detail
{

// Sets just the fields the event provides and leaves the others as userActivityData() built them.
// The elevated token keeps three states: absent, 0 and 1. Texts are cut and placed in the arena,
// since they must last until the bulk file is written.
void fillLogon(UserActivityData& data, const events::UserLogonActivityEvent& event, std::pmr::memory_resource* arena)
{
    data.logonType = static_cast<std::int32_t>(event.logonType);
    if (!event.authenticationPackageName.empty())
        data.authenticationPackage.emplace(
            sql_values::truncatedKeepingPairs(event.authenticationPackageName, kLogonTextWidth), arena);
    if (!event.logonProcessName.empty())
        data.logonProcess.emplace(sql_values::truncatedKeepingPairs(event.logonProcessName, kLogonTextWidth), arena);
    if (event.elevatedToken)
        data.elevatedToken = *event.elevatedToken ? 1 : 0;
    if (event.logonId)
        data.logonId = static_cast<std::int64_t>(*event.logonId);
    if (event.linkedLogonId)
        data.linkedLogonId = static_cast<std::int64_t>(*event.linkedLogonId);
}

}  // namespace eventwriter::writer_event_data_detail

namespace eventwriter
{

bool SqlWriterWorker::visitUserLogonActivityEvent(events::UserLogonActivityEvent* event)
{
    if (!eventPass())
        return true;
    eventwriter::UserActivityData data = userActivityData(*event);
    event_data_detail::fillLogon(data, *event, getMemoryResource());
    appendUserActivity(*event, {}, std::move(data));
    return true;
}

bool SqlWriterWorker::visitUserRemoteLogonActivityEvent(events::UserRemoteLogonActivityEvent* event)
{
    if (!eventPass())
        return true;
    eventwriter::UserActivityData data = userActivityData(*event);
    event_data_detail::fillLogon(data, *event, getMemoryResource());
    // An address that is absent or does not convert leaves the address and the port empty.
    std::optional<std::u16string> address =
        event->address ? event_data_detail::addressText(*event->address) : std::nullopt;
    // The port is read only when the address was present and converted, which also guards the
    // dereference. Port and address are thus stored together or left out together.
    const std::int32_t port = address ? event->address->port : 0;
    // Unlike a network event, a remote logon is stored even without an address, because the
    // accounts are its main content. The temporaries from value_or() are copied by textDetail()
    // before the statement ends.
    appendUserActivity(*event,
                       event_data_detail::textDetail(getMemoryResource(), event_data_detail::kDetailNetwork, 0,
                                                     event->hostname.value_or(u""), address.value_or(u""), port),
                       std::move(data));
    return true;
}

bool SqlWriterWorker::visitUserInGroupManagementActivityEvent(events::UserInGroupManagementActivityEvent* event)
{
    if (!eventPass())
        return true;
    eventwriter::UserActivityData data = userActivityData(*event);
    // Replaces the null group set by userActivityData(). In this event the first user is the
    // account concerned, and the second, if known, the one who made the change.
    data.group = references().getUserGroupReference(event->groupSID, event->groupName,
                                                    static_cast<std::int32_t>(event->groupSIDNameUse));
    appendUserActivity(*event, {}, std::move(data));
    return true;
}

bool SqlWriterWorker::visitWmiQueryEvent(events::WmiQueryEvent* event)
{
    if (!eventPass())
        return true;
    std::shared_ptr<::ProcessReference> process = eventProcess(*event);
    std::shared_ptr<::ProcessReference> client =
        getProcessReference(event->clientProcess.get(), event_data_detail::timeOf(*event), 0);
    // The returned reference leads to the collected record itself, so the filter verdict can be
    // read from it. The client is marked unless process filtering is on and the query was filtered
    // out; with that option off it is marked either way.
    const SqlEventRecord& record = appendEventRow(*event, {}, std::move(process));
    // The client of a stored query is needed by the query's row.
    if (client && !(filterProcessesWithoutEvents && record.filtered != 0))
        client->markUsedWithAncestors();
    // The client may be null, in which case its id is written as NULL later. The row keeps the
    // reference rather than the id, so the id is read when the file is written.
    wmiQueryRows.push_back(
        {lastRowIndex(), std::move(client),
         arenaText(event->clientMachineFQDN, static_cast<std::size_t>(event_data_detail::kWmiQueryWidth)), event->local,
         arenaText(event->query, static_cast<std::size_t>(event_data_detail::kWmiQueryWidth))});
    return true;
}

// Decides whether a caller's API calls can be left out. Without process info or a module cache the
// answer is false, so the call is kept. A matching whitelist entry settles it without asking for
// the reputation; otherwise the score must reach the configured minimum. In either case a script
// host or compromised process does not qualify.
bool SqlWriterWorker::isTrustedApiCaller(const events::ProcessInfo* info, const ::ProcessReference& process)
{
    const bool clean =
        (process.flags & (::ProcessReference::kFlagScriptHost | ::ProcessReference::kFlagCompromised)) == 0;
    if (!info || !moduleInfoCache)
        return false;
    const da::ModuleMetadataPtr metadata = moduleInfoCache->getModuleMetadata(info->imageIdentity);
    // Cloud (2) and certificate (3) whitelists.
    if (metadata && metadata->whitelistType && (*metadata->whitelistType == 2 || *metadata->whitelistType == 3))
        return clean;
    cloudutils::CloudData reputation;
    if (!moduleInfoCache->getModuleRepunet(info->imageIdentity, reputation))
        return false;
    // With a minimum of 8, a reputation of 2 scores 8 and passes, 3 scores 7 and fails, and status
    // 1 passes with 9. Both sides are signed 64-bit numbers, so the score -1 for missing data
    // compares as less than 0 and not as a large unsigned value.
    return event_data_detail::reputationScore(reputation) >= static_cast<std::int64_t>(repunetWhitelistedReputation) &&
           clean;
}

bool SqlWriterWorker::visitSystemApiCallEvent(events::SystemApiCallEvent* event)
{
    if (!eventPass())
        return true;
    std::shared_ptr<::ProcessReference> process = eventProcess(*event);
    // Evaluated before the row is appended; the answer is applied to the record afterwards, as
    // appending sets a filter state of its own.
    const bool trusted = isTrustedApiCaller(event->process.get(), *process);
    SqlEventRecord& record = appendEventRow(
        *event,
        event_data_detail::textDetail(getMemoryResource(), event_data_detail::kDetailApiCall, 0, {}, {}, event->type),
        process);
    // Calls of trusted processes are not stored; the verdict replaces the filters' answer, and the
    // processes, told once already, are not told again.
    record.filtered = trusted ? 1 : 0;
    return true;
}

bool SqlWriterWorker::visitBehavioralEvent(events::BehavioralEvent* event)
{
    if (!eventPass())
        return true;
    appendEventRow(*event,
                   event_data_detail::textDetail(getMemoryResource(), event_data_detail::kDetailBehavior, 0, {}, {},
                                                 static_cast<std::int32_t>(event->behaviorType)),
                   eventProcess(*event));
    return true;
}

bool SqlWriterWorker::visitWinVirtualDiskMountedEvent(events::WinVirtualDiskMountedEvent* event)
{
    if (!eventPass())
        return true;
    appendEventRow(
        *event,
        event_data_detail::pathDetail(getMemoryResource(), event_data_detail::kDetailImagePath, event->vhdFile.path),
        eventProcess(*event));
    return true;
}

bool SqlWriterWorker::visitBitsJobAddFileEvent(events::BitsJobAddFileEvent* event)
{
    if (!eventPass())
        return true;
    // The event row describes the local file. The remote name needs its own location, directory
    // and file name and goes into the job row below.
    appendEventRow(
        *event,
        event_data_detail::pathDetail(getMemoryResource(), event_data_detail::kDetailImagePath, event->localName.path),
        eventProcess(*event));
    const PrefixedPath& remote = event->remoteName.path;
    // The remote name is split and cut to the same widths as any path, matching the columns of the
    // temporary table. The job title is copied uncut at this point.
    bitsJobRows.push_back({lastRowIndex(), static_cast<std::int32_t>(remote.kind),
                           arenaText(PathTokens::directoryPart(remote), sql_values::kDirectoryNameWidth),
                           arenaText(PathTokens::fileNamePart(remote), sql_values::kFileNameWidth), event->fileCount,
                           WriterU16String(event->jobTitle, getMemoryResource()),
                           references().getUserReference(event->jobOwner)});
    return true;
}

// Takes the row index from the caller instead of reading lastRowIndex(), so a module can be
// attached to an event row other than the latest.
void SqlWriterWorker::appendAdditionalModuleRow(std::int64_t rowIndex, std::shared_ptr<ModuleReference> module,
                                                std::int64_t time)
{
    additionalModuleRows.push_back({rowIndex, std::move(module), time});
}

// ---- Set-based steps ----

void SqlWriterWorker::insertEventsAdditionalData()
{
    // Expects the event rows to be stored, because the steps write their ids. Of the calls below,
    // selectRegistryRows() has to come directly before saveRegistryValues(), which stores whatever
    // the selection leaves.
    saveFileRenameEventsData();
    saveAdditionalModuleEventsData();
    bulkUploadDnsEventsData();
    saveEventsUserData();
    saveAmsiTriggerEventsData();
    saveVolumeShadowCopyDeleteEventsData();
    saveWmiPersistenceEvents();
    saveWmiExecutionEvents();
    bulkSaveWmiQueryEvents();
    saveTcpIpProtocolIdentifiedEvents();
    saveWinServicesActivityEvents();
    saveWinScheduledTaskEvents();
    saveBitsJobAddFileEvents();
    saveUSBMountEventsData();
    selectRegistryRows();
    saveRegistryValues();
}

// These rows refer to events by index into eventRecords. They have to be emptied whenever a new
// set of records begins, or old rows would attach themselves to unrelated events. A new row
// container belongs in this list as well.
void SqlWriterWorker::clearEventDataRows()
{
    fileRenameRows.clear();
    additionalModuleRows.clear();
    userDataRows.clear();
    dnsRows.clear();
    wmiQueryRows.clear();
    protocolRows.clear();
    bitsJobRows.clear();
    registryRows.clear();
}

void SqlWriterWorker::saveFileRenameEventsData()
{
    // Rows whose event was not stored have no id to refer to and are removed here. If none are
    // left, the database is not contacted at all.
    eventwriter::event_data::retainRecords(fileRenameRows, eventRecords, eventwriter::event_data::isStored);
    if (fileRenameRows.empty())
        return;
    retrySqlCall([&](dbc::Connection* connection) {
        // The counters live inside the retried call, so a repeated attempt starts from zero and
        // does not add to the numbers of a failed one. Each rename contributes one directory and
        // one file name, hence the equal totals.
        eventwriter::FileDirStatistics files;
        eventwriter::FileDirStatistics directories;
        files.total = fileRenameRows.size();
        directories.total = fileRenameRows.size();
        event_data_detail::insertThroughTempTable(
            *connection, reporting, statements, fileRenameRows,
            statements
                .formatStatement(dbc::sqlStatement<"EVENTS_FILE_RENAME_TEMP_COLUMNS">(),
                                 sql_values::kDirectoryNameWidth, sql_values::kFileNameWidth)
                .text,
            "events_file_rename_temp", dbc::sqlStatement<"INSERT_EVENTS_FILE_RENAME">(),
            [&](std::string& out, sql_values::RowContext& context, const eventwriter::FileRenameRow& row) {
                const SqlEventRecord& record = eventwriter::event_data::eventOf(eventRecords, row);
                // Directories come before files in this call and in the pointers passed below.
                // Both counters have the same type, so a swap would compile and mix up the
                // figures.
                sql_values::appendFileRenameRow(out, context, fileDirCache, directories, files, record.id,
                                                record.eventTimestamp(), row.newPath.locationKind,
                                                row.newPath.firstText, row.newPath.secondText);
            },
            &directories, &files);
        reporting.debug("FileDir statistics: fromCache/fromDb/inserted/total; EventsFileRename - files: {}; "
                        "EventsFileRename - dirs: {}",
                        files.toString(), directories.toString());
    });
}

void SqlWriterWorker::saveAdditionalModuleEventsData()
{
    eventwriter::event_data::retainRecords(additionalModuleRows, eventRecords, eventwriter::event_data::isStored);
    if (additionalModuleRows.empty())
        return;
    // The file is written once, outside the retried call, so a repeated attempt only loads it
    // again.
    dbc::BulkLoadFile file(statements, &configuration);
    event_data_detail::writeBulkFile(
        file, additionalModuleRows, eventRecords,
        [](dbc::SqlBulkSerializer& out, const SqlEventRecord& record, const eventwriter::AdditionalModuleRow& row) {
            out.writeInt(record.id, 8, false);
            event_data_detail::writeEventTime(out, record);
            // The id is read from the module at this moment, so modules must have been stored
            // before. A missing module is written as -1, not as NULL.
            out.writeInt(row.module ? row.module->getId() : -1, 8, false);
        });
    retrySqlCall([&](dbc::Connection* connection) {
        file.loadIntoTable(connection, "events_additional_module", event_data_detail::kAdditionalModuleColumns);
    });
}

// The rows are not narrowed down first, as writeBulkFile() passes over replies whose event is not
// stored.
void SqlWriterWorker::bulkUploadDnsEventsData()
{
    if (dnsRows.empty())
        return;
    dbc::BulkLoadFile file(statements, &configuration);
    event_data_detail::writeBulkFile(
        file, dnsRows, eventRecords,
        [](dbc::SqlBulkSerializer& out, const SqlEventRecord& record, const eventwriter::DnsReplyRow& row) {
            out.writeInt(record.id, 8, false);
            out.writeInt(row.replyType, 4, false);
            out.writeWString(row.reply, false);
            out.writeInt(row.replyNumber, 2, false);
            event_data_detail::writeEventTime(out, record);
        });
    retrySqlCall([&](dbc::Connection* connection) {
        // Created inside the retried call because a temporary table belongs to its connection, and
        // another attempt may run on a different one. The file goes into it first, and the final
        // tables are then filled from there.
        auto table = sql_common::createTempTable(
            reporting, statements.getStatement(dbc::sqlStatement<"EVENTS_DNS_TEMP_TABLE_COLUMNS">()).text, statements,
            "events_dns_temp", *connection, true);
        file.loadIntoTable(connection, table->tableName(), event_data_detail::kDnsColumns);
        auto statement = connection->createStatement();
        const dbc::SqlIdentifier name(table->tableName());
        // Both together: a duplicate key of the first means the batch's replies are stored already.
        sql_common::runIgnoringDuplicateKey([&] {
            statement->executeUpdate(
                statements.formatStatement(dbc::sqlStatement<"INSERT_DNS_REPLIES_FROM_TEMP">(), name));
            statement->executeUpdate(
                statements.formatStatement(dbc::sqlStatement<"INSERT_EVENTS_DNS_REPLY_FROM_TEMP">(), name));
        });
    });
}

// Saves the two users and the group of one activity in a single transaction. If the first user
// gets id 7 and the transaction is then rolled back, the id returns to -1 and the next attempt
// saves the user again; keeping the 7 would leave later rows pointing to an account that does not
// exist.
void SqlWriterWorker::saveUserAndGroupsData(const eventwriter::UserActivityData& data)
{
    // Only what this attempt inserted goes back to -1 when its transaction is rolled back; references
    // saved by earlier transactions keep their ids.
    bool firstNew = false;
    bool secondNew = false;
    bool groupNew = false;
    retrySqlTransaction(
        [&](dbc::Connection* connection) {
            // Noted before anything is saved, since saving assigns the ids, and noted anew on each
            // attempt. The flags are declared outside because the rollback callback reads them.
            firstNew = data.firstUser && data.firstUser->id == -1;
            secondNew = data.secondUser && data.secondUser->id == -1;
            groupNew = data.group && data.group->id == -1;
            if (data.firstUser)
                data.firstUser->save(*connection, statements);
            if (data.secondUser)
                data.secondUser->save(*connection, statements);
            if (data.group)
                data.group->save(*connection, statements);
        },
        [&] {
            if (firstNew)
                data.firstUser->forgetId();
            if (secondNew)
                data.secondUser->forgetId();
            if (groupNew)
                data.group->forgetId();
        });
}

void SqlWriterWorker::saveEventsUserData()
{
    if (userDataRows.empty())
        return;
    // The accounts are stored for every activity, also for those whose row is not: the users and groups
    // of a computer are worth knowing on their own.
    for (const eventwriter::UserDataRow& row : userDataRows)
        saveUserAndGroupsData(row.data);
    // Comes after the accounts have been saved, as the file contains their ids.
    dbc::BulkLoadFile file(statements, &configuration);
    event_data_detail::writeBulkFile(
        file, userDataRows, eventRecords,
        [](dbc::SqlBulkSerializer& out, const SqlEventRecord& record, const eventwriter::UserDataRow& row) {
            const eventwriter::UserActivityData& data = row.data;
            out.writeInt(record.id, 8, false);
            event_data_detail::writeEventTime(out, record);
            // The first user is written as a plain number, -1 if there is none, while the second
            // user and the group turn into NULL when their id is -1. The logon type follows the
            // same -1 rule.
            out.writeInt(data.firstUser ? data.firstUser->id : -1, 4, false);
            event_data_detail::writeOptionalId(out, data.secondUser ? data.secondUser->id : -1, 4);
            event_data_detail::writeOptionalId(out, data.group ? data.group->id : -1, 4);
            event_data_detail::writeOptionalId(out, data.logonType, 4);
            event_data_detail::writeOptionalText(out, data.authenticationPackage);
            event_data_detail::writeOptionalText(out, data.logonProcess);
            // Absence is tested on the optional itself, so a stored 0 for a token that is not
            // elevated stays different from an unknown one, which becomes NULL.
            if (data.elevatedToken)
                out.writeInt(*data.elevatedToken, 1, true);
            else
                out.writeNull(dbc::BulkColumnType_Int8);
            // Logon ids do not go through writeOptionalId(): an unsigned id with all bits set
            // becomes -1 as a signed number and would be taken for missing. The optional tells the
            // two apart.
            if (data.logonId)
                out.writeInt(*data.logonId, 8, true);
            else
                out.writeNull(dbc::BulkColumnType_Int64);
            if (data.linkedLogonId)
                out.writeInt(*data.linkedLogonId, 8, true);
            else
                out.writeNull(dbc::BulkColumnType_Int64);
        });
    retrySqlCall([&](dbc::Connection* connection) {
        file.loadIntoTable(connection, "events_user_data", event_data_detail::kUserDataColumns);
    });
}

void SqlWriterWorker::bulkSaveWmiQueryEvents()
{
    if (wmiQueryRows.empty())
        return;
    // The client processes' ids are read while this file is written, so they must have been
    // assigned by then. Clients without an id are stored as NULL.
    dbc::BulkLoadFile file(statements, &configuration);
    event_data_detail::writeBulkFile(
        file, wmiQueryRows, eventRecords,
        [](dbc::SqlBulkSerializer& out, const SqlEventRecord& record, const eventwriter::WmiQueryRow& row) {
            out.writeInt(record.id, 8, false);
            event_data_detail::writeEventTime(out, record);
            out.writeWString(row.query, false);
            out.writeInt(row.local ? 1 : 0, 1, false);
            out.writeWString(row.clientMachine, false);
            event_data_detail::writeOptionalId(out, row.clientProcess ? row.clientProcess->getId() : -1, 8);
        });
    retrySqlCall([&](dbc::Connection* connection) {
        auto table =
            sql_common::createTempTable(reporting,
                                        statements
                                            .formatStatement(dbc::sqlStatement<"EVENTS_WMI_QUERY_TEMP_TABLE_COLUMNS">(),
                                                             event_data_detail::kWmiQueryWidth)
                                            .text,
                                        statements, "events_wmi_query_tmp", *connection, true);
        file.loadIntoTable(connection, table->tableName(), event_data_detail::kWmiQueryColumns);
        auto statement = connection->createStatement();
        const dbc::SqlIdentifier name(table->tableName());
        // The statements run in the order listed: look up known strings, insert the unknown ones,
        // look up again. Queries and client machine names go through each stage side by side, and
        // the event insert below follows once the ids are in the temporary table.
        for (ESqlStatement id : {dbc::sqlStatement<"FETCH_MISSING_WMI_STRING_IDS_TO_TEMP_TABLE">(),
                                 dbc::sqlStatement<"FETCH_MISSING_WMI_CLIENT_MACHINES_STRING_IDS_TO_TEMP_TABLE">(),
                                 dbc::sqlStatement<"INSERT_MISSING_WMI_STRINGS_FROM_TEMP_TABLE">(),
                                 dbc::sqlStatement<"INSERT_MISSING_WMI_CLIENT_MACHINES_STRINGS_FROM_TEMP_TABLE">(),
                                 // Again, for the ids of the strings just inserted.
                                 dbc::sqlStatement<"FETCH_MISSING_WMI_STRING_IDS_TO_TEMP_TABLE">(),
                                 dbc::sqlStatement<"FETCH_MISSING_WMI_CLIENT_MACHINES_STRING_IDS_TO_TEMP_TABLE">()})
            statement->executeUpdate(statements.formatStatement(id, name));
        sql_common::runIgnoringDuplicateKey([&] {
            statement->executeUpdate(
                statements.formatStatement(dbc::sqlStatement<"INSERT_WMI_QUERY_EVENTS_FROM_TEMP_TABLE">(), name));
        });
    });
}

// Returns the id of a protocol name, inserting it if necessary. Inserting first and looking up
// only when no row was added avoids the gap between a check and an insert in which another writer
// could add the same name. Either way a valid id is returned or an error is thrown.
std::int32_t SqlWriterWorker::insertProtocol(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                             const std::string& name)
{
    auto insert = connection.prepareStatement(statements.getStatement(dbc::sqlStatement<"INSERT_PROTOCOL">()));
    insert->setString(0, name);
    if (insert->executeUpdate() == 0)
    {
        // Stored already, possibly by another writer.
        auto select = connection.prepareStatement(statements.getStatement(dbc::sqlStatement<"GET_PROTOCOL">()));
        select->setString(0, name);
        auto rows = select->executeQuery();
        if (!rows || !rows->next())
            eventwriter::throwSqlWriterError(fmt::format("Can't find protocol: '{}'", name));
        return rows->getInt32(0);
    }
    // The generated id belongs to this connection's latest insert, so no other statement may run
    // on it in between.
    std::uint32_t id = 0;
    if (!connection.lastInsertId32(id))
        eventwriter::throwSqlWriterError(fmt::format("Can't insert protocol: '{}'", name));
    return static_cast<std::int32_t>(id);
}

// Asks the database once per name and answers from protocolIds after that. The entry is added only
// after insertProtocol() has returned, so a failure leaves nothing behind and the next call tries
// again.
std::int32_t SqlWriterWorker::getProtocolId(dbc::Connection& connection, std::u16string_view name)
{
    if (const auto found = protocolIds.find(name); found != protocolIds.end())
        return found->second;
    const std::int32_t id = insertProtocol(connection, statements, utils::toUtf8(name));
    protocolIds.emplace(WriterU16String(name, getMemoryResource()), id);
    return id;
}

void SqlWriterWorker::saveTcpIpProtocolIdentifiedEvents()
{
    // Narrowing down first also means that a protocol seen only in events that are not stored does
    // not get an entry in the protocol table.
    eventwriter::event_data::retainRecords(protocolRows, eventRecords, eventwriter::event_data::isStored);
    if (protocolRows.empty())
        return;
    retrySqlCall([&](dbc::Connection* connection) {
        event_data_detail::insertThroughTempTable(
            *connection, reporting, statements, protocolRows,
            statements.getStatement(dbc::sqlStatement<"EVENTS_PROTOCOL_COLUMNS">()).text, "events_protocol_temp",
            dbc::sqlStatement<"INSERT_PROTOCOL_EVENTS">(),
            [&](std::string& out, sql_values::RowContext& context, const eventwriter::ProtocolRow& row) {
                const SqlEventRecord& record = eventwriter::event_data::eventOf(eventRecords, row);
                // The id is obtained while the row is being formatted, on the same connection that
                // fills the temporary table. With ten rows of one new protocol, the first row
                // causes the insert and the other nine are served from the map.
                sql_values::appendProtocolRow(out, context, record.id, record.eventTimestamp(),
                                              getProtocolId(*connection, row.protocol), row.inbound);
            });
    });
}

void SqlWriterWorker::saveBitsJobAddFileEvents()
{
    eventwriter::event_data::retainRecords(bitsJobRows, eventRecords, eventwriter::event_data::isStored);
    if (bitsJobRows.empty())
        return;
    retrySqlCall([&](dbc::Connection* connection) {
        eventwriter::FileDirStatistics files;
        eventwriter::FileDirStatistics directories;
        files.total = bitsJobRows.size();
        directories.total = bitsJobRows.size();
        // The widths are given in the order user name, directory, file name, as the column
        // definition consumes them by position. Passing both counters makes the helper resolve the
        // ids of the remote names before the final insert.
        event_data_detail::insertThroughTempTable(
            *connection, reporting, statements, bitsJobRows,
            statements
                .formatStatement(dbc::sqlStatement<"EVENTS_BITS_JOB_ADD_FILE_TEMP_COLUMNS">(),
                                 sql_values::kUserNameWidth, sql_values::kDirectoryNameWidth,
                                 sql_values::kFileNameWidth)
                .text,
            "events_bits_job_add_file_temp", dbc::sqlStatement<"INSERT_BITS_JOB_ADD_FILE_EVENTS">(),
            [&](std::string& out, sql_values::RowContext& context, const eventwriter::BitsJobRow& row) {
                const SqlEventRecord& record = eventwriter::event_data::eventOf(eventRecords, row);
                sql_values::appendBitsJobAddFileRow(out, context, fileDirCache, directories, files, record.id,
                                                    record.eventTimestamp(), *row.owner, row.jobTitle, row.fileCount,
                                                    row.locationKind, row.remoteDirectory, row.remoteFileName);
            },
            &directories, &files);
    });
}

// Narrows registryRows in place according to the configured mode. Take one stored row in an alarm
// context, one stored row outside it and one in such a context that was not stored: mode 0 leaves
// none, mode 1 the first alone, and any other value the first two.
void SqlWriterWorker::selectRegistryRows()
{
    switch (storeRegistryValues)
    {
    case 0:
        registryRows.clear();
        break;
    case 1:
        // A triggering event whose row is not stored has no id to hang its value on.
        eventwriter::event_data::retainRecords(registryRows, eventRecords, [](const SqlEventRecord& record) {
            return eventwriter::event_data::isAlarmContext(record) && eventwriter::event_data::isStored(record);
        });
        break;
    default:
        eventwriter::event_data::retainRecords(registryRows, eventRecords, eventwriter::event_data::isStored);
        break;
    }
}

void SqlWriterWorker::saveRegistryValues()
{
    if (registryRows.empty())
        return;
    // Runs as a transaction, unlike the other event tables, because five dependent inserts follow
    // and none of them ignores duplicate keys. A failed attempt is undone as a whole, so repeating
    // it does not meet its own leftovers.
    retrySqlTransaction([&](dbc::Connection* connection) {
        sql_values::RowContext context(*connection, statements);
        auto table = sql_values::insertIntoTempTable(
            reporting, registryRows.begin(), registryRows.end(),
            statements.getStatement(dbc::sqlStatement<"REGISTRY_VALUES_TABLE_TEMP_COLUMNS">()).text,
            "registry_values_temporary_table",
            [&](std::string& out, const eventwriter::RegistryValueRow& row) {
                const SqlEventRecord& record = eventwriter::event_data::eventOf(eventRecords, row);
                sql_values::appendRegistryValueRow(out, context, record.id, record.eventTimestamp(), row.value);
            },
            *connection, statements);
        auto statement = connection->createStatement();
        const dbc::SqlIdentifier name(table->tableName());
        // For strings and for binary data the values are inserted before the entries, and this
        // order should be kept. Integers have a single step, with no separate values statement.
        for (ESqlStatement id : {dbc::sqlStatement<"INSERT_REGISTRY_STRING_VALUES">(),
                                 dbc::sqlStatement<"INSERT_REGISTRY_STRING_ENTRIES">(),
                                 dbc::sqlStatement<"INSERT_REGISTRY_BINARY_VALUES">(),
                                 dbc::sqlStatement<"INSERT_REGISTRY_BINARY_ENTRIES">(),
                                 dbc::sqlStatement<"INSERT_REGISTRY_INTEGER_ENTRIES">()})
            statement->execute(statements.formatStatement(id, name));
    });
}

}  // namespace eventwriter
