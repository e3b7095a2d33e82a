/*
 * Completes events that are already loaded with details kept in other tables, one family of events
 * after another. The container holds the events and, per kind of detail, a list of positions; a
 * step does nothing when its list is empty. Some steps put the whole list into a temporary table
 * and pair rows with events by order, others run a prepared statement per event. The rows reach
 * the events through AdditionalDataVisitor, which picks the fields by event class, or through a
 * setter typed for one class. Three steps also give the container further process ids.
 */
#include "events/stored/AdditionalDataStage.h"

#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"
#include "events/model/AmsiTriggerEvent.h"
#include "events/model/BaseEvent.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/RegistryEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "events/model/USBMountEvent.h"
#include "events/model/UserInGroupManagementActivityEvent.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/UserManagementActivityEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "events/model/Visitor.h"
#include "events/model/VolumeShadowCopyDeleteEvent.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiPersistenceEvent.h"
#include "events/model/WmiQueryEvent.h"
#include "events/stored/EventContainer.h"
#include "events/stored/ReadingContext.h"
#include "events/stored/StageTempTable.h"
#include "events/stored/StoredColumns.h"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

namespace da
{
namespace
{

namespace columns = stored_columns;

using UserInfo = events::UserInfo;
using DnsReply = events::DnsReply;
using DnsIpv4Answer = events::DnsIpv4Answer;
using DnsIpv6Answer = events::DnsIpv6Answer;
using DnsNameAnswer = events::DnsNameAnswer;

// id is the index in the step's list, counted from 0, not an event id; processId carries the
// event's own process or its related one, as the step asks.
constexpr const char* kEventsTableColumns = "id INT PRIMARY KEY, eventId BIGINT, processId BIGINT";

// Both ranges include their ends: 64 and 101 give '/', 63 and 102 give a backslash.
bool usesForwardSlash(std::uint32_t kind) noexcept
{
    return (kind >= 64 && kind <= 101) || (kind >= 256 && kind <= 270);
}

// Directory and name joined with the separator of the kind, unless the directory ends with it or is empty.
std::u16string joinPath(std::u16string directory, std::u16string_view name, std::uint32_t separatorKind)
{
    // For a kind with '/', "/var" and "/var/" joined with "log" both give "/var/log"; an empty
    // directory gives "log" alone, with no leading separator.
    const char16_t separator = usesForwardSlash(separatorKind) ? u'/' : u'\\';
    if (!directory.empty() && directory.back() != separator)
        directory.push_back(separator);
    directory.append(name);
    return directory;
}

// Reads four neighbouring columns from `column` on: SID, user name, principal name and SID name
// use. Callers pass the first index, such as 0 for columns 0 to 3 and 4 for columns 4 to 7.
UserInfo readAccount(dbc::ResultSet& rows, std::uint32_t column)
{
    UserInfo account;
    account.sid = columns::text(rows, column);
    // Without a SID the row names no account, so the other three columns are not read and the
    // result is empty.
    if (account.sid.empty())
        return {};
    account.userName = columns::text(rows, column + 1);
    account.userPrincipalName = columns::text(rows, column + 2);
    account.sidNameUse = rows.isNull(column + 3) ? 0U : static_cast<std::uint32_t>(rows.getInt32(column + 3));
    return account;
}

// Packs columns 4 to 6 into the bits 1, 2 and 4; null leaves a bit clear. With column 4 true,
// column 5 null and column 6 zero the result is 1 | 4 = 5.
std::uint32_t moduleFlagsOf(dbc::ResultSet& rows)
{
    std::uint32_t flags = 0;
    if (!rows.isNull(4) && rows.getBool(4))
        flags |= 1;
    if (!rows.isNull(5) && rows.getBool(5))
        flags |= 2;
    // Reversed against the two above: the bit is set when the number is zero, so a null must be
    // told apart from 0 first.
    if (!rows.isNull(6) && rows.getInt64(6) == 0)
        flags |= 4;
    return flags;
}

// The record type picks the alternative that ofType creates, and that alternative decides how the
// text is read. An address that does not parse gives no reply; for alternatives other than the
// three below the text is ignored and the reply is returned as ofType made it.
std::optional<DnsReply> parseDnsReply(std::uint32_t type, const std::string& value)
{
    DnsReply reply = DnsReply::ofType(type);
    if (auto* v4 = std::get_if<DnsIpv4Answer>(&reply))
    {
        // inet_pton returns 1 for success and 0 for malformed text. It writes 4 bytes in network
        // order, which the address array has to hold; the IPv6 call below writes 16.
        if (::inet_pton(AF_INET, value.c_str(), v4->address.data()) != 1)
            return std::nullopt;
    }
    else if (auto* v6 = std::get_if<DnsIpv6Answer>(&reply))
    {
        if (::inet_pton(AF_INET6, value.c_str(), v6->address.data()) != 1)
            return std::nullopt;
    }
    else if (auto* name = std::get_if<DnsNameAnswer>(&reply))
    {
        name->name = utils::toWideReplacing(value);
    }
    return reply;
}

// Completes the events of the temporary-table steps and of the DNS, AMSI, WMI, protocol and access
// steps from the current result set. Each visit takes the row the step put in place (the DNS and AMSI
// visits take every row); a visit that has no row changes nothing.
class AdditionalDataVisitor final : public events::Visitor
{
public:
    // Has to be called before an event accepts the visitor, since the visits use m_rows without a
    // null test. The result set stays the caller's.
    void setRows(dbc::ResultSet* rows) noexcept { m_rows = rows; }
    // kNoProcess unless a WMI execution or query visit read a process id.
    std::int64_t foundProcess() const noexcept { return m_foundProcess; }
    void resetFoundProcess() noexcept { m_foundProcess = EventContainer::kNoProcess; }

    bool visitDefault(events::BaseEvent* /*event*/) override { return false; }

    // Columns: 0 the new name, 1 its directory, 2 the path kind. A null kind means the row has
    // nothing for this event.
    bool visitFileRenameEvent(events::FileRenameEvent* event) override
    {
        if (m_rows->isNull(2))
            return false;
        // The stored path gets the row's kind, while the separator follows the kind of targetFile,
        // so targetFile must be filled in before this step.
        const auto kind = static_cast<std::uint32_t>(m_rows->getInt32(2));
        event->newFile.path = events::PrefixedPath(
            kind, joinPath(columns::text(*m_rows, 1), columns::text(*m_rows, 0), event->targetFile.path.kind));
        return true;
    }

    // The module visits share one column layout: 0 the module id, hashes from 1 on, 3 a number
    // holding the fake-hash bit, and 4 to 6 the parts of moduleOrigins. A null id leaves the event
    // as it was.
    bool visitModuleDropEvent(events::ModuleDropEvent* event) override
    {
        if (m_rows->isNull(0))
            return false;
        event->moduleId = m_rows->getInt64(0);
        event->moduleOrigins = moduleFlagsOf(*m_rows);
        takeHashes(event->targetHash);
        return true;
    }

    bool visitDllLoadEvent(events::DllLoadEvent* event) override
    {
        if (m_rows->isNull(0))
            return false;
        event->moduleId = m_rows->getInt64(0);
        event->moduleOrigins = moduleFlagsOf(*m_rows);
        takeHashes(event->dllHash);
        // Tests the bit of value 4 in column 3: 6 & 4 is 4, so true; 3 & 4 is 0, so false. Null
        // counts as false.
        event->fakeHash = !m_rows->isNull(3) && (m_rows->getInt32(3) & 4) != 0;
        return true;
    }

    bool visitDriverEvent(events::DriverEvent* event) override
    {
        if (m_rows->isNull(0))
            return false;
        // Tested before the first assignment: a row without hashes changes nothing in a driver
        // event, where the drop and load visits above still take the id and origins.
        const auto hashes = columns::hashPair(*m_rows, 1);
        if (hashes.empty())
            return false;
        event->fakeHash = !m_rows->isNull(3) && (m_rows->getInt32(3) & 4) != 0;
        event->moduleId = m_rows->getInt64(0);
        event->moduleOrigins = moduleFlagsOf(*m_rows);
        event->moduleHash = hashes;
        return true;
    }

    bool visitWinServicesActivityEvent(events::WinServicesActivityEvent* event) override
    {
        if (m_rows->isNull(0))
            return false;
        event->moduleId = m_rows->getInt64(0);
        takeHashes(event->moduleHash);
        return true;
    }

    bool visitWinScheduledTaskEvent(events::WinScheduledTaskEvent* event) override
    {
        // action is a variant, and the module fields exist in ScheduledTaskDetails. A task with
        // another action is left alone, so the alternative must have been chosen when the event
        // was loaded.
        auto* details = std::get_if<events::ScheduledTaskDetails>(&event->action);
        if (details == nullptr || m_rows->isNull(0))
            return false;
        details->moduleId = m_rows->getInt64(0);
        details->moduleHash = columns::hashPair(*m_rows, 1);
        return true;
    }

    bool visitUserManagementActivityEvent(events::UserManagementActivityEvent* event) override
    {
        return accounts(*event);
    }

    bool visitUserInGroupManagementActivityEvent(events::UserInGroupManagementActivityEvent* event) override
    {
        if (!accounts(*event))
            return false;
        event->groupName = columns::text(*m_rows, 8);
        event->groupSID = columns::text(*m_rows, 9);
        event->groupSIDNameUse = m_rows->isNull(10) ? 0U : static_cast<std::uint32_t>(m_rows->getInt32(10));
        return true;
    }

    bool visitUserLogonActivityEvent(events::UserLogonActivityEvent* event) override { return logon(*event); }
    bool visitUserRemoteLogonActivityEvent(events::UserRemoteLogonActivityEvent* event) override
    {
        return logon(*event);
    }

    // The value sits in one of three columns by type: 1 integer, 2 text, 3 raw bytes. The first
    // that is not null wins; with none, the event keeps what it has.
    bool visitRegistryEvent(events::RegistryEvent* event) override
    {
        events::RegistryValue::Data data;
        if (!m_rows->isNull(1))
            data = m_rows->getInt64(1);
        else if (!m_rows->isNull(2))
            data = columns::text(*m_rows, 2);
        else if (m_rows->columnCount() > 3 && !m_rows->isNull(3))
        {
            // The vector is built from the string's full length, so zero bytes inside the value
            // are kept.
            const std::string bytes = m_rows->getString(3);
            data = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        }
        else
            return false;
        // Created here if need be, now that there is data; an existing registryValue keeps its
        // other members.
        if (!event->registryValue)
            event->registryValue.emplace();
        event->registryValue->value = std::move(data);
        return true;
    }

    // Walks the whole result, one reply per row. Rows with a null type or text, and addresses that
    // do not parse, are skipped without ending the loop. Replies are appended, so visiting the
    // same event twice would double them.
    bool visitDnsResolveEvent(events::DnsResolveEvent* event) override
    {
        while (m_rows->next())
        {
            if (m_rows->isNull(0) || m_rows->isNull(1))
                continue;
            if (auto reply = parseDnsReply(static_cast<std::uint32_t>(m_rows->getInt32(0)), m_rows->getString(1)))
                event->replies.push_back(std::move(*reply));
        }
        return true;
    }

    // A script may be spread over several rows; its pieces are joined in result order, so the
    // statement has to deliver them sorted: "ab" then "cd" gives "abcd". The hashes come from the
    // first row that has them, name and application from the last.
    bool visitAmsiTriggerEvent(events::AmsiTriggerEvent* event) override
    {
        std::u16string script;
        bool any = false;
        while (m_rows->next())
        {
            any = true;
            if (!event->scriptHash.sha1)
                event->scriptHash.sha1 = columns::sha1(*m_rows, 0);
            if (!event->scriptHash.sha256)
                event->scriptHash.sha256 = columns::sha256(*m_rows, 1);
            script += columns::text(*m_rows, 2);
            if (auto name = columns::optionalText(*m_rows, 3))
                event->scriptName = std::move(*name);
            if (auto application = columns::optionalText(*m_rows, 4))
                event->scriptApplication = std::move(*application);
        }
        if (any)
            event->scriptContent = events::InternedScriptText::intern(script);
        return any;
    }

    // Columns 0 to 3 are the triggering user, 4 to 7 the filter and its consumer. The per-event
    // result starts before its first row, hence next(); the account fields become empty when the
    // row has no SID.
    bool visitWmiPersistenceEvent(events::WmiPersistenceEvent* event) override
    {
        if (!m_rows->next())
            return false;
        event->triggeringUser = readAccount(*m_rows, 0);
        event->filterName = columns::text(*m_rows, 4);
        event->filterQuery = columns::text(*m_rows, 5);
        event->consumerName = columns::text(*m_rows, 6);
        event->handler = columns::text(*m_rows, 7);
        return true;
    }

    bool visitWmiExecutionEvent(events::WmiExecutionEvent* event) override
    {
        if (!m_rows->next())
            return false;
        event->className = columns::text(*m_rows, 0);
        event->methodName = columns::text(*m_rows, 1);
        event->local = !m_rows->isNull(2) && m_rows->getBool(2);
        event->clientMachineFQDN = columns::text(*m_rows, 3);
        // The command line belongs to the client process: without its id the text is cleared
        // rather than left from before.
        if (!m_rows->isNull(4))
        {
            m_foundProcess = m_rows->getInt64(4);
            event->commandLine = columns::text(*m_rows, 5);
        }
        else
        {
            event->commandLine.clear();
        }
        return true;
    }

    // Runs from a temporary-table step, so the row is in place and next() must not be called: it
    // would skip to the next event's row. Column 4 is not stored in the event and just tells
    // whether the row has data.
    bool visitWmiQueryEvent(events::WmiQueryEvent* event) override
    {
        if (m_rows->isNull(4))
            return false;
        event->query = columns::text(*m_rows, 0);
        event->local = !m_rows->isNull(1) && m_rows->getBool(1);
        event->clientMachineFQDN = columns::text(*m_rows, 2);
        if (!m_rows->isNull(3))
            m_foundProcess = m_rows->getInt64(3);
        return true;
    }

    bool visitTcpIpProtocolIdentifiedEvent(events::TcpIpProtocolIdentifiedEvent* event) override
    {
        if (!m_rows->next())
            return false;
        event->protocol = columns::text(*m_rows, 0);
        // inbound has three states: null gives no value, 0 false, another number true.
        if (m_rows->isNull(1))
            event->inbound.reset();
        else
            event->inbound = m_rows->getInt32(1) != 0;
        return true;
    }

    bool visitOpenProcessEvent(events::OpenProcessEvent* event) override
    {
        // Without a row the rights become 0; the value the event held is not kept.
        event->accessRights = m_rows->next() ? m_rows->getUInt32(0) : 0;
        return true;
    }

private:
    // Both hashes of the row replace the event's when the row has at least one.
    void takeHashes(utils::UniqueModuleIdentifier& target)
    {
        auto hashes = columns::hashPair(*m_rows, 1);
        if (!hashes.empty())
            target = hashes;
    }

    // Layout shared by the user, group and logon visits: 0 to 3 the affected account, 4 to 7 the
    // one who acted, and 17 null when there is nothing for the event. An account without a SID
    // clears the event's fields for it.
    bool accounts(events::BaseUserActivityEvent& event)
    {
        if (m_rows->isNull(17))
            return false;
        const UserInfo user = readAccount(*m_rows, 0);
        event.userSID = user.sid;
        event.userName = user.userName;
        event.userPrincipalName = user.userPrincipalName;
        event.userSIDNameUse = user.sidNameUse;
        const UserInfo doneBy = readAccount(*m_rows, 4);
        event.doneByUserSID = doneBy.sid;
        event.doneByUserName = doneBy.userName;
        event.doneByUserPrincipalName = doneBy.userPrincipalName;
        event.doneByUserSIDNameUse = doneBy.sidNameUse;
        return true;
    }

    bool logon(events::UserLogonActivityEvent& event)
    {
        if (!accounts(event))
            return false;
        event.logonType =
            static_cast<events::UserLogonActivityEvent::LogonType>(m_rows->isNull(11) ? 0 : m_rows->getInt32(11));
        event.authenticationPackageName = columns::text(*m_rows, 12);
        event.logonProcessName = columns::text(*m_rows, 13);
        // Null means not known and leaves the optional empty, which differs from a stored 0, read
        // as false.
        if (m_rows->isNull(14))
            event.elevatedToken.reset();
        else
            event.elevatedToken = m_rows->getInt64(14) != 0;
        event.logonId = columns::optionalUInt64(*m_rows, 15);
        event.linkedLogonId = columns::optionalUInt64(*m_rows, 16);
        return true;
    }

    dbc::ResultSet* m_rows = nullptr;
    std::int64_t m_foundProcess = EventContainer::kNoProcess;
};

// The position counts within entries(), which is what the container's lists store; it is not an
// event id.
events::BaseEvent& eventAt(EventContainer& container, std::size_t position)
{
    return *container.entries()[position].event;
}

// One statement over a temporary table of the list's events: row k of the table and of the result
// describe the k-th event of the list. `visit` gets each event with the result positioned on its row;
// events past the last row are left alone.
template <typename Visit>
void runTempTableStep(const ReadingContext& context, EventContainer& container, AdditionalDataList listKind,
                      const char* tableName, ESqlStatement statementId, bool relatedAsProcess, Visit&& visit)
{
    const auto& list = container.list(listKind);
    if (list.empty())
        return;
    // The index i goes in as the key. For a list {4, 9} the table gets rows 0 and 1 with the ids
    // of the events at entries 4 and 9. Nothing compares ids afterwards, so the statement has to
    // return exactly one row per key, ordered by key, with nulls where it found nothing; a missing
    // row would give later events the wrong data.
    auto table = fillStageTempTable(context, tableName, kEventsTableColumns, list.size(), [&](std::size_t i) {
        const auto& entry = container.entries()[list[i]];
        return fmt::format("{},{},{}", i, entry.event->id, relatedAsProcess ? entry.relatedProcessId : entry.processId);
    });
    auto statement = context.connection.createStatement();
    auto rows = statement->executeQuery(
        context.statements.formatStatement(statementId, dbc::SqlIdentifier(table->tableName())));
    for (const std::size_t position : list)
    {
        // next() runs once per event, whether or not visit uses the row, which keeps list and
        // result in step.
        if (!rows || !rows->next())
            break;
        visit(position, *rows);
    }
}

// One prepared statement run per event of the list with the event id as its parameter.
template <typename Visit>
void runPerEventStep(const ReadingContext& context, EventContainer& container, AdditionalDataList listKind,
                     ESqlStatement statementId, Visit&& visit)
{
    const auto& list = container.list(listKind);
    if (list.empty())
        return;
    auto statement = context.connection.prepareStatement(context.statements.getStatement(statementId));
    for (const std::size_t position : list)
    {
        statement->setInt64(0, eventAt(container, position).id);
        // Declared inside the loop, so the previous result is gone before the statement runs
        // again. visit gets the result before its first row and has to call next() itself.
        auto rows = statement->executeQuery();
        if (rows)
            visit(position, *rows);
    }
}

void visitWithRows(EventContainer& container, std::size_t position, dbc::ResultSet& rows)
{
    // A new visitor per event, so a found process does not carry over from one to the next.
    AdditionalDataVisitor visitor;
    visitor.setRows(&rows);
    eventAt(container, position).accept(visitor);
}

// Reads one row of a per-event result into the event with its own setter.
template <typename Event, typename Read>
void readFirstRow(EventContainer& container, std::size_t position, dbc::ResultSet& rows, Read&& read)
{
    auto* event = dynamic_cast<Event*>(&eventAt(container, position));
    if (event != nullptr && rows.next())
        read(*event, rows);
}

}  // namespace

// The steps fill in different fields, so an event may be in several lists: a service event gets
// its module from the module step and its name from the service step. Order matters where
// collectWmiQueryAdditionalData replaces relatedProcessId, which
// collectModuleFileDirAdditionalData reads later.
void AdditionalDataStage::collect(const ReadingContext& context, EventContainer& container)
{
    collectFileRenameAdditionalData(context, container);
    collectModuleAdditionalData(context, container);
    collectUserInfoAdditionalData(context, container);
    collectDnsAdditionalData(context, container);
    collectRegistryAdditionalData(context, container);
    collectAmsiTriggerAdditionalData(context, container);
    collectWmiPersistenceAdditionalData(context, container);
    collectWmiExecutionAdditionalData(context, container);
    collectWmiQueryAdditionalData(context, container);
    collectTcpIpProtocolIdentifiedAdditionalData(context, container);
    collectOpenProcessAccessesAdditionalData(context, container);
    collectModuleFileDirAdditionalData(context, container);
    collectWinServicesActivityAdditionalData(context, container);
    collectWinScheduledTaskAdditionalData(context, container);
    collectBitsJobAddFileAdditionalData(context, container);
    collectVolumeShadowCopyDeleteAdditionalData(context, container);
    collectUSBMountAdditionalData(context, container);
}

void AdditionalDataStage::collectFileRenameAdditionalData(const ReadingContext& context, EventContainer& container)
{
    runTempTableStep(context, container, AdditionalDataList::FileRenames, "file_rename_events_to_collect",
                     dbc::sqlStatement<"GET_FILE_RENAME_EVENTS_DATA">(), false,
                     [&](std::size_t position, dbc::ResultSet& rows) { visitWithRows(container, position, rows); });
}

// One query serves drops, loads, drivers, services and scheduled tasks; the event's class picks
// the visit, and those visits read the same columns.
void AdditionalDataStage::collectModuleAdditionalData(const ReadingContext& context, EventContainer& container)
{
    runTempTableStep(context, container, AdditionalDataList::AdditionalModuleData,
                     "additional_module_events_to_collect",
                     dbc::sqlStatement<"GET_ADDITIONAL_MODULE_AND_FLAGS_EVENTS_DATA">(), false,
                     [&](std::size_t position, dbc::ResultSet& rows) { visitWithRows(container, position, rows); });
}

// User, group and logon events share this query, so its result needs at least 18 columns, with
// column 17 marking the rows that have data.
void AdditionalDataStage::collectUserInfoAdditionalData(const ReadingContext& context, EventContainer& container)
{
    runTempTableStep(context, container, AdditionalDataList::UserInformation, "user_info_events_to_collect",
                     dbc::sqlStatement<"GET_USER_INFO_EVENTS_DATA">(), false,
                     [&](std::size_t position, dbc::ResultSet& rows) { visitWithRows(container, position, rows); });
}

// An event can have several replies, which the one-row-per-event pairing of the temporary table
// could not carry; hence a query per event.
void AdditionalDataStage::collectDnsAdditionalData(const ReadingContext& context, EventContainer& container)
{
    runPerEventStep(context, container, AdditionalDataList::DnsReplies, dbc::sqlStatement<"GET_DNS_EVENTS_DATA">(),
                    [&](std::size_t position, dbc::ResultSet& rows) { visitWithRows(container, position, rows); });
}

// The visit asks for the column count, so the statement may return the binary column or leave it
// out.
void AdditionalDataStage::collectRegistryAdditionalData(const ReadingContext& context, EventContainer& container)
{
    runTempTableStep(context, container, AdditionalDataList::RegistryValues, "registry_values_to_collect",
                     dbc::sqlStatement<"GET_REGISTRY_EVENTS_DATA">(), false,
                     [&](std::size_t position, dbc::ResultSet& rows) { visitWithRows(container, position, rows); });
}

void AdditionalDataStage::collectAmsiTriggerAdditionalData(const ReadingContext& context, EventContainer& container)
{
    runPerEventStep(context, container, AdditionalDataList::AmsiScripts, dbc::sqlStatement<"GET_AMSI_SCRIPT">(),
                    [&](std::size_t position, dbc::ResultSet& rows) { visitWithRows(container, position, rows); });
}

void AdditionalDataStage::collectWmiPersistenceAdditionalData(const ReadingContext& context, EventContainer& container)
{
    runPerEventStep(context, container, AdditionalDataList::WmiPersistence,
                    dbc::sqlStatement<"GET_WMI_PERSISTENCE_EVENTS_DATA">(),
                    [&](std::size_t position, dbc::ResultSet& rows) { visitWithRows(container, position, rows); });
}

void AdditionalDataStage::collectWmiExecutionAdditionalData(const ReadingContext& context, EventContainer& container)
{
    runPerEventStep(context, container, AdditionalDataList::WmiExecution,
                    dbc::sqlStatement<"GET_WMI_EXECUTION_EVENTS_DATA">(),
                    [&](std::size_t position, dbc::ResultSet& rows) {
                        // Built here instead of through visitWithRows, as the process id has to be
                        // read from the visitor after the visit.
                        AdditionalDataVisitor visitor;
                        visitor.setRows(&rows);
                        auto& entry = container.entries()[position];
                        entry.event->accept(visitor);
                        // The client process of the execution becomes the entry's second related process.
                        entry.secondRelatedProcessId = visitor.foundProcess();
                        // foundProcess is kNoProcess when the row is missing or names no process,
                        // and that value is passed on as well.
                        container.addProcessId(visitor.foundProcess());
                    });
}

void AdditionalDataStage::collectWmiQueryAdditionalData(const ReadingContext& context, EventContainer& container)
{
    runTempTableStep(context, container, AdditionalDataList::WmiQueries, "wmi_query_events_to_collect",
                     dbc::sqlStatement<"GET_WMI_QUERY_EVENTS_DATA">(), false,
                     [&](std::size_t position, dbc::ResultSet& rows) {
                         AdditionalDataVisitor visitor;
                         visitor.setRows(&rows);
                         auto& entry = container.entries()[position];
                         entry.event->accept(visitor);
                         // The process goes into the first related slot here, where the execution
                         // step uses the second. It is overwritten even when the row has no
                         // process.
                         entry.relatedProcessId = visitor.foundProcess();
                         container.addProcessId(visitor.foundProcess());
                     });
}

void AdditionalDataStage::collectTcpIpProtocolIdentifiedAdditionalData(const ReadingContext& context,
                                                                       EventContainer& container)
{
    runPerEventStep(context, container, AdditionalDataList::ProtocolIdentification,
                    dbc::sqlStatement<"GET_TCP_PROTOCOL_IDENTIFIED_EVENTS_DATA">(),
                    [&](std::size_t position, dbc::ResultSet& rows) { visitWithRows(container, position, rows); });
}

void AdditionalDataStage::collectOpenProcessAccessesAdditionalData(const ReadingContext& context,
                                                                   EventContainer& container)
{
    // The event accepts the visitor for an empty result too, and its rights are then set to 0.
    runPerEventStep(context, container, AdditionalDataList::ProcessAccesses, dbc::sqlStatement<"GET_PROCESS_ACCESS">(),
                    [&](std::size_t position, dbc::ResultSet& rows) { visitWithRows(container, position, rows); });
}

void AdditionalDataStage::collectModuleFileDirAdditionalData(const ReadingContext& context, EventContainer& container)
{
    // Passing true puts relatedProcessId into the table's processId column, so this statement gets
    // the related process where the other steps send the event's own.
    runTempTableStep(context, container, AdditionalDataList::ModuleFileDirectories, "module_files_dirs_to_collect",
                     dbc::sqlStatement<"GET_ADDITIONAL_MODULE_FILE_DIR_EVENTS_DATA">(), true,
                     [&](std::size_t position, dbc::ResultSet& rows) {
                         const std::int64_t source = container.entries()[position].relatedProcessId;
                         // Returning early does not disturb the pairing, since runTempTableStep
                         // has already moved to this row and moves on for the next event.
                         if (source == EventContainer::kNoProcess || rows.isNull(0))
                             return;
                         // The event itself is not changed here: the container gets the process id
                         // together with the path built from columns 0 to 2.
                         container.addProcessId(source, columns::path(rows, 0, 1, 2));
                     });
}

void AdditionalDataStage::collectWinServicesActivityAdditionalData(const ReadingContext& context,
                                                                   EventContainer& container)
{
    runPerEventStep(context, container, AdditionalDataList::ServiceActivity,
                    dbc::sqlStatement<"GET_WIN_SERVICES_ACTIVITY_EVENTS_DATA">(),
                    [&](std::size_t position, dbc::ResultSet& rows) {
                        // A typed setter replaces the visitor here, whose visit for this class
                        // expects the module layout of columns.
                        readFirstRow<events::WinServicesActivityEvent>(container, position, rows,
                                                                       [](auto& event, dbc::ResultSet& row) {
                                                                           event.serviceName = columns::text(row, 0);
                                                                           event.serviceType = row.getInt32(1);
                                                                           event.serviceLoadType = row.getInt32(2);
                                                                       });
                    });
}

void AdditionalDataStage::collectWinScheduledTaskAdditionalData(const ReadingContext& context,
                                                                EventContainer& container)
{
    runPerEventStep(context, container, AdditionalDataList::ScheduledTasks,
                    dbc::sqlStatement<"GET_WIN_SCHEDULED_TASK_EVENTS_DATA">(),
                    [&](std::size_t position, dbc::ResultSet& rows) {
                        readFirstRow<events::WinScheduledTaskEvent>(
                            container, position, rows, [](auto& event, dbc::ResultSet& row) {
                                event.taskLocation = columns::text(row, 0);
                                event.taskName = columns::text(row, 1);
                                event.enabled = !row.isNull(2) && row.getBool(2);
                                event.boundary = columns::time(row, 3);
                                // A stored time of zero ticks is treated as no boundary.
                                if (event.boundary && event.boundary->time_since_epoch().count() == 0)
                                    event.boundary.reset();
                                if (auto* details = std::get_if<events::ScheduledTaskDetails>(&event.action))
                                {
                                    details->argument = row.isNull(4) ? std::string() : row.getString(4);
                                    details->workingDir.path = events::PrefixedPath::fromFullPath(
                                        columns::text(row, 5), events::PrefixedPath::AnyPlatform);
                                }
                                else if (auto* handler = std::get_if<events::ComHandlerClassId>(&event.action))
                                {
                                    // Cleared first: a null or a value of the wrong length leaves
                                    // zeros instead of an old id.
                                    handler->fill(0);
                                    if (!row.isNull(6))
                                    {
                                        const std::string bytes = row.getString(6);
                                        // The array's size is fixed, so a longer value would be
                                        // copied past its end.
                                        if (bytes.size() == handler->size())
                                            std::copy(bytes.begin(), bytes.end(), handler->begin());
                                    }
                                }
                            });
                    });
}

void AdditionalDataStage::collectBitsJobAddFileAdditionalData(const ReadingContext& context, EventContainer& container)
{
    runPerEventStep(
        context, container, AdditionalDataList::BitsJobs, dbc::sqlStatement<"GET_BITS_JOB_ADD_FILE_EVENTS_DATA">(),
        [&](std::size_t position, dbc::ResultSet& rows) {
            readFirstRow<events::BitsJobAddFileEvent>(container, position, rows, [](auto& event, dbc::ResultSet& row) {
                event.jobOwner.sid = columns::text(row, 0);
                event.jobOwner.userName = columns::text(row, 1);
                event.jobOwner.userPrincipalName = columns::text(row, 2);
                event.jobOwner.sidNameUse = row.isNull(3) ? 0U : static_cast<std::uint32_t>(row.getInt32(3));
                event.jobTitle = columns::text(row, 4);
                event.fileCount = row.isNull(5) ? 0 : row.getUInt64(5);
                // One kind serves both for the separator and for the stored path; null counts as
                // 0, which joins with a backslash. Column 7 is the directory, 6 the name.
                const auto kind = row.isNull(8) ? 0U : static_cast<std::uint32_t>(row.getInt32(8));
                event.remoteName.path =
                    events::PrefixedPath(kind, joinPath(columns::text(row, 7), columns::text(row, 6), kind));
            });
        });
}

void AdditionalDataStage::collectVolumeShadowCopyDeleteAdditionalData(const ReadingContext& context,
                                                                      EventContainer& container)
{
    runPerEventStep(context, container, AdditionalDataList::ShadowCopyDeletions,
                    dbc::sqlStatement<"GET_VOLUME_SHADOW_COPY_DELETE_EVENTS_DATA">(),
                    [&](std::size_t position, dbc::ResultSet& rows) {
                        readFirstRow<events::VolumeShadowCopyDeleteEvent>(
                            container, position, rows, [](auto& event, dbc::ResultSet& row) {
                                // Handled like the handler id above: cleared first, then filled
                                // when the length matches.
                                event.shadowId = {};
                                if (!row.isNull(0))
                                {
                                    const std::string bytes = row.getString(0);
                                    if (bytes.size() == event.shadowId.size())
                                        std::copy(bytes.begin(), bytes.end(), event.shadowId.begin());
                                }
                                event.snapshotDeviceObject = columns::text(row, 1);
                                event.originalVolumeName = columns::text(row, 2);
                                event.originatingMachine = columns::text(row, 3);
                                event.serviceMachine = columns::text(row, 4);
                                event.providerName = columns::text(row, 5);
                            });
                    });
}

void AdditionalDataStage::collectUSBMountAdditionalData(const ReadingContext& context, EventContainer& container)
{
    runPerEventStep(context, container, AdditionalDataList::UsbMounts, dbc::sqlStatement<"GET_USB_MOUNT_EVENT">(),
                    [&](std::size_t position, dbc::ResultSet& rows) {
                        // Done by hand instead of with readFirstRow, because the interfaces are
                        // fetched even if the device row is missing.
                        auto* event = dynamic_cast<events::USBMountEvent*>(&eventAt(container, position));
                        if (event == nullptr)
                            return;
                        if (rows.next())
                        {
                            auto& device = event->device;
                            device.deviceName = columns::text(rows, 0);
                            device.className = columns::text(rows, 1);
                            const auto vendor = rows.isNull(2) ? 0U : rows.getUInt32(2);
                            const auto product = rows.isNull(3) ? 0U : rows.getUInt32(3);
                            // One number that is not zero is enough: vendor 0 with product 5 is
                            // stored, 0 and 0 leaves hardwareInfo as it was.
                            if (vendor != 0 || product != 0)
                                device.hardwareInfo = events::PnPHardwareInfo{vendor, product};
                            device.bluetoothId = columns::optionalText(rows, 4);
                        }
                        // Runs a second query while `rows` is still open, so the connection has to
                        // allow that.
                        getUSBInterfaces(context, *event);
                    });
}

void AdditionalDataStage::getUSBInterfaces(const ReadingContext& context, events::USBMountEvent& event)
{
    auto statement = context.connection.prepareStatement(
        context.statements.getStatement(dbc::sqlStatement<"GET_USB_INTERFACES_DETAILS">()));
    statement->setInt64(0, event.id);
    auto rows = statement->executeQuery();
    // The interface is appended, so collecting the same event twice would list it again. With no
    // row the list stays as it was.
    if (rows && rows->next())
        event.device.interfaces.push_back(events::PnPDeviceInterface{columns::text(*rows, 0), columns::text(*rows, 1)});
}

}  // namespace da
