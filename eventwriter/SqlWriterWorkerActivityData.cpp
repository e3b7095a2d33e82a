/*
 * Collects the details of seven kinds of activity events in memory and later writes them to their
 * database tables. During the event pass a visit method appends the common row to eventRecords and
 * a detail record to a list of its own, tied to that row by position. The save steps then walk
 * these lists, find the row again through the position, and insert the detail under the row's
 * database id. They therefore have to run after the event rows have received their ids; a record
 * whose row is filtered or still has id -1 is passed over. Database work goes through
 * retrySqlCall, so the lambdas are written to be run again from the start.
 */
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "events/model/AmsiTriggerEvent.h"
#include "events/model/PrefixedPath.h"
#include "events/model/ProcessInfo.h"
#include "events/model/USBMountEvent.h"
#include "events/model/VolumeShadowCopyDeleteEvent.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiPersistenceEvent.h"
#include "events/sql/StatementParameters.h"
#include "eventwriter/ActivityDataRows.h"
#include "eventwriter/PathTokens.h"
#include "eventwriter/ProcessReference.h"
#include "eventwriter/SqlValueRenderer.h"
#include "eventwriter/SqlWriterError.h"
#include "eventwriter/SqlWriterWorker.h"
#include "eventwriter/UserReference.h"

namespace eventwriter::writer_activity_detail
{

// Widths, in UTF-16 units, of the text columns these steps fill; texts are cut to them before binding.
constexpr std::size_t kAmsiNameWidth = sql_values::kWmiAmsiNameWidth;
constexpr std::size_t kWmiStringWidth = sql_values::kWmiAmsiNameWidth;
constexpr std::size_t kServiceNameWidth = 256;
constexpr std::size_t kTaskNameWidth = 1024;
constexpr std::size_t kTaskLocationWidth = 1024;
constexpr std::size_t kTaskWorkingDirectoryWidth = 1024;
constexpr std::size_t kShadowCopyTextWidth = 260;
constexpr std::size_t kUsbNameWidth = 256;
constexpr std::size_t kUsbInterfacePathWidth = 1024;

// Gives the raw tick count of a time point in that type's own unit, without conversion. The visits
// pass it on to the process and module lookups, which take the event time as a plain integer.
std::int64_t ticksOf(utils::TimePoint time)
{
    return time.time_since_epoch().count();
}

// Rebuilds a time point from the row's tick count, the reverse of ticksOf. The result always holds
// a value, even for a count of 0; the optional type is there only to fit bindOptionalDateTime.
std::optional<utils::TimePoint> eventTimeOf(const SqlEventRecord& entry)
{
    return utils::TimePoint(utils::Ticks(entry.eventTime()));
}

// Returns an owned copy of at most width UTF-16 units. A 300-unit service name cut for the
// 256-wide column keeps no more than 256 units, while a shorter text comes back whole.
std::u16string cut(std::u16string_view text, std::size_t width)
{
    return std::u16string(sql_values::truncatedKeepingPairs(text, width));
}

// The event row of a path: detail kind 4 with the path's location kind, directory and file name.
SqlEventRecord::Detail pathDetail(const events::PrefixedPath& path)
{
    SqlEventRecord::Detail detail;
    detail.kind = 4;
    // The location kind travels as a number next to the texts, because directory and file name are
    // stored without it. Both texts are cut to their column widths here, before the row is
    // appended, so the event row holds the shortened forms.
    detail.locationKind = static_cast<std::uint16_t>(path.kind);
    const std::u16string_view directory =
        sql_values::truncatedKeepingPairs(PathTokens::directoryPart(path), sql_values::kDirectoryNameWidth);
    const std::u16string_view fileName =
        sql_values::truncatedKeepingPairs(PathTokens::fileNamePart(path), sql_values::kFileNameWidth);
    detail.firstText.assign(directory.begin(), directory.end());
    detail.secondText.assign(fileName.begin(), fileName.end());
    return detail;
}

// A process id column: NULL for a process that has no stored row (the no-process reference).
void bindProcessId(dbc::PreparedStatement& statement, std::uint32_t index, const ProcessReference* process)
{
    // A missing process and a process whose id is still -1 take the same way: both become -1 here
    // and end as NULL. Without this, -1 would be written as if it were a real process id.
    const std::int64_t id = process ? process->getId() : -1;
    if (id == -1)
        statement.setNull(index);
    else
        statement.setInt64(index, id);
}

// Binds a fixed-size byte value, such as a digest or a COM handler class id, with its length taken
// from the array type. An absent value needs the binary form of NULL, not the plain setNull used
// for the number columns.
template <std::size_t N>
void bindOptionalBytes(dbc::PreparedStatement& statement, std::uint32_t index,
                       const std::optional<std::array<std::uint8_t, N>>& bytes)
{
    if (bytes)
        statement.setBytes(index, bytes->data(), bytes->size());
    else
        statement.setNullBinary(index);
}

// Keeps an absent number apart from zero: an empty optional becomes NULL, while a present 0 is
// bound as 0.
void bindOptionalInt32(dbc::PreparedStatement& statement, std::uint32_t index, const std::optional<std::int32_t>& value)
{
    if (value)
        statement.setInt32(index, *value);
    else
        statement.setNull(index);
}

// The first column of the answer of an insert-or-fetch procedure (its OUT parameter); empty without a
// row or for a NULL. The procedure's result is read before the connection runs anything else.
std::optional<std::int32_t> procedureId(dbc::PreparedStatement& statement)
{
    auto rows = statement.executeProcedure();
    // The checks depend on their order: next() has to move onto the first row before column 0 can
    // be examined. No result set, no row and a NULL column all give the caller the same empty
    // answer.
    if (!rows || !rows->next() || rows->isNull(0))
        return std::nullopt;
    // The id is copied out as a plain integer and the result set is a local, so it is gone by the
    // time the caller prepares its next statement on the same connection.
    return rows->getInt32(0);
}

}  // namespace eventwriter::writer_activity_detail

namespace wactivity = eventwriter::writer_activity_detail;

// ---- Visits ----

namespace eventwriter
{

// Records a script scan. The full script is kept here in one piece; it is divided into fragments
// only when saveAmsiTriggerEventsData writes it.
bool SqlWriterWorker::visitAmsiTriggerEvent(events::AmsiTriggerEvent* event)
{
    // Outside the event pass the visit leaves no trace, yet still returns true, the same value as
    // after a recorded event. The other visits here start with the same check.
    if (!eventPass())
        return true;
    auto process = getProcessReference(event->process.get(), wactivity::ticksOf(event->timestamp), 0);
    appendEventRow(*event, {}, std::move(process));
    eventwriter::AmsiScriptRecord& record = amsiRows.emplace_back();
    // Must follow appendEventRow, since it takes the position of the row just added: with five
    // rows in eventRecords after the append, the record gets index 4. Taken before the append, it
    // would name the previous event's row.
    record.rowIndex = eventRecords.size() - 1;
    record.scriptApplication = event->scriptApplication;
    record.scriptName = event->scriptName;
    record.script = event->scriptContent;
    record.sha1 = event->scriptHash.sha1;
    record.sha256 = event->scriptHash.sha256;
    return true;
}

// Records a WMI filter and consumer registration together with the user who triggered it. The
// texts are stored uncut; they are shortened and replaced by ids when saveWmiPersistenceEvents
// runs.
bool SqlWriterWorker::visitWmiPersistenceEvent(events::WmiPersistenceEvent* event)
{
    if (!eventPass())
        return true;
    auto process = getProcessReference(event->process.get(), wactivity::ticksOf(event->timestamp), 0);
    appendEventRow(*event, {}, std::move(process));
    eventwriter::WmiPersistenceRecord& record = wmiPersistenceRows.emplace_back();
    record.rowIndex = eventRecords.size() - 1;
    // An event without a user gets the shared null user instead of an empty pointer. The save step
    // recognises that object by its address and does not try to store it as a user.
    record.triggeringUser =
        event->triggeringUser ? references().getUserReference(*event->triggeringUser) : nullUserReference();
    record.filterName = event->filterName;
    record.query = event->filterQuery;
    record.consumerName = event->consumerName;
    record.handler = event->handler;
    return true;
}

// Involves up to three processes: the acting and the target process go into the event row, while
// the client process is kept in the detail record and needs its own handling.
bool SqlWriterWorker::visitWmiExecutionEvent(events::WmiExecutionEvent* event)
{
    if (!eventPass())
        return true;
    const std::int64_t time = wactivity::ticksOf(event->timestamp);
    auto process = getProcessReference(event->process.get(), time, 0);
    auto target = getProcessReference(event->targetProcess.get(), time, 0);
    auto client = getProcessReference(event->clientProcess.get(), time, 0);
    // The returned row is used straight away to read its filtered flag, before anything else can
    // be appended to eventRecords.
    const eventwriter::SqlEventRecord& row = appendEventRow(*event, {}, std::move(process), std::move(target));
    // The client process has no column in the event row; it is kept only when the row is.
    if (client && !(filterProcessesWithoutEvents && row.filtered != 0))
        client->markUsedWithAncestors();
    // Added even when the row turned out filtered; the save step drops such records later. With
    // filterProcessesWithoutEvents set and a non-zero filtered value, the client above stays
    // unmarked as well, so a dropped event does not keep a process in use.
    eventwriter::WmiExecutionRecord& record = wmiExecutionRows.emplace_back();
    record.rowIndex = eventRecords.size() - 1;
    record.className = event->className;
    record.methodName = event->methodName;
    record.commandLine = event->commandLine;
    record.local = event->local;
    record.clientMachine = event->clientMachineFQDN;
    record.clientProcess = std::move(client);
    return true;
}

// Records a service event with two processes, the acting one and the service's own, and ties the
// service's module to the event row when a hash identifies it.
bool SqlWriterWorker::visitWinServicesActivityEvent(events::WinServicesActivityEvent* event)
{
    if (!eventPass())
        return true;
    const std::int64_t time = wactivity::ticksOf(event->timestamp);
    auto process = getProcessReference(event->process.get(), time, 0);
    auto serviceProcess = getProcessReference(event->serviceProcess.get(), time, 0);
    // A module known by no hash cannot be stored; the row still names its path.
    std::shared_ptr<ModuleReference> module;
    // The lookup comes before the row is appended, but the module can only be reported afterwards,
    // because reportModuleEvent needs the position of the new row. The pointer stays empty when
    // there is no hash, and the report is then skipped.
    if (!event->moduleHash.empty())
        module = lookupModule(time, event->moduleHash, false, false, event->modulePath.path, 1);
    appendEventRow(*event, wactivity::pathDetail(event->modulePath.path), std::move(process),
                   std::move(serviceProcess));
    const std::size_t rowIndex = eventRecords.size() - 1;
    if (module)
        reportModuleEvent(static_cast<std::int64_t>(rowIndex), module, time);
    eventwriter::WinServicesActivityRecord& record = serviceActivityRows.emplace_back();
    record.rowIndex = rowIndex;
    record.serviceId = event->serviceName;
    record.serviceType = event->serviceType;
    record.serviceLoadType = event->serviceLoadType;
    return true;
}

// Handles the two kinds of task action, a program or a COM handler, each with its own form of
// event row. If the action holds neither type, nothing is appended and the visit still returns
// true.
bool SqlWriterWorker::visitWinScheduledTaskEvent(events::WinScheduledTaskEvent* event)
{
    if (!eventPass())
        return true;
    const std::int64_t time = wactivity::ticksOf(event->timestamp);
    // Fills the fields common to both kinds of action. It reads eventRecords.size() at the moment
    // of the call, so each branch must call it after its own appendEventRow and before any other
    // row is added.
    const auto fillTask = [&](eventwriter::WinScheduledTaskRecord& record) {
        record.rowIndex = eventRecords.size() - 1;
        record.taskName = event->taskName;
        record.taskLocation = event->taskLocation;
        record.enabled = event->enabled;
        record.boundary = event->boundary;
    };
    // get_if gives a null pointer when the variant holds another type, so at most one of the two
    // branches runs for an event.
    if (const auto* program = std::get_if<events::ScheduledTaskDetails>(&event->action))
    {
        auto process = getProcessReference(event->process.get(), time, 0);
        std::shared_ptr<ModuleReference> module;
        if (!program->moduleHash.empty())
            module = lookupModule(time, program->moduleHash, false, false, program->modulePath.path, 1);
        appendEventRow(*event, wactivity::pathDetail(program->modulePath.path), std::move(process));
        if (module)
            reportModuleEvent(static_cast<std::int64_t>(eventRecords.size() - 1), module, time);
        eventwriter::WinScheduledTaskRecord& record = scheduledTaskRows.emplace_back();
        fillTask(record);
        // Present for every program action, so that a stored row tells the two kinds of action apart.
        record.workingDirectory = program->workingDir.path.toString(false);
        record.arguments = utils::toWideReplacing(program->argument);
        return true;
    }
    if (const auto* handler = std::get_if<events::ComHandlerClassId>(&event->action))
    {
        auto process = getProcessReference(event->process.get(), time, 0);
        eventwriter::SqlEventRecord::Detail detail;
        // A COM handler has no file path, so the event row carries the value 1 in its detail
        // instead of the path detail that a program action gets from pathDetail.
        detail.value = 1;
        appendEventRow(*event, std::move(detail), std::move(process));
        eventwriter::WinScheduledTaskRecord& record = scheduledTaskRows.emplace_back();
        fillTask(record);
        record.comHandlerId = *handler;
    }
    return true;
}

// Records the deletion of a shadow copy with its id and the names of volume, device and machines.
// The texts are cut only when they are bound in the save step.
bool SqlWriterWorker::visitVolumeShadowCopyDeleteEvent(events::VolumeShadowCopyDeleteEvent* event)
{
    if (!eventPass())
        return true;
    auto process = getProcessReference(event->process.get(), wactivity::ticksOf(event->timestamp), 0);
    appendEventRow(*event, {}, std::move(process));
    eventwriter::VolumeShadowCopyDeleteRecord& record = shadowCopyDeleteRows.emplace_back();
    record.rowIndex = eventRecords.size() - 1;
    // Copies element by element into the record's existing storage, which therefore must be at
    // least as long as the event's id, since std::copy does not check the destination.
    std::copy(event->shadowId.begin(), event->shadowId.end(), record.shadowId.begin());
    record.snapshotDeviceObject = event->snapshotDeviceObject;
    record.originalVolumeName = event->originalVolumeName;
    record.originatingMachine = event->originatingMachine;
    record.serviceMachine = event->serviceMachine;
    record.providerName = event->providerName;
    return true;
}

// Records a mounted device with its list of interfaces. The interfaces stay inside the one detail
// record and become rows of their own only in saveUSBMountEventsData.
bool SqlWriterWorker::visitUSBMountEvent(events::USBMountEvent* event)
{
    if (!eventPass())
        return true;
    auto process = getProcessReference(event->process.get(), wactivity::ticksOf(event->timestamp), 0);
    appendEventRow(*event, {}, std::move(process));
    eventwriter::USBMountRecord& record = usbMountRows.emplace_back();
    record.rowIndex = eventRecords.size() - 1;
    const events::PnPDeviceInfo& device = event->device;
    record.deviceName = device.deviceName;
    record.className = device.className;
    // Vendor and product id come from the same optional hardware info, so the record receives both
    // or neither. The save step relies on this pairing when it chooses between numbers and NULL.
    if (device.hardwareInfo)
    {
        record.vendorId = device.hardwareInfo->vendorId;
        record.productId = device.hardwareInfo->productId;
    }
    record.bluetoothId = device.bluetoothId;
    for (const events::PnPDeviceInterface& deviceInterface : device.interfaces)
        record.interfaces.push_back(eventwriter::USBMountInterface{deviceInterface.name, deviceInterface.path});
    return true;
}

// ---- Lookups of the shared string tables ----

template <typename Rows, typename Action>
std::uint32_t SqlWriterWorker::saveEventsOneByOne(const Rows& rows, Action&& action)
{
    // Counts the records whose call returned, not the rows inserted: an action that ignored a
    // duplicate key counts too, and skipped records do not. The steps in this file do not use the
    // result.
    std::uint32_t handled = 0;
    for (const auto& record : rows)
    {
        // A record of an earlier batch whose rows are gone has no entry to belong to.
        if (record.rowIndex >= eventRecords.size())
            continue;
        const eventwriter::SqlEventRecord& entry = eventRecords[record.rowIndex];
        // A filtered event is not to be stored, and an entry with id -1 has no database id for the
        // detail row to refer to. Either condition alone is enough to skip the record.
        if (entry.filtered != 0 || entry.id == -1)
            continue;
        // Each attempt works from the record and the entry as they are; nothing is taken out of them.
        retrySqlCall([&](dbc::Connection* connection) { action(entry, record, *connection); });
        ++handled;
    }
    return handled;
}

std::optional<std::int32_t> SqlWriterWorker::tryGetStringId(ESqlStatement statement, std::size_t maxLength,
                                                            std::u16string_view text)
{
    // Cut before the lookup, so that two long texts which agree up to the column width are looked
    // up as the same string.
    const std::u16string_view kept = sql_values::truncatedKeepingPairs(text, maxLength);
    std::optional<std::int32_t> id;
    // Runs in a retried call of its own, apart from the insert that later uses the id. The id is
    // assigned anew on every attempt, so a repeat leaves the last answer; an empty result is
    // handed to the caller, unlike getWmiStringId, which throws.
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(statements.getStatement(statement));
        prepared->setWString(0, kept);
        prepared->setInt32(1, -1);
        id = wactivity::procedureId(*prepared);
    });
    return id;
}

std::int32_t SqlWriterWorker::getWmiStringId(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                             std::u16string_view text, std::int32_t kind)
{
    // Kind 0 selects the lookup for short strings, whose text is cut to kWmiStringWidth. Any other
    // value selects the lookup for long texts and passes the text whole; saveWmiExecutionEvents
    // uses 1 for command lines only. Statement and cutting must be chosen by the same test.
    auto prepared = connection.prepareCachedStatement(statements.getStatement(
        kind == 0 ? dbc::sqlStatement<"GET_WMI_STRING_ID">() : dbc::sqlStatement<"GET_WMI_TEXT_ID">()));
    prepared->setWString(0, kind == 0 ? sql_values::truncatedKeepingPairs(text, wactivity::kWmiStringWidth) : text);
    prepared->setInt32(1, 0);
    const std::optional<std::int32_t> id = wactivity::procedureId(*prepared);
    // The callers bind the returned number directly, with no way to express a missing id, so a
    // lookup without an answer ends in an exception instead of a made-up value.
    if (!id)
        eventwriter::throwSqlWriterError("Failed to normalize WMI string");
    return *id;
}

// ---- The steps ----

void SqlWriterWorker::saveAmsiTriggerEventsData()
{
    for (const eventwriter::AmsiScriptRecord& record : amsiRows)
    {
        if (record.rowIndex >= eventRecords.size())
            continue;
        const eventwriter::SqlEventRecord& entry = eventRecords[record.rowIndex];
        if (entry.filtered != 0 || entry.id == -1)
            continue;
        // Both ids start empty, and an empty text skips its lookup, so a script without an
        // application or a name gets NULL in that column instead of the id of an empty string.
        std::optional<std::int32_t> applicationId;
        std::optional<std::int32_t> nameId;
        if (!record.scriptApplication.empty())
            applicationId = tryGetStringId(dbc::sqlStatement<"INSERT_AMSI_SCRIPT_APPLICATION">(),
                                           wactivity::kAmsiNameWidth, record.scriptApplication);
        if (!record.scriptName.empty())
            nameId = tryGetStringId(dbc::sqlStatement<"INSERT_AMSI_SCRIPT_NAME">(), wactivity::kAmsiNameWidth,
                                    record.scriptName);
        // Local copies, because the record is const and the loop below empties them after the
        // first row.
        std::optional<utils::UniqueModuleIdentifier::Sha1Digest> sha1 = record.sha1;
        std::optional<utils::UniqueModuleIdentifier::Sha256Digest> sha256 = record.sha256;
        for (const std::u16string_view fragment : record.fragments())
        {
            const std::optional<std::int32_t> fragmentId = tryGetStringId(
                dbc::sqlStatement<"INSERT_AMSI_SCRIPT_FRAGMENT">(), eventwriter::kAmsiFragmentWidth, fragment);
            // The values are reset only after this call has returned, so a repeated attempt binds
            // the same hashes and names as the first. For a script of three fragments, row one
            // carries columns 4 to 7 as far as they are known, and rows two and three have NULL
            // there.
            retrySqlCall([&](dbc::Connection* connection) {
                auto prepared = connection->prepareCachedStatement(
                    statements.getStatement(dbc::sqlStatement<"INSERT_AMSI_EVENT">()));
                prepared->setInt64(0, entry.id);
                wactivity::bindProcessId(*prepared, 1, entry.firstProcess.get());
                sql_values::bindOptionalDateTime(*prepared, 2, wactivity::eventTimeOf(entry));
                prepared->setInt32(3, fragmentId.value_or(0));
                wactivity::bindOptionalBytes(*prepared, 4, sha1);
                wactivity::bindOptionalBytes(*prepared, 5, sha256);
                wactivity::bindOptionalInt32(*prepared, 6, applicationId);
                wactivity::bindOptionalInt32(*prepared, 7, nameId);
                prepared->executeUpdate();
            });
            // Only the first fragment's row carries the hashes and the names.
            sha1.reset();
            sha256.reset();
            applicationId.reset();
            nameId.reset();
        }
    }
    // Reached only when the loop ends normally; an exception leaving the loop keeps the records in
    // the list. The other save steps also clear their lists last.
    amsiRows.clear();
}

// Needs no id lookups: the names are written directly as text, so each record takes a single
// insert.
void SqlWriterWorker::saveVolumeShadowCopyDeleteEventsData()
{
    saveEventsOneByOne(shadowCopyDeleteRows, [this](const eventwriter::SqlEventRecord& entry,
                                                    const eventwriter::VolumeShadowCopyDeleteRecord& record,
                                                    dbc::Connection& connection) {
        auto prepared = connection.prepareCachedStatement(
            statements.getStatement(dbc::sqlStatement<"INSERT_VOLUME_SHADOW_COPY_DELETE_EVENT">()));
        prepared->setInt64(0, entry.id);
        sql_values::bindOptionalDateTime(*prepared, 1, wactivity::eventTimeOf(entry));
        // An id made up only of zero bytes stands for no id and is stored as NULL rather than as
        // sixteen or so meaningless bytes.
        const bool noShadowId =
            std::all_of(record.shadowId.begin(), record.shadowId.end(), [](std::uint8_t b) { return b == 0; });
        if (noShadowId)
            prepared->setNullBinary(2);
        else
            prepared->setBytes(2, record.shadowId.data(), record.shadowId.size());
        prepared->setWString(3, wactivity::cut(record.snapshotDeviceObject, wactivity::kShadowCopyTextWidth));
        prepared->setWString(4, wactivity::cut(record.originalVolumeName, wactivity::kShadowCopyTextWidth));
        prepared->setWString(5, wactivity::cut(record.originatingMachine, wactivity::kShadowCopyTextWidth));
        prepared->setWString(6, wactivity::cut(record.serviceMachine, wactivity::kShadowCopyTextWidth));
        prepared->setWString(7, wactivity::cut(record.providerName, wactivity::kShadowCopyTextWidth));
        prepared->executeUpdate();
    });
    shadowCopyDeleteRows.clear();
}

// Stores the user if needed, then turns four texts into ids, then inserts the row, all within one
// retried call per record. This order matters because the insert refers to the user and to the
// strings by id.
void SqlWriterWorker::saveWmiPersistenceEvents()
{
    saveEventsOneByOne(wmiPersistenceRows,
                       [this](const eventwriter::SqlEventRecord& entry, const eventwriter::WmiPersistenceRecord& record,
                              dbc::Connection& connection) {
                           // A user first met in this event has no row yet; saving one that has is a no-op.
                           UserReference* user = record.triggeringUser.get();
                           if (user && user->id == -1 && user != nullUserReference().get())
                               user->save(connection, statements);
                           auto prepared = connection.prepareCachedStatement(
                               statements.getStatement(dbc::sqlStatement<"INSERT_WMI_PERSISTENCE_EVENTS">()));
                           prepared->setInt64(0, entry.id);
                           sql_values::bindOptionalDateTime(*prepared, 1, wactivity::eventTimeOf(entry));
                           // Read after the save above, so that an id assigned there is used. A
                           // missing user, or one whose id is still -1, is written as NULL.
                           const std::int32_t userId = user ? user->id : -1;
                           if (userId == -1)
                               prepared->setNull(2);
                           else
                               prepared->setInt32(2, userId);
                           // The lookups run on the same connection while the insert is already
                           // prepared but not yet executed. This works because getWmiStringId
                           // reads its answer completely before returning, and the insert is
                           // executed only after its last parameter is bound.
                           prepared->setInt32(3, getWmiStringId(connection, statements, record.filterName, 0));
                           prepared->setInt32(4, getWmiStringId(connection, statements, record.query, 0));
                           prepared->setInt32(5, getWmiStringId(connection, statements, record.consumerName, 0));
                           prepared->setInt32(6, getWmiStringId(connection, statements, record.handler, 0));
                           // A duplicate key is not treated as a failure: if the row is already
                           // there, it stays and the attempt counts as done.
                           sql_common::runIgnoringDuplicateKey([&] { prepared->executeUpdate(); });
                       });
    wmiPersistenceRows.clear();
}

// Follows the same pattern as saveWmiPersistenceEvents, with ids in place of texts, but sends the
// command line through the long-text lookup so that it is not cut here.
void SqlWriterWorker::saveWmiExecutionEvents()
{
    saveEventsOneByOne(wmiExecutionRows,
                       [this](const eventwriter::SqlEventRecord& entry, const eventwriter::WmiExecutionRecord& record,
                              dbc::Connection& connection) {
                           auto prepared = connection.prepareCachedStatement(
                               statements.getStatement(dbc::sqlStatement<"INSERT_WMI_EXECUTION_EVENTS">()));
                           prepared->setInt64(0, entry.id);
                           sql_values::bindOptionalDateTime(*prepared, 1, wactivity::eventTimeOf(entry));
                           prepared->setInt32(2, getWmiStringId(connection, statements, record.className, 0));
                           prepared->setInt32(3, getWmiStringId(connection, statements, record.methodName, 0));
                           prepared->setInt32(4, getWmiStringId(connection, statements, record.commandLine, 1));
                           prepared->setBool(5, record.local);
                           // The client process is bound from the detail record, since the event
                           // row has no place for it. It becomes NULL if there was no client or if
                           // the client has no stored id.
                           wactivity::bindProcessId(*prepared, 6, record.clientProcess.get());
                           prepared->setInt32(7, getWmiStringId(connection, statements, record.clientMachine, 0));
                           sql_common::runIgnoringDuplicateKey([&] { prepared->executeUpdate(); });
                       });
    wmiExecutionRows.clear();
}

// Writes only what is particular to the service event. The module path and the two processes were
// already handed to the event row by the visit and are not repeated here.
void SqlWriterWorker::saveWinServicesActivityEvents()
{
    saveEventsOneByOne(serviceActivityRows,
                       [this](const eventwriter::SqlEventRecord& entry,
                              const eventwriter::WinServicesActivityRecord& record, dbc::Connection& connection) {
                           auto prepared = connection.prepareCachedStatement(
                               statements.getStatement(dbc::sqlStatement<"INSERT_WIN_SERVICES_ACTIVITY_EVENTS">()));
                           prepared->setInt64(0, entry.id);
                           sql_values::bindOptionalDateTime(*prepared, 1, wactivity::eventTimeOf(entry));
                           prepared->setWString(2, wactivity::cut(record.serviceId, wactivity::kServiceNameWidth));
                           prepared->setInt32(3, record.serviceType);
                           prepared->setInt32(4, record.serviceLoadType);
                           sql_common::runIgnoringDuplicateKey([&] { prepared->executeUpdate(); });
                       });
    serviceActivityRows.clear();
}

// Both kinds of task action share one table and one statement; which of the last columns are
// filled depends on the branch the visit took.
void SqlWriterWorker::saveWinScheduledTaskEvents()
{
    saveEventsOneByOne(scheduledTaskRows, [this](const eventwriter::SqlEventRecord& entry,
                                                 const eventwriter::WinScheduledTaskRecord& record,
                                                 dbc::Connection& connection) {
        auto prepared = connection.prepareCachedStatement(
            statements.getStatement(dbc::sqlStatement<"INSERT_WIN_SCHEDULED_TASK_EVENTS">()));
        prepared->setInt64(0, entry.id);
        sql_values::bindOptionalDateTime(*prepared, 1, wactivity::eventTimeOf(entry));
        prepared->setWString(2, wactivity::cut(record.taskName, wactivity::kTaskNameWidth));
        prepared->setWString(3, wactivity::cut(record.taskLocation, wactivity::kTaskLocationWidth));
        prepared->setInt32(4, record.enabled ? 1 : 0);
        // The boundary may be absent, unlike the event time in column 1, which eventTimeOf always
        // supplies.
        sql_values::bindOptionalDateTime(*prepared, 5, record.boundary);
        sql_common::bindTruncatedOptionalWString(*prepared, 6, record.arguments, sql_values::kCommandLineWidth);
        sql_common::bindTruncatedOptionalWString(*prepared, 7, record.workingDirectory,
                                                 wactivity::kTaskWorkingDirectoryWidth);
        // Filled only for COM handler actions. A program action leaves it NULL and supplies the
        // working directory and arguments instead, so a row has one group or the other.
        wactivity::bindOptionalBytes(*prepared, 8, record.comHandlerId);
        sql_common::runIgnoringDuplicateKey([&] { prepared->executeUpdate(); });
    });
    scheduledTaskRows.clear();
}

// Works in three stages per device: the event row, the ids of its interfaces, then the links
// between the two. Each stage is a retried call of its own, so a failure in a later one does not
// run the earlier ones again.
void SqlWriterWorker::saveUSBMountEventsData()
{
    for (const eventwriter::USBMountRecord& record : usbMountRows)
    {
        if (record.rowIndex >= eventRecords.size())
            continue;
        const eventwriter::SqlEventRecord& entry = eventRecords[record.rowIndex];
        if (entry.filtered != 0 || entry.id == -1)
            continue;
        retrySqlCall([&](dbc::Connection* connection) {
            auto prepared = connection->prepareCachedStatement(
                statements.getStatement(dbc::sqlStatement<"INSERT_USB_MOUNT_EVENT">()));
            prepared->setInt64(0, entry.id);
            sql_values::bindOptionalDateTime(*prepared, 1, wactivity::eventTimeOf(entry));
            prepared->setWString(2, wactivity::cut(record.deviceName, wactivity::kUsbNameWidth));
            prepared->setWString(3, wactivity::cut(record.className, wactivity::kUsbNameWidth));
            // Both numbers are required together; a record with only one of them would be stored
            // with NULL in both columns.
            if (record.vendorId && record.productId)
            {
                prepared->setUInt32(4, *record.vendorId);
                prepared->setUInt32(5, *record.productId);
            }
            else
            {
                prepared->setNull(4);
                prepared->setNull(5);
            }
            sql_common::bindTruncatedOptionalWString(*prepared, 6, record.bluetoothId, wactivity::kUsbNameWidth);
            prepared->executeUpdate();
        });
        // Declared outside the lambdas because it carries the ids from the second stage to the
        // third.
        std::vector<std::int32_t> interfaceIds;
        retrySqlCall([&](dbc::Connection* connection) {
            // A repeated attempt starts over, so no id is listed twice.
            interfaceIds.clear();
            for (const eventwriter::USBMountInterface& deviceInterface : record.interfaces)
            {
                auto prepared = connection->prepareCachedStatement(
                    statements.getStatement(dbc::sqlStatement<"INSERT_AND_GET_USB_INTERFACE_ID">()));
                prepared->setWString(0, wactivity::cut(deviceInterface.name, wactivity::kUsbNameWidth));
                prepared->setWString(1, wactivity::cut(deviceInterface.path, wactivity::kUsbInterfacePathWidth));
                prepared->setInt32(2, 0);
                // An interface for which the procedure gives no id is left out of the list and
                // gets no link; the remaining interfaces are still stored. With three interfaces
                // and one missing answer, two mapping rows follow.
                if (const std::optional<std::int32_t> id = wactivity::procedureId(*prepared))
                    interfaceIds.push_back(*id);
            }
        });
        retrySqlCall([&](dbc::Connection* connection) {
            // A device without interfaces leaves the list empty, and this stage then executes
            // nothing.
            for (const std::int32_t interfaceId : interfaceIds)
            {
                auto prepared = connection->prepareCachedStatement(
                    statements.getStatement(dbc::sqlStatement<"INSERT_USB_EVENT_TO_INTERFACE_MAPPING">()));
                prepared->setInt64(0, entry.id);
                prepared->setInt64(1, interfaceId);
                prepared->executeUpdate();
            }
        });
    }
    usbMountRows.clear();
}

// Drops all pending detail records without writing them. Their positions have meaning only for the
// current content of eventRecords: a record kept with index 3 would be matched to whatever row is
// third from the start after zero in a later batch, as the bounds check catches only positions
// past the end. A new detail list has to be added here too.
void SqlWriterWorker::clearActivityDataRows()
{
    amsiRows.clear();
    shadowCopyDeleteRows.clear();
    wmiPersistenceRows.clear();
    wmiExecutionRows.clear();
    serviceActivityRows.clear();
    scheduledTaskRows.clear();
    usbMountRows.clear();
}

}  // namespace eventwriter
