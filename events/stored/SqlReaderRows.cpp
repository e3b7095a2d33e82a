/*
 * Turns one row of the stored-event query into an event object inside an EventContainer.
 * readEventRow advances the result set, copies the columns into an EventRow, registers the row's
 * process and hands over to a RowDecoder that lives for that one row. The decoder switches on the
 * opcode: a branch builds its event with make(), fills in the fields the row holds, then passes it
 * on with add(), which also notes the event's position on lists for data the row lacks. The order
 * make, fill, add matters, because add() moves the event out of the decoder. The result tells the
 * caller whether to go on, and whether the row was skipped.
 */
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "common/memory/PolymorphicAllocatorDeleter.h"
#include "common/reporting/IReporting.h"
#include "common/utils/IpAddress.h"
#include "db/ResultSet.h"
#include "events/model/AmsiTriggerEvent.h"
#include "events/model/BehavioralEvent.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/FileAttributeEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoInfoEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/RegistryEvent.h"
#include "events/model/SystemApiCallEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "events/model/USBMountEvent.h"
#include "events/model/UserInGroupManagementActivityEvent.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/UserManagementActivityEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "events/model/VolumeShadowCopyDeleteEvent.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WinVirtualDiskMountedEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiPersistenceEvent.h"
#include "events/model/WmiQueryEvent.h"
#include "events/stored/EventContainer.h"
#include "events/stored/SqlReader.h"
#include "events/stored/StoredColumns.h"

namespace da
{

namespace
{

using events::BaseEvent;
using events::EventPtr;
using events::FileTarget;
using events::PrefixedPath;
using List = AdditionalDataList;

// The columns of one basic row, read once each.
struct EventRow
{
    std::int64_t id = 0;
    utils::TimePoint time;
    std::int32_t client = 0;
    std::int32_t opcode = 0;
    // Column 4 is the row's own process and column 5 the related one, except for opcodes 201 and
    // 203, where the two change places.
    std::optional<std::int64_t> column4;
    std::optional<std::int64_t> column5;
    // Column 6 cut to 16 bits. Its meaning depends on the opcode: a port for network rows, a size
    // plus one for registry rows, a reply code for DNS rows, a subtype elsewhere.
    std::uint16_t detailNumber = 0;
    // Low byte of column 7; decode() reads it for opcode 48 alone.
    std::uint8_t detailCode = 0;
    // Column 8: the prefix kind that path() uses, but the HTTP status when the opcode is 48.
    std::uint32_t pathKind = 0;
    // Columns 9 and 10, empty when NULL. They are the two halves of a path in some opcodes and
    // separate values, such as a host text and an address, in others.
    std::u16string first;
    std::u16string second;

    // Joins the halves with no separator, so the first must already end in one: "dir\" and "a.exe"
    // give "dir\a.exe".
    PrefixedPath path() const { return PrefixedPath(pathKind, first + second); }
};

std::int64_t intOr(dbc::ResultSet& rows, std::uint32_t column, std::int64_t fallback)
{
    return rows.isNull(column) ? fallback : rows.getInt64(column);
}

// Tries IPv4 first and IPv6 only when that fails. Text that neither parser accepts, which callers
// must expect, gives nullopt.
std::optional<utils::IpAddressVariant> parseAddress(const std::u16string& text)
{
    utils::IpV4Bytes v4{};
    if (utils::toIpV4Address(text, v4))
        return utils::IpAddressVariant(v4);
    utils::IpV6Bytes v6{};
    if (utils::toIpV6Address(text, v6))
        return utils::IpAddressVariant(v6);
    return std::nullopt;
}

// Builds one event class of the table; the caller adds it with its process ids and lists.
class RowDecoder
{
public:
    // Keeps references only, so the row, the container and the memory resource must outlive the
    // decoder.
    RowDecoder(std::pmr::memory_resource& resource, IReporting& reporting, EventContainer& container,
               const EventRow& row, std::int64_t processId)
        : m_resource(resource), m_reporting(reporting), m_container(container), m_row(row), m_processId(processId)
    {
    }

    SqlReader::RowResult decode();

private:
    // Builds the event into m_event and stamps the id and client that all classes share. The
    // returned pointer is borrowed: set the class's own fields through it before add() moves the
    // event away. A second call before add() would destroy the first event.
    template <typename C, typename... Args>
    C* make(Args&&... args)
    {
        m_event = vqalloc::makePolymorphic<BaseEvent, C>(m_resource, nullptr, m_row.time, std::forward<Args>(args)...);
        m_event->id = m_row.id;
        m_event->clientId = m_row.client;
        return static_cast<C*>(m_event.get());
    }

    // Adds the event made last; its position goes on the lists.
    SqlReader::RowResult add(std::int64_t related, std::initializer_list<List> lists = {})
    {
        // When addEvent returns false nothing goes on the lists, since the last position would
        // then belong to an earlier event. The row still counts as Added.
        if (!m_container.addEvent(std::move(m_event), m_processId, related))
            return SqlReader::RowResult::Added;
        // Relies on addEvent appending at the end, which makes size() - 1 the position of this
        // event.
        for (const List list : lists)
            m_container.addToList(list, m_container.size() - 1);
        return SqlReader::RowResult::Added;
    }

    std::int64_t column5OrNone() const { return m_row.column5.value_or(EventContainer::kNoProcess); }

    SqlReader::RowResult processStart(std::int32_t kind);
    SqlReader::RowResult moduleFileProcess(std::int32_t kind);
    // Reports a null column 5 with the given text and falls back to 0, so the event is kept;
    // processStart skips the row instead.
    std::int64_t targetProcess(const char* missing);
    template <typename C>
    SqlReader::RowResult network(std::int32_t type, bool protocolIdentified);
    SqlReader::RowResult registry(std::int32_t type, std::initializer_list<List> lists);

    std::pmr::memory_resource& m_resource;
    IReporting& m_reporting;
    EventContainer& m_container;
    const EventRow& m_row;
    // Holds the event between make() and add(), and is empty outside that span.
    EventPtr m_event;
    std::int64_t m_processId;
};

// Serves opcodes 1, 3 and 6, where column 5 is the process the event is about. Without it there is
// nothing to link the event to, so the row is reported and skipped before an event is made.
SqlReader::RowResult RowDecoder::processStart(std::int32_t kind)
{
    if (!m_row.column5)
    {
        m_reporting.error("Null {} column when adding {} event. Client {}", "'targetProcess'", kind, m_row.client);
        return SqlReader::RowResult::Skipped;
    }
    make<events::ProcessEvent>()->type = kind;
    const SqlReader::RowResult result = add(*m_row.column5);
    // The row's path describes the process in column 5, so it is registered together with that id;
    // readEventRow registers the row's own process without a path.
    m_container.addProcessId(*m_row.column5, m_row.path());
    return result;
}

// Serves opcodes 201 and 203, whose process columns are swapped: readEventRow has already taken
// column 5 as the row's own process, which leaves column 4 as the related one. A null column 4 is
// reported and the row skipped.
SqlReader::RowResult RowDecoder::moduleFileProcess(std::int32_t kind)
{
    if (!m_row.column4)
    {
        m_reporting.error("Null {} column when adding {} event. Client {}", "'sourceProcess'", kind, m_row.client);
        return SqlReader::RowResult::Skipped;
    }
    make<events::ProcessEvent>()->type = kind;
    return add(*m_row.column4, {List::ModuleFileDirectories});
}

std::int64_t RowDecoder::targetProcess(const char* missing)
{
    if (!m_row.column5)
    {
        m_reporting.error("{}", missing);
        return 0;
    }
    return *m_row.column5;
}

// The address comes from the second text and the port from detailNumber. A row whose address
// cannot be parsed adds no event but returns Added rather than Skipped.
template <typename C>
SqlReader::RowResult RowDecoder::network(std::int32_t type, bool protocolIdentified)
{
    const std::optional<utils::IpAddressVariant> address = parseAddress(m_row.second);
    if (!address)
        return SqlReader::RowResult::Added;
    // The two event classes have different constructors, so the choice must be made at compile
    // time with if constexpr. Only TcpIpEvent takes the type; for the other class the parameter is
    // ignored.
    C* event = nullptr;
    if constexpr (std::is_same_v<C, events::TcpIpEvent>)
        event = make<C>(type, m_row.first);
    else
        event = make<C>(m_row.first, std::u16string(), std::nullopt);
    event->address.address = *address;
    event->address.port = m_row.detailNumber;
    if (protocolIdentified)
        return add(EventContainer::kNoProcess, {List::ProtocolIdentification});
    return add(EventContainer::kNoProcess);
}

// The lists differ by opcode: 43 puts its event on RegistryValues, the others on none. A
// detailNumber of 5 means a value of 4 bytes, 1 means an empty value of size 0, and 0 leaves
// registryValue unset.
SqlReader::RowResult RowDecoder::registry(std::int32_t type, std::initializer_list<List> lists)
{
    auto* event = make<events::RegistryEvent>();
    event->type = type;
    event->registryKey = FileTarget(m_row.path());
    // The writer keeps the value's size plus one; the value itself comes with the additional data.
    if (m_row.detailNumber != 0)
        event->registryValue = events::RegistryValue{static_cast<std::uint32_t>(m_row.detailNumber - 1u), {}};
    return add(EventContainer::kNoProcess, lists);
}

// Maps opcodes to event classes. The stored opcode and the type given to the event are separate
// numberings that overlap, so never substitute one for the other: opcode 24 yields type 67, while
// opcode 67 yields type 1.
SqlReader::RowResult RowDecoder::decode()
{
    using R = SqlReader::RowResult;
    // Given to add() as the related process when the event concerns no process but its own.
    const std::int64_t none = EventContainer::kNoProcess;
    switch (m_row.opcode)
    {
    case 1:
        return processStart(1);
    // Needs the row's own process in column 4; without it the row is skipped with no report.
    case 2:
        if (!m_row.column4)
            return R::Skipped;
        make<events::ProcessEvent>()->type = 2;
        return add(none);
    case 3:
        return processStart(3);
    case 4:
        make<events::ProcessEvent>()->type = 4;
        return add(none);
    case 5:
        make<events::ProcessEvent>()->type = 39;
        return add(none);
    case 6:
        return processStart(40);
    // A null target is reported and becomes 0, and that 0 is then both registered and stored as
    // the related process.
    case 14: {
        const std::int64_t target = targetProcess("Null TargetProcessId when adding OC_CodeInjection event!");
        m_container.addProcessId(target);
        make<events::CodeInjectionEvent>()->codeInjectionType = m_row.detailNumber;
        return add(target);
    }
    // A null column 5 becomes 0 here too, but without a report.
    case 15: {
        make<events::OpenProcessEvent>();
        const std::int64_t target = m_row.column5.value_or(0);
        return add(target, {List::ProcessAccesses});
    }
    case 20:
    case 21:
    case 28: {
        auto* event = make<events::FileIoInfoEvent>();
        // 20 gives 69, 21 gives 70 and 28 gives 72.
        event->type = m_row.opcode == 20 ? 69 : m_row.opcode == 21 ? 70 : 72;
        event->targetFile = FileTarget(m_row.path());
        return add(none);
    }
    case 22:
        make<events::FileRenameEvent>()->targetFile = FileTarget(m_row.path());
        return add(none, {List::FileRenames});
    case 24:
    case 25:
    case 29:
    case 67: {
        auto* event = make<events::FileIoReadWriteEvent>();
        // 24 gives 67, 25 gives 68, 29 gives 73 and 67 gives 1. A new case label above needs its
        // own arm here, or it falls into the last one.
        event->type = m_row.opcode == 24 ? 67 : m_row.opcode == 25 ? 68 : m_row.opcode == 29 ? 73 : 1;
        event->targetFile = FileTarget(m_row.path());
        return add(none);
    }
    case 26:
    case 27:
    case 68: {
        auto* event = make<events::FileIoCreateEvent>();
        // 26 gives 255, 27 gives 64 and 68 gives 2.
        event->type = m_row.opcode == 26 ? 255 : m_row.opcode == 27 ? 64 : 2;
        event->targetFile = FileTarget(m_row.path());
        return add(none);
    }
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
        // The nine opcodes 30 to 38 become types 10 to 18 by subtraction, so both ranges must stay
        // contiguous and in the same order.
        return network<events::TcpIpEvent>(m_row.opcode - 20, false);
    case 40:
        return registry(33, {});
    case 41:
        return registry(32, {});
    case 42:
        return registry(34, {});
    case 43:
        return registry(36, {List::RegistryValues});
    case 44:
        return registry(37, {});
    case 49:
        return registry(38, {});
    // The address is parsed before make(), so a row without a usable one leaves no half-built
    // event; as in network(), it returns Added.
    case 48: {
        const std::optional<utils::IpAddressVariant> address = parseAddress(m_row.second);
        if (!address)
            return R::Added;
        auto* event = make<events::HttpEvent>();
        event->url = m_row.first;
        // For this opcode column 8 holds the status, so path() must not be used on the row.
        event->status = m_row.pathKind;
        // 5 gives 0, 7 gives 2 and everything else gives 1, including a NULL column, which was
        // read as 0.
        event->protocol = m_row.detailCode == 5 ? 0 : m_row.detailCode == 7 ? 2 : 1;
        event->address.address = *address;
        event->address.port = m_row.detailNumber;
        return add(none);
    }
    case 50:
        // The row has no module hashes, so the identifier starts empty and the event is noted on
        // AdditionalModuleData.
        make<events::ModuleDropEvent>(utils::UniqueModuleIdentifier())->targetPath = FileTarget(m_row.path());
        return add(none, {List::AdditionalModuleData});
    case 51:
    case 53:
        // 51 gives type 2 and 53 gives type 3; type 1 belongs to opcode 52 below.
        make<events::DllLoadEvent>(m_row.opcode == 51 ? 2 : 3, FileTarget(m_row.path()),
                                   utils::UniqueModuleIdentifier(), false);
        return add(none, {List::AdditionalModuleData});
    case 52:
        // Unlike 51 and 53, this opcode passes an explicit SHA-1 digest and no SHA-256 instead of
        // a default identifier.
        make<events::DllLoadEvent>(
            1, FileTarget(m_row.path()),
            utils::UniqueModuleIdentifier(utils::UniqueModuleIdentifier::Sha1Digest{}, std::nullopt), false);
        return add(none, {List::AdditionalModuleData});
    case 54: {
        auto* event = make<events::DnsResolveEvent>();
        // The query is in the second text; the first is not used.
        event->query = m_row.second;
        event->replyCode = m_row.detailNumber;
        return add(none, {List::DnsReplies});
    }
    case 55:
    case 56:
        // The types 1 to 8 run across three classes: logons take 1 and 2, user management 3, 4, 7
        // and 8, and group membership 5 and 6.
        make<events::UserLogonActivityEvent>(m_row.opcode == 55 ? 1 : 2);
        return add(none, {List::UserInformation});
    case 57:
    case 58:
    case 59:
    case 60:
        make<events::UserManagementActivityEvent>(m_row.opcode == 57   ? 3
                                                  : m_row.opcode == 58 ? 4
                                                  : m_row.opcode == 59 ? 7
                                                                       : 8);
        return add(none, {List::UserInformation});
    case 61:
    case 62:
        make<events::UserInGroupManagementActivityEvent>(m_row.opcode == 61 ? 5 : 6);
        return add(none, {List::UserInformation});
    case 63:
        // The row holds none of the constructor's values, so they all start empty and the event
        // goes on AmsiScripts.
        make<events::AmsiTriggerEvent>(std::u16string(), std::u16string(), std::u16string_view(),
                                       utils::UniqueModuleIdentifier());
        return add(none, {List::AmsiScripts});
    case 64:
        make<events::WmiPersistenceEvent>();
        return add(none, {List::WmiPersistence});
    // A null column 5 is accepted without a report: the related process is then kNoProcess, not
    // the 0 used for opcodes 14, 15 and 77.
    case 65: {
        make<events::WmiExecutionEvent>();
        const std::int64_t target = column5OrNone();
        m_container.addProcessId(target);
        return add(target, {List::WmiExecution});
    }
    case 66:
        make<events::WmiQueryEvent>();
        return add(none, {List::WmiQueries});
    case 69:
        // The type argument is 0 only to fill the parameter, as network() does not use it for this
        // class.
        return network<events::TcpIpProtocolIdentifiedEvent>(0, true);
    case 70:
    case 71: {
        auto* event = make<events::DriverEvent>();
        // 70 gives 0 and 71 gives 1.
        event->type = m_row.opcode == 70 ? 0 : 1;
        event->driverPath = FileTarget(m_row.path());
        return add(none, {List::AdditionalModuleData});
    }
    case 72: {
        auto* event = make<events::FileAttributeEvent>();
        event->targetFile = FileTarget(m_row.path());
        event->mode = m_row.detailNumber;
        return add(none);
    }
    case 73:
        make<events::SystemApiCallEvent>()->type = m_row.detailNumber;
        return add(none);
    case 74:
        make<events::BehavioralEvent>()->behaviorType = m_row.detailNumber;
        return add(none);
    case 76:
        // The first argument tells the two service opcodes apart: 0 for 76 and 1 for 77. Only the
        // path comes from the row; both lists get the event's position.
        make<events::WinServicesActivityEvent>(0, std::u16string(), 0, 0, FileTarget(m_row.path()),
                                               utils::UniqueModuleIdentifier(), nullptr);
        return add(none, {List::AdditionalModuleData, List::ServiceActivity});
    case 77: {
        const std::int64_t target = targetProcess("Null TargetProcessId when adding OC_ServiceStarted event!");
        m_container.addProcessId(target);
        make<events::WinServicesActivityEvent>(1, std::u16string(), 0, 0, FileTarget(m_row.path()),
                                               utils::UniqueModuleIdentifier(), nullptr);
        return add(target, {List::AdditionalModuleData, List::ServiceActivity});
    }
    // detailNumber selects the kind of action. 0 is a file action with a path, 1 a COM handler
    // whose class id is not in the row, and any other value leaves the action as constructed.
    case 81: {
        auto* event = make<events::WinScheduledTaskEvent>();
        if (m_row.detailNumber == 0)
        {
            event->action = events::ScheduledTaskDetails{FileTarget(m_row.path()), utils::UniqueModuleIdentifier(), 0,
                                                         std::string(), FileTarget(PrefixedPath())};
            // Only the file action has a module to identify, so only it joins AdditionalModuleData
            // as well.
            return add(none, {List::AdditionalModuleData, List::ScheduledTasks});
        }
        if (m_row.detailNumber == 1)
            event->action = events::ComHandlerClassId{};
        return add(none, {List::ScheduledTasks});
    }
    case 85:
        make<events::WinVirtualDiskMountedEvent>()->vhdFile = FileTarget(m_row.path());
        return add(none);
    case 86:
        // The row's path is the first of the two file targets; the second starts empty.
        make<events::BitsJobAddFileEvent>(events::UserInfo{}, std::u16string(), std::uint64_t{0},
                                          FileTarget(m_row.path()), FileTarget(PrefixedPath()));
        return add(none, {List::BitsJobs});
    case 87:
        make<events::VolumeShadowCopyDeleteEvent>();
        return add(none, {List::ShadowCopyDeletions});
    case 88:
    // The host name and the address are each optional: an empty or unparsable one leaves its field
    // unset and the event is still added, whereas network() would drop it.
    case 89: {
        auto* event = make<events::UserRemoteLogonActivityEvent>(m_row.opcode == 88 ? 1 : 2);
        if (!m_row.first.empty())
            event->hostname = m_row.first;
        if (const auto address = parseAddress(m_row.second))
            event->address = utils::IpAddress{*address, m_row.detailNumber};
        return add(none, {List::UserInformation});
    }
    case 90:
    case 91:
        make<events::USBMountEvent>(m_row.opcode == 90 ? 0 : 1, events::PnPDeviceInfo{});
        return add(none, {List::UsbMounts});
    // For 201 and 203 the process columns are swapped; readEventRow tests for the same two
    // opcodes, so a change here must be made there too.
    case 201:
        return moduleFileProcess(5);
    case 203:
        return moduleFileProcess(6);
    // Opcodes without a case, such as 39, make no event, and the caller sees Skipped.
    default:
        return R::Skipped;
    }
}

}  // namespace

// Consumes one row per call. Columns are read by position, 0 to 10, so the query must select them
// in exactly this order. Added and Skipped both mean that further rows may follow.
SqlReader::RowResult SqlReader::readEventRow(dbc::ResultSet& rows, EventContainer& container)
{
    if (!rows.next())
        return RowResult::NoMoreRows;
    EventRow row;
    row.id = rows.getInt64(0);
    // Recorded before any check, so a row that is skipped later still moves the last id forward.
    m_lastRowId = row.id;
    std::tm time = rows.getDateTime(1);
    // timegm normalises the structure it is given, so the values as read are copied first for the
    // check below.
    const std::tm asRead = time;
    const std::time_t seconds = timegm(&time);
    // timegm returns -1 on failure, but also for the valid second before the epoch, 1969-12-31
    // 23:59:59. tm_year counts from 1900 and tm_mon from 0, hence 69 and 11. Only a -1 for some
    // other date means failure, and the row is skipped.
    if (seconds == static_cast<std::time_t>(-1) &&
        !(asRead.tm_year == 69 && asRead.tm_mon == 11 && asRead.tm_mday == 31 && asRead.tm_hour == 23 &&
          asRead.tm_min == 59 && asRead.tm_sec == 59))
        return RowResult::Skipped;
    // The seconds are widened to 64 bits before the multiplication. A std::tm has no fraction, so
    // the time is exact to the second.
    row.time = utils::TimePoint(utils::Ticks(static_cast<std::int64_t>(seconds) * utils::kTicksPerSecond));
    row.opcode = rows.getInt32(3);
    row.column4 = stored_columns::optionalInt64(rows, 4);
    row.column5 = stored_columns::optionalInt64(rows, 5);
    // Picks the row's own process: column 5 for the swapped opcodes 201 and 203, column 4 for the
    // rest.
    const std::optional<std::int64_t>& processColumn =
        (row.opcode == 201 || row.opcode == 203) ? row.column5 : row.column4;
    const std::int64_t processId = processColumn.value_or(EventContainer::kNoProcess);
    // Registered before decoding, so the process is known to the container even if decode() then
    // skips the row.
    if (processId != EventContainer::kNoProcess)
        container.addProcessId(processId);
    // Keeps the low byte only: a stored 0x107 reads as 7.
    row.detailCode = static_cast<std::uint8_t>(intOr(rows, 7, 0) & 0xFF);
    row.pathKind = static_cast<std::uint32_t>(intOr(rows, 8, 0));
    // Keeps the low 16 bits: 65537 would read as 1.
    row.detailNumber = static_cast<std::uint16_t>(intOr(rows, 6, 0));
    row.client = rows.getInt32(2);
    row.first = stored_columns::text(rows, 9);
    row.second = stored_columns::text(rows, 10);

    // The decoder is a temporary that refers to the local row, which stays alive until decode()
    // returns.
    return RowDecoder(memoryResource(), m_reporting, container, row, processId).decode();
}

}  // namespace da
