/*
 * Sorts events into counters by their class and renders the result as one line of text. consume()
 * sends each event through a short-lived visitor that writes straight into the statistic's own
 * counters and its sets of metadata and modules already seen. Only an event the visitor accepts
 * adds to Total and widens the time range. formatStatistics() reads that state without changing
 * it. Nothing here locks, so an instance must not be used by several threads at once.
 */
#include "events/statistics/EventsStatistic.h"

#include <ctime>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "events/model/BaseEvent.h"
#include "events/model/ConstVisitor.h"
#include "events/model/MetadataEvent.h"
#include "events/model/OutboundTrafficEvent.h"
#include "events/model/RepunetEvent.h"
#include "events/model/TcpIpEvent.h"

namespace events
{

namespace
{

// The counters' names, then "Max" for the end marker.
constexpr std::string_view kCounterNames[] = {
#define VQ_EVENTS_COUNTER_NAME(Name) #Name,
    VQ_EVENTS_COUNTERS(VQ_EVENTS_COUNTER_NAME)
#undef VQ_EVENTS_COUNTER_NAME
        "Max",
};
// Names are looked up by enumerator, so the two must stay the same length: 29 counters at indexes
// 0 to 28, then "Max" at 29, make 30 names.
static_assert(std::size(kCounterNames) == EventsCounter_Max + 1);

// Maps an event's class to its counter; answers false for classes that are not counted.
class StatisticsCounter : public ConstVisitor
{
public:
    // Holds references only, because a new visitor is built for each event while the counters and
    // the seen sets have to outlive it.
    StatisticsCounter(EventsCounters& counters, std::unordered_set<const da::ModuleMetadata*>& seenMetadata,
                      std::unordered_set<utils::UniqueModuleIdentifier>& seenModules)
        : m_counters(counters), m_seenMetadata(seenMetadata), m_seenModules(seenModules)
    {
    }

    bool visitProcessEvent(const ProcessEvent*) override { return add(EventsCounter_Process); }
    bool visitOpenProcessEvent(const OpenProcessEvent*) override { return add(EventsCounter_OpenProcess); }
    bool visitRegistryEvent(const RegistryEvent*) override { return add(EventsCounter_Registry); }
    bool visitFileIoCreateEvent(const FileIoCreateEvent*) override { return add(EventsCounter_File); }
    bool visitFileIoInfoEvent(const FileIoInfoEvent*) override { return add(EventsCounter_File); }
    bool visitFileRenameEvent(const FileRenameEvent*) override { return add(EventsCounter_File); }
    bool visitFileIoReadWriteEvent(const FileIoReadWriteEvent*) override { return add(EventsCounter_File); }
    bool visitTcpIpEvent(const TcpIpEvent* event) override
    {
        // A connect or accept raises two counters, Connection and Tcp, but Total only once, since
        // Total is raised in consume(). The kind counters therefore need not add up to Total.
        if (event->type == 12 || event->type == 15)  // connect, accept
            add(EventsCounter_Connection);
        return add(EventsCounter_Tcp);
    }
    bool visitTcpIpProtocolIdentifiedEvent(const TcpIpProtocolIdentifiedEvent*) override
    {
        return add(EventsCounter_Tcp);
    }
    bool visitHttpEvent(const HttpEvent*) override { return add(EventsCounter_Http); }
    bool visitOutboundTrafficEvent(const OutboundTrafficEvent* event) override
    {
        // These two hold sums, not numbers of events: after two events with dataSize 100 and 300,
        // TrafficSize is 400 while Traffic is 2. A percentage of Total says little about them.
        m_counters[EventsCounter_TrafficSize] += event->dataSize;
        m_counters[EventsCounter_TrafficInterval] += static_cast<std::uint64_t>(event->duration);
        return add(EventsCounter_Traffic);
    }
    bool visitMetadataEvent(const MetadataEvent* event) override
    {
        // insert() reports whether the address is new, so a metadata object counts once however
        // many events carry it. Identity decides, not content: two equal objects at different
        // addresses count twice. The pointer is a key only and is not dereferenced here.
        if (!m_seenMetadata.insert(event->metadata.get()).second)
            return false;
        return add(EventsCounter_Metadata);
    }
    bool visitRepunetEvent(const RepunetEvent* event) override
    {
        // Compared by value, unlike the metadata above: equal identifiers from different events
        // count once.
        if (!m_seenModules.insert(event->moduleIdentifier).second)
            return false;
        return add(EventsCounter_Repunet);
    }
    bool visitRuleActivatedAlarmEvent(const RuleActivatedAlarmEvent*) override { return add(EventsCounter_Alarm); }
    bool visitMalwareAlarmEvent(const MalwareAlarmEvent*) override { return add(EventsCounter_Alarm); }
    bool visitExploitDetectedAlarmEvent(const ExploitDetectedAlarmEvent*) override { return add(EventsCounter_Alarm); }
    bool visitFirewallDetectionAlarmEvent(const FirewallDetectionAlarmEvent*) override
    {
        return add(EventsCounter_Alarm);
    }
    bool visitBlockedAddressAlarmEvent(const BlockedAddressAlarmEvent*) override { return add(EventsCounter_Alarm); }
    bool visitCryptoBlockerDetectionAlarmEvent(const CryptoBlockerDetectionAlarmEvent*) override
    {
        return add(EventsCounter_Alarm);
    }
    bool visitMachineDataEvent(const MachineDataEvent*) override { return add(EventsCounter_Info); }
    bool visitDllLoadEvent(const DllLoadEvent*) override { return add(EventsCounter_Dll); }
    bool visitOriginUrlEvent(const OriginUrlEvent*) override { return add(EventsCounter_OriginUrl); }
    bool visitModuleDropEvent(const ModuleDropEvent*) override { return add(EventsCounter_ModuleDrop); }
    bool visitDnsResolveEvent(const DnsResolveEvent*) override { return add(EventsCounter_Dns); }
    bool visitUserManagementActivityEvent(const UserManagementActivityEvent*) override
    {
        return add(EventsCounter_UserActivity);
    }
    bool visitUserLogonActivityEvent(const UserLogonActivityEvent*) override { return add(EventsCounter_UserActivity); }
    bool visitUserRemoteLogonActivityEvent(const UserRemoteLogonActivityEvent*) override
    {
        return add(EventsCounter_UserActivity);
    }
    bool visitUserInGroupManagementActivityEvent(const UserInGroupManagementActivityEvent*) override
    {
        return add(EventsCounter_UserActivity);
    }
    bool visitAmsiTriggerEvent(const AmsiTriggerEvent*) override { return add(EventsCounter_AmsiTrigger); }
    bool visitWmiPersistenceEvent(const WmiPersistenceEvent*) override { return add(EventsCounter_Wmi); }
    bool visitWmiExecutionEvent(const WmiExecutionEvent*) override { return add(EventsCounter_Wmi); }
    bool visitWmiQueryEvent(const WmiQueryEvent*) override { return add(EventsCounter_Wmi); }
    bool visitCodeInjectionEvent(const CodeInjectionEvent*) override { return add(EventsCounter_CodeInjection); }
    bool visitDriverEvent(const DriverEvent*) override { return add(EventsCounter_LoadUnloadDriver); }
    bool visitFileAttributeEvent(const FileAttributeEvent*) override { return add(EventsCounter_File); }
    bool visitSystemApiCallEvent(const SystemApiCallEvent*) override { return add(EventsCounter_SystemApiCall); }
    bool visitBehavioralEvent(const BehavioralEvent*) override { return add(EventsCounter_MultipleFilesChanged); }
    // From here on, classes without a counter of their own share Other. Each still needs its own
    // override, since the visitor is called by class.
    bool visitWinServicesActivityEvent(const WinServicesActivityEvent*) override { return add(EventsCounter_Other); }
    bool visitWinScheduledTaskEvent(const WinScheduledTaskEvent*) override { return add(EventsCounter_Other); }
    bool visitWinVirtualDiskMountedEvent(const WinVirtualDiskMountedEvent*) override
    {
        return add(EventsCounter_Other);
    }
    bool visitBitsJobAddFileEvent(const BitsJobAddFileEvent*) override { return add(EventsCounter_Other); }
    bool visitVolumeShadowCopyDeleteEvent(const VolumeShadowCopyDeleteEvent*) override
    {
        return add(EventsCounter_Other);
    }
    bool visitUSBMountEvent(const USBMountEvent*) override { return add(EventsCounter_Other); }

private:
    // Answers true so that a visit method can count and accept the event in one return statement.
    bool add(EventsCounter counter)
    {
        ++m_counters[counter];
        return true;
    }

    EventsCounters& m_counters;
    std::unordered_set<const da::ModuleMetadata*>& m_seenMetadata;
    std::unordered_set<utils::UniqueModuleIdentifier>& m_seenModules;
};

// Local calendar time of a tick count; the number itself if the calendar cannot hold it.
std::string localTimeText(std::int64_t ticks)
{
    // Whole seconds are enough for the text; the division drops the fraction. fmt::localtime
    // throws format_error for a time the calendar cannot hold, which leads to the plain number
    // below.
    const std::time_t seconds = static_cast<std::time_t>(ticks / utils::kTicksPerSecond);
    try
    {
        return fmt::format("{:%Y-%m-%d %H:%M:%S}", fmt::localtime(seconds));
    }
    catch (const fmt::format_error&)
    {
        return std::to_string(ticks);
    }
}

std::string utcTimeText(std::int64_t ticks)
{
    // Same steps as localTimeText, but in UTC, so the text does not depend on the server's time
    // zone.
    const std::time_t seconds = static_cast<std::time_t>(ticks / utils::kTicksPerSecond);
    try
    {
        return fmt::format("{:%F %T}", fmt::gmtime(seconds));
    }
    catch (const fmt::format_error&)
    {
        return std::to_string(ticks);
    }
}

}  // namespace

std::string_view EventsStatistic::counterName(std::size_t index) noexcept
{
    // The end marker's index still gives "Max"; anything beyond it gives an empty view instead of
    // reading past the array.
    return index < std::size(kCounterNames) ? kCounterNames[index] : std::string_view();
}

bool EventsStatistic::consume(BaseEvent& event)
{
    // flush() only raises this flag, so the finished window can still be read and formatted until
    // the next event arrives. The seen sets are kept along with the counters: a module counted
    // before the flush is not counted again after it.
    if (m_restartWindow)
    {
        m_restartWindow = false;
        m_minTimestamp = std::numeric_limits<std::int64_t>::max();
        m_maxTimestamp = std::numeric_limits<std::int64_t>::min();
    }
    StatisticsCounter counter(m_counters, m_seenMetadata, m_seenModules);
    if (!static_cast<const BaseEvent&>(event).accept(counter))
        return false;
    // Reached only for accepted events, so a repeated module or an uncounted class changes neither
    // Total nor the time range.
    ++m_counters[EventsCounter_Total];
    const std::int64_t time = event.timestamp.time_since_epoch().count();
    m_minTimestamp = std::min(m_minTimestamp, time);
    m_maxTimestamp = std::max(m_maxTimestamp, time);
    return true;
}

std::string EventsStatistic::formatStatistics(utils::TimePoint now) const
{
    // The extreme values mean that no time has been recorded yet. They become 0 for the text,
    // which then shows the epoch and a duration of 0.
    const std::int64_t from = m_minTimestamp == std::numeric_limits<std::int64_t>::max() ? 0 : m_minTimestamp;
    const std::int64_t to = m_maxTimestamp == std::numeric_limits<std::int64_t>::min() ? 0 : m_maxTimestamp;
    // Unsigned difference: an absurd agent time must not overflow the arithmetic.
    const std::int64_t span =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from));
    // The rate is worked out from milliseconds so that windows shorter than a second still get
    // one: a Total of 5 over 500 ms gives 10.000, although the duration prints as 0. A span below
    // one millisecond, such as that of a single event, gives 0 instead of a division by zero.
    const std::int64_t milliseconds = span / utils::kTicksPerMillisecond;
    const double perSecond = milliseconds == 0 ? 0.0
                                               : static_cast<double>(m_counters[EventsCounter_Total]) * 1000.0 /
                                                     static_cast<double>(milliseconds);

    std::string text =
        fmt::format("Events Statistics, From:, {}, To:, {}, Duration (s):, {}, Events Per Second:, {:.3f}",
                    localTimeText(from), localTimeText(to), span / utils::kTicksPerSecond, perSecond);
    for (std::size_t i = 0; i < EventsCounter_Max; ++i)
        fmt::format_to(std::back_inserter(text), ", {}:, {}", kCounterNames[i], m_counters[i]);
    // Allows agent clocks to run up to one day ahead of now, that limit included; only a later
    // time adds the note.
    if (to > now.time_since_epoch().count() + utils::kTicksPerDay)
        fmt::format_to(std::back_inserter(text), ", Encountered invalid event timestamp: {}", utcTimeText(to));
    return text;
}

}  // namespace events
