/*
 * Decodes a protobuf event bundle and walks its records in passes, keeping the state that later
 * records rely on: current time, process and alarm id. prepareBundle decodes the message and
 * builds the string and path tables; processRecords then applies time, pid and alarm records
 * itself and gives the others to the registered handlers, which call back for processes, paths and
 * strings and send events through consume. The order is prepareBundle, processRecords for the
 * first pass, clearBetweenPasses, then the same two for the second, and releaseBundle before
 * another bundle. The decoded message and its tables survive between the passes.
 */
#include "events/parser/PBEParser.h"

#include <array>
#include <chrono>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "events/model/IEventsConsumer.h"
#include "events/model/PrefixedPath.h"
#include "events/model/ProcessInfo.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/TriggeredRuleInfo.h"
#include "events/parser/ExactWidthHash.h"
#include "events/parser/RecordHandlerTable.h"
#include "events/parser/RecordHandlers.h"
#include "events/reporters/LogLineText.h"
#include "events/schema/BundleDecoder.h"
#include "events/schema/BundleTime.h"
#include "events/schema/FixedBytes.h"
#include "events/schema/PathTable.h"
#include "events/schema/PrefixedPathCache.h"
#include "events/schema/ProcessKey.h"
#include "events/schema/StringTable.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace events
{

// Helpers of this file only, in a namespace of their own: the unity build compiles the folder's
// sources together.
namespace pbe_parser
{

// Held as int constants because dispatchRecord switches on the plain int in m_currentRecordType.
constexpr int kTimestampRecord = pbEvents::Event::kTimestamp;
constexpr int kProcessIdRecord = pbEvents::Event::kProcessId;
constexpr int kAlarmUuidRecord = pbEvents::Event::kAlarmUuid;
constexpr int kEventTypeMax = pbEvents::Event::kEventTypeMax;

constexpr const char* kTimeNotParsed = "Given timestamp couldn't be parsed";
constexpr const char* kInvalidTimestamp = "invalid SetTimestampRecord";
constexpr const char* kUnknownStringId = "an unknown string id was found";

// Indexed by record number, so a name's position is its meaning: entry 9 is TcpV4Record, entry 38
// DnsRecord. Deprecated names must keep their places, or every later record would be logged under
// a wrong name. New names go at the end.
constexpr std::array<std::string_view, 90> kRecordTypeNames = {
    "Unknown",
    "SetTimestampRecord",
    "SetPidRecord",
    "DefineProcessRecord",
    "MetadataRecord",
    "StartProcessRecord_Deprecated_1",
    "TerminateProcessRecord",
    "LocalThreadRecord",
    "RemoteThreadRecord",
    "TcpV4Record",
    "TcpV6Record",
    "OutboundTrafficRecord",
    "RegistryRecord",
    "FileIoCreateRecord",
    "FileIoInfoRecord",
    "FileIoReadWriteRecord",
    "MonitorRecord",
    "AutorunRecord",
    "RepunetRecord",
    "MachineDataRecord",
    "MalwareFoundOnDiskRecord_Deprecated",
    "MalwareFoundInMemoryRecord_Deprecated",
    "ExploitDetectedAlarmRecord_Deprecated",
    "HttpV4Record",
    "HttpV6Record",
    "DllLoadRecord",
    "OriginUrlRecord",
    "ModuleDropRecord",
    "FirewallDetectionAlarmRecord",
    "AlarmUuidRecord",
    "MalwareFoundByHttpScannerAlarmRecord_Deprecated",
    "BlockedAddressAlarmRecord",
    "FileRenameRecord",
    "ExploitDetectedAlarmRecord",
    "CryptoBlockerDetectionAlarmRecord",
    "StartProcessRecord_Deprecated_2",
    "StartProcessRecord_Deprecated_3",
    "StartProcessRecord",
    "DnsRecord",
    "AncestorProcessRecord",
    "UserLogonRecord",
    "UserManagementRecord",
    "UserInGroupManagementRecord",
    "MalwareAlarmRecord",
    "AmsiTriggerRecord",
    "WmiPersistenceRecord_Deprecated",
    "WmiExecutionRecord_Deprecated",
    "OpenProcessRecord",
    "WmiExecutionRecord",
    "WmiPersistenceRecord",
    "ScriptExecutedRecord",
    "IsolationByRuleRecord",
    "WmiQueryRecord",
    "MarkAsCompromisedRecord",
    "ProcessInjectionRecord",
    "TcpIpProtocolIdentifiedV4Record",
    "TcpIpProtocolIdentifiedV6Record",
    "BlockProcessExecutableRecord",
    "DropEventRecord",
    "RuleHitCountRecord",
    "KillProcessRecord",
    "StoreEventRecord",
    "LoadDriverRecord",
    "RuleActivatedAlarmRecord",
    "ShutdownRecord",
    "HideCommandLineRecord",
    "RebootRecord",
    "FileAttributeRecord",
    "SubmitToSandvaultRecord",
    "SystemApiCallRecord",
    "LogOutRecord",
    "ReportIncidentRecord",
    "BlockModuleRecord",
    "BehavioralEventRecord",
    "RuleMarkedSuspiciousModuleRecord",
    "BlockProcessSuspiciousModulesEventRecord",
    "ExclusionFalseNegativeEventRecord",
    "DiagnosticRecord",
    "MarkAsResolvedRecord",
    "RuleMatchedSequenceStepRecord",
    "ActionTakenRecord",
    "RuleMatchedThresholdRecord",
    "WinServicesActivityRecord",
    "WinScheduledTaskRecord",
    "WinVirtualDiskMountedRecord",
    "BitsJobAddFileRecord",
    "RiskScoreIncreasedRecord",
    "VolumeShadowCopyDeleteRecord",
    "UserRemoteLogonRecord",
    "USBMountRecord",
};

// Records that the first pass needs as well: the context, the processes, and what the module pass
// writes (module references, metadata, reputation, machine data). Numbers 5, 35, 36 and 39 have no
// handler but always went with the process records.
constexpr std::array<int, 16> kBothPasses = {1, 2, 3, 5, 6, 9, 10, 15, 25, 27, 35, 36, 37, 39, 53, 62};
// By the name table these are MetadataRecord, RepunetRecord and MachineDataRecord. The second pass
// skips them.
constexpr std::array<int, 3> kFirstPassOnly = {4, 18, 19};

// Starts with every kind in the second pass and then overrides the listed ones: 38 keeps the
// second pass, 9 gets both, 4 the first alone. The table is computed at compile time, so a listed
// number beyond its end fails the build instead of writing past it.
constexpr std::array<std::uint8_t, kEventTypeMax + 1> makePassTable()
{
    std::array<std::uint8_t, kEventTypeMax + 1> table{};
    for (auto& mask : table)
        mask = PBEParser::kSecondPass;
    for (int type : kBothPasses)
        table[static_cast<std::size_t>(type)] = PBEParser::kFirstPass | PBEParser::kSecondPass;
    for (int type : kFirstPassOnly)
        table[static_cast<std::size_t>(type)] = PBEParser::kFirstPass;
    // A mask of 0 matches no pass, so a record with this number is skipped without a report.
    table[kEventTypeMax] = 0;
    return table;
}

constexpr auto kPassTable = makePassTable();

// Counts on the steady clock, so setting the computer's time does not disturb the ages measured
// between two readings.
std::int64_t steadyNanoseconds(const utils::ITimeSource& time)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.steadyNow().time_since_epoch()).count();
}

}  // namespace pbe_parser

// The consumer may be null; consume then answers false. The current time starts as now, which
// stamps events that precede the bundle's first timestamp record.
PBEParser::PBEParser(IReporting& reporting, IEventsConsumer* consumer, int maxProcessDepth, utils::ITimeSource& time,
                     bundle::BundleDecodeLimits limits)
    : ParserBase(reporting, maxProcessDepth, true, *std::pmr::get_default_resource()),
      m_time(time),
      m_consumer(consumer),
      m_decoder(std::make_unique<bundle::BundleDecoder>(reporting, limits)),
      m_strings(std::make_unique<bundle::StringTable>()),
      m_paths(std::make_unique<bundle::PathTable>()),
      m_resolvedPaths(std::make_unique<bundle::PrefixedPathCache>()),
      m_currentTimestamp(time.now())
{
}

// Defined here, where the decoder and table types held by unique_ptr are complete, as their
// deletion requires.
PBEParser::~PBEParser() = default;

// Null while no decoded message is held, which processRecords and prepareBundle rely on as their
// test. The pointer must not be used after releaseBundle.
const pbEvents::EventLog* PBEParser::bundle() const noexcept
{
    return m_decoder->bundle();
}

// While a message is held, body is not looked at. Moving on to another bundle therefore takes a
// releaseBundle first; otherwise the old message is parsed again.
bool PBEParser::parseBundle(std::string_view body)
{
    if (m_decoder->bundle() != nullptr)
        return true;
    // The decoder writes the diagnostics line of an undecodable bundle itself.
    return m_decoder->decode(body) == bundle::BundleDecoder::Result::Decoded;
}

// Fails just when the bundle cannot be decoded. Strings and path entries that the tables refuse
// are reported, but the records can still be walked.
bool PBEParser::prepareBundle(std::string_view body)
{
    // The second pass prepares the message the first pass kept: its tables, and the paths resolved
    // from them, are still the message's own and are not built again.
    const bool keepTables = m_tablesBuilt && m_decoder->bundle() != nullptr;
    // keepTables is settled before this call, because after a successful parse bundle() is
    // non-null for a fresh message and a kept one alike.
    if (!parseBundle(body))
        return false;
    const pbEvents::EventLog& log = *m_decoder->bundle();

    // Read first, so that the lines below carry this bundle's build number.
    m_buildNumber = log.has_buildnumber() ? log.buildnumber() : 0;

    // Strings come before paths, since PathTable::fromBundle reads them.
    if (!keepTables)
        *m_strings = bundle::StringTable::fromBundle(log);
    // Every preparation tells what the tables refused, kept or not.
    for (std::size_t i = 0; i < m_strings->failedIds().size(); ++i)
        reportRecordError("failed to convert string from utf8");

    if (!keepTables)
    {
        // The cache holds paths resolved from the former table under the same ids, so it must be
        // emptied when the table changes.
        m_resolvedPaths->clear();
        *m_paths = bundle::PathTable::fromBundle(log, *m_strings);
        // Set once both tables stand, so that an exception while building them leaves the next
        // preparation to build them again.
        m_tablesBuilt = true;
    }
    for (const bundle::PathEntryReport& report : m_paths->reports())
    {
        switch (report.note)
        {
        case bundle::PathEntryNote::InvalidEntry:
            reportRecordError("invalid PathEntry");
            break;
        case bundle::PathEntryNote::InvalidParent:
            reportRecordError("an invalid path parent id was found");
            break;
        case bundle::PathEntryNote::UnknownStringId:
            reportRecordError(pbe_parser::kUnknownStringId);
            break;
        case bundle::PathEntryNote::ErrorText:
            // Logged as information instead of an error, and so without the event type and build
            // number that writeDiagnostics appends.
            m_reporting.info("{}", pbe_parser::kUnknownStringId);
            break;
        case bundle::PathEntryNote::TextTooLong:
            // Kept, and fails where a record names it.
            break;
        }
    }

    if (log.has_eventsevaluatedwith())
    {
        const pbEvents::EventsEvaluatedWith& with = log.eventsevaluatedwith();
        m_evaluatedWith = EvaluatedWith{with.rulesversion(), with.exclusionsversion(), with.safeflagsversion(),
                                        with.modulestagsversion()};
    }
    // An absent field means lookup by pid. This must be settled before processRecords, because
    // both applyProcessId and findProcess choose their key by it.
    m_useUniqueIdentifier = log.has_useprocessuniqueidentifier() && log.useprocessuniqueidentifier();
    return true;
}

// Forgets the current process together with the table, so no record can be attributed to the
// process that the last pid record of the former walk named.
void PBEParser::clearUniqueIdentifierTable()
{
    m_byUniqueIdentifier.clear();
    m_currentPid = kNoPid;
    m_currentUniqueIdentifier = -1;
}

// The second pass replays the bundle from its first record and must not find processes as the
// first pass left them at the end. Process definitions run in both passes, so the tables fill up
// again.
void PBEParser::clearBetweenPasses()
{
    clearProcessTables();
    clearUniqueIdentifierTable();
}

// Walks the records in bundle order, which matters because time and pid records govern the ones
// after them. Returns false when no message is held or when a record ended the walk.
bool PBEParser::processRecords(int passMask)
{
    const pbEvents::EventLog* log = m_decoder->bundle();
    if (log == nullptr)
        return false;
    // Between walks any time may pass: each walk reads the clock afresh.
    m_recordClockRead = false;
    for (const pbEvents::Event& record : log->events())
    {
        // Set before dispatching, as dispatchRecord chooses the handler by it and writeDiagnostics
        // names it. It is 0 when the record has no event set.
        m_currentRecordType = static_cast<int>(record.eventType_case());
        if ((passMaskOf(m_currentRecordType) & passMask) == 0)
            continue;
        if (!dispatchRecord(record))
        {
            // Put back to 0 on this exit too, so that later diagnostics from outside the walk do
            // not name this record's type.
            m_currentRecordType = 0;
            return false;
        }
    }
    m_currentRecordType = 0;
    return true;
}

// Drops the tables and cached paths along with the message they were built from. Clearing
// m_tablesBuilt makes the next prepareBundle build new ones.
void PBEParser::releaseBundle()
{
    m_decoder->release();
    m_tablesBuilt = false;
    m_resolvedPaths->clear();
    *m_strings = bundle::StringTable();
    *m_paths = bundle::PathTable();
}

// Accepts any number, so diagnostics can pass on whatever the bundle held: 89 gives
// USBMountRecord, while 0, -1 and 90 all give Unknown.
std::string_view PBEParser::recordTypeName(int recordType) noexcept
{
    if (recordType < 1 || recordType >= static_cast<int>(pbe_parser::kRecordTypeNames.size()))
        return pbe_parser::kRecordTypeNames[0];
    return pbe_parser::kRecordTypeNames[static_cast<std::size_t>(recordType)];
}

int PBEParser::passMaskOf(int recordType) noexcept
{
    // A kind newer than this schema is read like any other second-pass record: as an unknown type.
    if (recordType < 0 || recordType >= static_cast<int>(pbe_parser::kPassTable.size()))
        return kSecondPass;
    return pbe_parser::kPassTable[static_cast<std::size_t>(recordType)];
}

// Built on first use and shared by all parsers, with the initialisation guarded by the language.
// Handlers must therefore keep no state of one parser; they get it as their context argument.
const RecordHandlerTable& PBEParser::handlers()
{
    static const RecordHandlerTable table = [] {
        RecordHandlerTable all;
        registerAllRecordHandlers(all);
        return all;
    }();
    return table;
}

bool PBEParser::dispatchRecord(const pbEvents::Event& record)
{
    // Lets one clock reading serve a run of records. The counter returns to 0 in recordClock
    // alone, so once the limit is reached the flag stays down until someone asks for the time.
    if (++m_recordsSinceClockReading >= kRecordsPerClockReading)
        m_recordClockRead = false;
    try
    {
        switch (m_currentRecordType)
        {
        case pbe_parser::kTimestampRecord:
            applyTimestamp(record.timestamp());
            break;
        case pbe_parser::kProcessIdRecord:
            applyProcessId(record);
            break;
        case pbe_parser::kAlarmUuidRecord:
            applyAlarmUuid(record);
            break;
        default:
            // A refusing handler has reported the fault where one is due, so its result is dropped
            // and the walk goes on with the next record.
            if (RecordHandlerTable::Handler handler = handlers().find(m_currentRecordType))
                handler(*this, record);
            else
                m_reporting.info("an unknown record type was found");
            break;
        }
    }
    catch (const std::runtime_error& e)
    {
        // Line breaks in the exception text are escaped so that it cannot spread over several log
        // lines. Returning false ends the walk in processRecords; exceptions of other kinds pass
        // through to the caller.
        reportRecordError(reporters::escapeLineBreaks(e.what()));
        return false;
    }
    return true;
}

// The outcomes differ in what later records see: a converted time replaces the current one, a
// missing time sets it to zero, an overflowing one leaves it alone, and one out of range throws,
// which ends the walk.
void PBEParser::applyTimestamp(const pbEvents::SetTimestampRecord& record)
{
    const bundle::TimeConversion time = bundle::BundleTime::fromRecord(record);
    switch (time.status)
    {
    case bundle::TimeConversion::Status::Converted:
        m_currentTimestamp = utils::TimePoint(utils::Ticks(time.ticks));
        return;
    case bundle::TimeConversion::Status::NoTime:
        reportRecordError(pbe_parser::kInvalidTimestamp);
        // Zero marks the time as unknown, so the records that follow are not stamped with the time
        // of earlier ones.
        m_currentTimestamp = utils::TimePoint{};
        return;
    case bundle::TimeConversion::Status::Overflow:
        // A time past 64-bit ticks would wrap into a plausible one: the record is refused, the
        // current time stays.
        reportRecordError(pbe_parser::kInvalidTimestamp);
        return;
    case bundle::TimeConversion::Status::OutOfRange:
        break;
    }
    throw std::runtime_error(pbe_parser::kTimeNotParsed);
}

void PBEParser::applyProcessId(const pbEvents::Event& record)
{
    const auto key = bundle::ProcessKey::fromRecord(record.processid(), m_useUniqueIdentifier);
    if (!key)
    {
        // The current process is cleared as well, so that the following records are not credited
        // to the former one. With kNoPid, findProcess returns null for them without a report per
        // record.
        reportRecordError("invalid SetPidRecord");
        m_currentPid = kNoPid;
        m_currentUniqueIdentifier = -1;
        return;
    }
    m_currentPid = key->pid;
    m_currentUniqueIdentifier = key->uniqueIdentifier;
}

void PBEParser::applyAlarmUuid(const pbEvents::Event& record)
{
    const pbEvents::SetAlarmUuidRecord& alarm = record.alarmuuid();
    if (!alarm.has_alarmuuid())
    {
        // Unlike a faulty pid record, this leaves the former id in place.
        reportRecordError("invalid SetAlarmUuidRecord");
        return;
    }
    m_currentAlarmUuid = bundle::uuidOrNil(alarm.alarmuuid());
}

// Returns a reference, so callers must copy the text if they need it after releaseBundle or after
// a preparation that builds new tables.
const std::u16string& PBEParser::stringById(std::uint32_t id) const
{
    return m_strings->text(id);
}

// Goes through the cache, so an id named by many records need not be put together each time. It
// reports nothing on failure; the handlers do that, since they know which record is at fault.
bool PBEParser::resolvePath(std::uint32_t id, PrefixedPath& path) const
{
    return m_resolvedPaths->resolve(*m_paths, *m_strings, id, path);
}

// Reads the clock on demand and then repeats that value until processRecords or dispatchRecord
// lowers the flag. Lookups and retirements within one run of records thus see the same moment.
std::int64_t PBEParser::recordClock()
{
    if (!m_recordClockRead)
    {
        m_recordClockNs = pbe_parser::steadyNanoseconds(m_time);
        m_recordClockRead = true;
        m_recordsSinceClockReading = 0;
    }
    return m_recordClockNs;
}

// Uses a single key, chosen by the bundle's mode: with unique identifiers on, the pid serves just
// for the error text, and there is no fallback to it when the identifier is unknown.
std::shared_ptr<ProcessInfo> PBEParser::findProcess(std::uint32_t pid, std::int64_t uniqueIdentifier)
{
    std::shared_ptr<ProcessInfo> process;
    if (m_useUniqueIdentifier)
        process = processByUniqueIdentifier(uniqueIdentifier);
    else
        process = lookupProcess(pid, recordClock());
    if (process)
    {
        // A process whose start is unknown gets the time of the first record that looks it up.
        // Later lookups keep that value, unless the current time was itself zero.
        if (process->startTime == utils::TimePoint{})
            process->startTime = m_currentTimestamp;
    }
    else if (pid != kNoPid)
    {
        reportRecordError("an invalid pid ({}) was found.", pid);
    }
    return process;
}

std::shared_ptr<ProcessInfo> PBEParser::currentProcess()
{
    return findProcess(m_currentPid, m_currentUniqueIdentifier);
}

std::shared_ptr<ProcessInfo> PBEParser::processByUniqueIdentifier(std::int64_t uniqueIdentifier) const
{
    // -1 means that no identifier was given, so it must not match an entry, even if a process was
    // stored under it.
    if (uniqueIdentifier == -1)
        return nullptr;
    auto found = m_byUniqueIdentifier.find(uniqueIdentifier);
    return found != m_byUniqueIdentifier.end() ? found->second : nullptr;
}

void PBEParser::addUniqueIdentifierProcess(const std::shared_ptr<ProcessInfo>& process)
{
    // The first process stored under an identifier stays; a later one with the same identifier is
    // ignored, and pointers handed out earlier keep matching the table.
    m_byUniqueIdentifier.try_emplace(process->uniqueIdentifier, process);
}

// Goes by pid whatever the bundle's mode. Unlike findProcess, it neither reports an unknown pid
// nor fills in a start time.
std::shared_ptr<ProcessInfo> PBEParser::lookupKnownProcess(std::uint32_t pid)
{
    return lookupProcess(pid, recordClock());
}

// Feeds the pid lookup. processByUniqueIdentifier reads a separate table, which
// addUniqueIdentifierProcess fills.
void PBEParser::registerRunningProcess(std::shared_ptr<ProcessInfo> process)
{
    addProcess(std::move(process));
}

// Passes the same clock that lookupProcess is given, so retirement and lookup are measured on one
// scale.
void PBEParser::retireRunningProcess(const std::shared_ptr<ProcessInfo>& process)
{
    retireProcess(process, recordClock());
}

// Converts a time inside another record without touching the current one and without reporting.
// Empty means missing or overflowing; a time out of range throws and so ends the walk, as in
// applyTimestamp.
std::optional<utils::TimePoint> PBEParser::toTimePoint(const pbEvents::SetTimestampRecord& record)
{
    const bundle::TimeConversion time = bundle::BundleTime::fromRecord(record);
    switch (time.status)
    {
    case bundle::TimeConversion::Status::Converted:
        return utils::TimePoint(utils::Ticks(time.ticks));
    case bundle::TimeConversion::Status::NoTime:
    case bundle::TimeConversion::Status::Overflow:
        return std::nullopt;
    case bundle::TimeConversion::Status::OutOfRange:
        break;
    }
    throw std::runtime_error(pbe_parser::kTimeNotParsed);
}

// For callers that can go on without the time: the fault is reported and zero stands in for it.
utils::TimePoint PBEParser::toTimePointOrZero(const pbEvents::SetTimestampRecord& record)
{
    if (auto time = toTimePoint(record))
        return *time;
    reportRecordError(pbe_parser::kInvalidTimestamp);
    return utils::TimePoint{};
}

// Each hash is judged by itself, 20 bytes for SHA-1 and 32 for SHA-256. A SHA-1 field of 32 bytes
// is left out while a sound SHA-256 next to it still counts; with neither, the identifier comes
// back empty.
utils::UniqueModuleIdentifier
PBEParser::toUniqueModuleIdentifier(const pbEvents::UniqueModuleIdentifier& identity) const
{
    utils::UniqueModuleIdentifier result;
    if (identity.has_sha1())
        result.sha1 = exactWidthHash<20>(identity.sha1());
    if (identity.has_sha256())
        result.sha256 = exactWidthHash<32>(identity.sha256());
    return result;
}

TriggeredRuleInfo PBEParser::toRuleActionInfo(const pbEvents::AlarmTriggeredEventRecord& record,
                                              std::optional<boost::uuids::uuid>& alarmUuid) const
{
    TriggeredRuleInfo rule;
    rule.ruleId = record.has_ruleid() ? record.ruleid() : -1;
    // Cleared first, so that a value from the caller's previous use does not survive a record that
    // carries no alarm id.
    alarmUuid.reset();
    if (record.has_alarmuuid())
        alarmUuid = bundle::uuidOrNil(record.alarmuuid());
    if (record.has_cloudrule())
        rule.cloudRule = CloudRuleIdentity{bundle::uuidOrNil(record.cloudrule().ruledefinitionuuid()),
                                           bundle::uuidOrNil(record.cloudrule().ruleuuid())};
    return rule;
}

std::optional<IncidentGrouping> PBEParser::toActionParameter(const pbEvents::ReportIncidentRecord& record) const
{
    if (!record.has_actionparameter())
        return std::nullopt;
    const pbEvents::ActionParameterRecord& parameter = record.actionparameter();
    IncidentGrouping grouping;
    switch (parameter.parameter_case())
    {
    case pbEvents::ActionParameterRecord::kGroupByComputersRecord:
        grouping.kind = IncidentGrouping::ByComputer;
        return grouping;
    case pbEvents::ActionParameterRecord::kGroupByTimeRecord:
        grouping.kind = IncidentGrouping::ByTime;
        // The seconds are widened to 64 bits before the multiplication, which would overflow in
        // 32. A duration of 600 becomes 600 * kTicksPerSecond ticks. The braces make the compiler
        // refuse a field type that does not fit.
        grouping.duration =
            utils::Ticks(std::int64_t{parameter.groupbytimerecord().duration()} * utils::kTicksPerSecond);
        return grouping;
    case pbEvents::ActionParameterRecord::kGroupByTimeAndComputersRecord:
        grouping.kind = IncidentGrouping::ByTimeAndComputer;
        grouping.duration =
            utils::Ticks(std::int64_t{parameter.groupbytimeandcomputersrecord().duration()} * utils::kTicksPerSecond);
        return grouping;
    // A parameter message with nothing chosen in it counts the same as no parameter at all.
    case pbEvents::ActionParameterRecord::PARAMETER_NOT_SET:
        break;
    }
    return std::nullopt;
}

// The constant false lets a handler report and refuse a record in one return statement.
bool PBEParser::reportRecordError(std::string_view message)
{
    writeDiagnostics(message);
    return false;
}

bool PBEParser::reportRecordError(std::string_view format, std::int64_t first)
{
    // Asked first, so that no text is formatted when errors are not logged anyway.
    if (!m_reporting.passes(Error))
        return false;
    try
    {
        // The format is known at run time alone, hence fmt::runtime and the catch below, which
        // logs the raw text if it does not fit the argument. With 7, "an invalid opcode ({}) was
        // found" becomes "an invalid opcode (7) was found".
        writeDiagnostics(fmt::format(fmt::runtime(format), first));
    }
    catch (const fmt::format_error&)
    {
        writeDiagnostics(format);
    }
    return false;
}

bool PBEParser::reportRecordError(std::string_view format, std::int64_t first, std::int64_t second)
{
    if (!m_reporting.passes(Error))
        return false;
    try
    {
        writeDiagnostics(fmt::format(fmt::runtime(format), first, second));
    }
    catch (const fmt::format_error&)
    {
        writeDiagnostics(format);
    }
    return false;
}

void PBEParser::writeDiagnostics(std::string_view message)
{
    // The message goes in as an argument, so braces in it are not read as placeholders. A refused
    // DNS record in build 12 gives "invalid DnsRecord, event type DnsRecord(38), build number
    // (12)."
    m_reporting.error("{}, event type {}({}), build number ({}).", message, recordTypeName(m_currentRecordType),
                      m_currentRecordType, m_buildNumber);
}

// Without a consumer the event is dropped and the answer is false, yet a walk still keeps up
// processes, time and diagnostics.
bool PBEParser::consume(BaseEvent& event)
{
    return m_consumer != nullptr && m_consumer->consume(event);
}

}  // namespace events
