/*
 * Stores alarm events as rows through one generic insert statement whose parameters fall into a
 * common prefix and a part that depends on the alarm's kind. Each write binds the prefix, then
 * neutral defaults for the kind part, then the values its kind really has, and executes. Rule
 * alarms first look for an existing alarm and may stop there; after a successful insert they also
 * attach reputation data and may be reported. Alarms are counted per quarter hour in memory along
 * the way, and flushTimeline writes those counts once, so it belongs after the last alarm.
 */
#include "rules/alarms/SqlAlarmsWriter.h"

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IContentTranslationsData.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/CryptoBlockerDetectionAlarmEvent.h"
#include "events/model/ExploitDetectedAlarmEvent.h"
#include "events/model/FirewallDetectionAlarmEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/reporters/IAlarmReporter.h"
#include "rules/language/AlarmIdentifier.h"

#include <chrono>
#include <ctime>
#include <iomanip>
#include <sstream>

using events::AlarmEvent;
using events::BaseEvent;
using events::BlockedAddressAlarmEvent;
using events::CryptoBlockerDetectionAlarmEvent;
using events::ExploitDetectedAlarmEvent;
using events::FirewallDetectionAlarmEvent;
using events::IAlarmReporter;
using events::MacAddress;
using events::MalwareAlarmEvent;
using events::ProcessInfo;
using events::RuleActivatedAlarmEvent;
using events::TriggeredAlarmContext;
using events::TriggeredRuleContext;

namespace rules
{
namespace
{

// Must equal the number of parameters bindPrefix sets, indexes 0 to 12; the index of each kind
// parameter is derived from it.
constexpr std::size_t kAlarmsWriterPrefixSize = 13;
// This limit and the two below count UTF-16 units, not characters or bytes.
constexpr std::size_t kAlarmsWriterThreatNameUnits = 256;
constexpr std::size_t kAlarmsWriterPathUnits = 2048;
constexpr std::size_t kAlarmsWriterAddressUnits = 64;
// At 900 seconds per bucket this makes one tick 100 nanoseconds.
constexpr std::int64_t kAlarmsWriterBucketTicks = 9'000'000'000;  // a quarter hour
constexpr std::int32_t kAlarmsWriterPendingStatus = 5;
constexpr utils::Ticks kAlarmsWriterTimelineAge = std::chrono::hours(24 * 31);

// Kind parameters are numbered after the common prefix.
constexpr std::uint32_t alarmsWriterKind(std::uint32_t position)
{
    // Position 0 is index 13 and position 32 is index 45.
    return static_cast<std::uint32_t>(kAlarmsWriterPrefixSize) + position;
}

bool alarmsWriterIsNil(const boost::uuids::uuid& uuid)
{
    return uuid.is_nil();
}

// A nil UUID is stored as NULL, like an absent one.
void alarmsWriterBindUuid(dbc::PreparedStatement& s, std::uint32_t index, const std::optional<boost::uuids::uuid>& uuid)
{
    if (!uuid || alarmsWriterIsNil(*uuid))
        s.setNullBinary(index);
    else
        s.setBytes(index, uuid->data, uuid->size());
}

template <std::size_t N>
void alarmsWriterBindDigest(dbc::PreparedStatement& s, std::uint32_t index,
                            const std::optional<std::array<std::uint8_t, N>>& digest)
{
    // The size comes from the array type, so one template serves both the SHA-1 and the SHA-256
    // columns.
    if (digest)
        s.setBytes(index, digest->data(), digest->size());
    else
        s.setNullBinary(index);
}

void alarmsWriterBindCut(dbc::PreparedStatement& s, std::uint32_t index, const std::u16string& text, std::size_t units)
{
    s.setWString(index, da::cutUtf16(text, units));
}

// The UUID a process is stored under: its own, else the one derived from its identity.
std::optional<boost::uuids::uuid> alarmsWriterProcessUuid(const ProcessInfo* process)
{
    if (!process)
        return std::nullopt;
    // A nil UUID counts as missing, so such a process gets a derived one instead of NULL.
    if (process->uuid && !alarmsWriterIsNil(*process->uuid))
        return process->uuid;
    // Stays empty when the image has no SHA-1; the identifier then rests on the process id and
    // start time alone.
    std::optional<AlarmHash> hash;
    if (process->imageIdentity.sha1)
        hash = *process->imageIdentity.sha1;
    // The process record carries no further discriminating value: -1 stands for its absence.
    const AlarmIdentifier derived = makeAlarmIdentifier(static_cast<std::int32_t>(process->pid),
                                                        process->startTime.time_since_epoch().count(), hash, -1);
    boost::uuids::uuid uuid{};
    // The copy checks no bounds: the derived identifier must not be longer than the 16 bytes of a
    // UUID.
    std::copy(derived.begin(), derived.end(), uuid.begin());
    return uuid;
}

void alarmsWriterBindAddress(dbc::PreparedStatement& s, std::uint32_t index, const utils::IpAddress& address)
{
    // An address without a text form is stored as an empty string, not as NULL.
    alarmsWriterBindCut(s, index, address.toWString(false).value_or(std::u16string()), kAlarmsWriterAddressUnits);
}

void alarmsWriterBindMac(dbc::PreparedStatement& s, std::uint32_t index, const std::optional<MacAddress>& mac)
{
    if (mac)
        s.setUInt64(index, mac->value);
    else
        s.setNull(index);
}

// The alarm's own UUID; a rule alarm made without one falls back to the UUID of its match.
boost::uuids::uuid alarmsWriterRuleAlarmUuid(const RuleActivatedAlarmEvent& alarm)
{
    // Two bases of the event have a member of this name, one plain and one optional, so the casts
    // choose which is meant.
    const boost::uuids::uuid& own = static_cast<const TriggeredAlarmContext&>(alarm).alarmUuid;
    const std::optional<boost::uuids::uuid>& matched = static_cast<const TriggeredRuleContext&>(alarm).alarmUuid;
    // When the match has no UUID either, the nil one is returned and the bind helper stores it as
    // NULL.
    if (alarmsWriterIsNil(own) && matched)
        return *matched;
    return own;
}

// The process the rule alarm is about: the event's, else the one of the match.
const ProcessInfo* alarmsWriterRuleAlarmProcess(const RuleActivatedAlarmEvent& alarm)
{
    // The returned pointer is borrowed from the event and valid only while the event keeps its
    // process; it is null when neither side has one.
    if (const auto& own = static_cast<const BaseEvent&>(alarm).process)
        return own.get();
    return static_cast<const TriggeredRuleContext&>(alarm).process.get();
}

}  // namespace

// Both switches are read here once, so a later configuration change does not reach an existing
// writer. The connection and the statements handler are used without a null check and must outlive
// the writer; the alarm reporter and the data access may be null.
SqlAlarmsWriter::SqlAlarmsWriter(IReporting& log, dbc::Connection* connection,
                                 const utils::ConfigurationManager& configuration,
                                 const dbc::ISqlStatementsHandler* statements, IAlarmReporter* alarmReporter,
                                 std::shared_ptr<da::IContentTranslationsData> dataAccess, utils::ITimeSource& time)
    : m_log(log),
      m_connection(connection),
      m_statements(statements),
      m_alarmReporter(alarmReporter),
      m_dataAccess(std::move(dataAccess)),
      m_time(time)
{
    m_checkForDuplicates = configuration.getBoolAtPath("Server.CheckForDuplicateAlarms", false);
    // The inner read supplies the default: without a value of its own, collecting follows
    // "Server.Cloud".
    m_ruleUuidCollecting = configuration.getBoolAtPath("Server.RuleDefinitionUuidCollecting",
                                                       configuration.getBoolAtPath("Server.Cloud", false));
}

// Only types 2 and 3 look at the second argument: type 2 with 5 gives category 2, type 2 with 4
// gives 3. An unknown type gives 0. Malware alarms pass their malware type here, the other kinds
// pass 0.
std::int32_t SqlAlarmsWriter::alarmCategory(std::int32_t alarmType, std::int32_t subValue)
{
    switch (alarmType)
    {
    case 1:
        return 1;
    case 2:
    case 3:
        return subValue == 5 || subValue == 6 ? 2 : 3;
    case 4:
    case 6:
    case 8:
        return 5;
    case 5:
        return 4;
    case 7:
        return 6;
    default:
        return 0;
    }
}

dbc::PreparedStatement& SqlAlarmsWriter::statement(ESqlStatement id)
{
    // Held for the writer's life as well, so that the cache's lifetime setting cannot close a statement
    // between binding and executing it.
    auto prepared = m_connection->prepareCachedStatement(m_statements->getStatement(id));
    // Taken before the move, after which `prepared` no longer holds the statement. Callers get a
    // reference that m_held keeps alive, and they must not assume that parameters from an earlier
    // use are cleared.
    dbc::PreparedStatement& reference = *prepared;
    m_held[id] = std::move(prepared);
    return reference;
}

// Only reports a duplicate in the debug log; the caller goes on to write the alarm either way. The
// query runs only when the check is configured, since it costs one lookup per alarm.
void SqlAlarmsWriter::checkDuplicate(const boost::uuids::uuid& alarmUuid)
{
    if (!m_checkForDuplicates)
        return;
    dbc::PreparedStatement& s = statement(dbc::sqlStatement<"GET_ALARM_BY_UUID">());
    alarmsWriterBindUuid(s, 0, alarmUuid);
    auto rows = s.executeQuery();
    if (rows && rows->next())
        m_log.debug("Alarm {} is duplicated", utils::toUuidString(alarmUuid));
}

// Binds indexes 0 to 12, the part that all kinds share. The caller must still bind the kind part
// before executing.
void SqlAlarmsWriter::bindPrefix(dbc::PreparedStatement& s, const AlarmEvent& alarm, const ProcessInfo* process,
                                 const boost::uuids::uuid& alarmUuid, std::int32_t subValue,
                                 const AlarmComputerNode& computer, std::int64_t processId, std::int64_t reference,
                                 std::int32_t passThrough)
{
    const auto type = static_cast<std::int32_t>(alarm.alarmType);
    s.setInt32(0, type);
    // Derived from the type just bound, so type and category in a row cannot disagree.
    s.setInt32(1, alarmCategory(type, subValue));
    // A time the column cannot hold (before 1970) is stored as no time rather than a wrong one.
    if (const auto fields = da::toUtcTm(alarm.timestamp))
        s.setDateTime(2, *fields, dbc::DateTimeKind_DateTime);
    else
        s.setNull(2);
    s.setInt32(3, alarm.severityScore);
    s.setInt64(4, reference);
    s.setInt64(5, processId);
    alarmsWriterBindUuid(s, 6, alarmsWriterProcessUuid(process));
    alarmsWriterBindUuid(s, 7, alarmUuid);
    s.setInt32(8, computer.id);
    s.setBool(9, m_alarmReporting);
    s.setInt32(10, passThrough);
    bool pending = false;
    // An alarm the console has already decided on is marked in the caller's map and stored with
    // the pending flag and status 5; any other gets false and 0. The map belongs to the caller and
    // must stay alive while alarms are written.
    if (m_pending)
    {
        if (const auto found = m_pending->find(alarmUuid); found != m_pending->end())
        {
            found->second = true;
            pending = true;
        }
    }
    s.setBool(11, pending);
    s.setInt32(12, pending ? kAlarmsWriterPendingStatus : 0);
}

// Gives all 33 kind positions a value, so that a statement reused from the cache carries nothing
// over from the previous alarm, which may have been of another kind. It must run before the kind's
// own values are bound, or it would overwrite them.
void SqlAlarmsWriter::bindKindDefaults(dbc::PreparedStatement& s, const ProcessInfo* process)
{
    s.setInt32(alarmsWriterKind(0), 0);
    s.setInt32(alarmsWriterKind(1), 0);
    s.setInt64(alarmsWriterKind(2), 0);
    s.setInt32(alarmsWriterKind(3), 0);
    s.setString(alarmsWriterKind(4), std::string_view());
    s.setString(alarmsWriterKind(5), std::string_view());
    // Process id 0 could be taken for a real value, so -1 marks the absence of a second process;
    // exploit and crypto blocker alarms replace it.
    s.setInt64(alarmsWriterKind(6), -1);
    s.setNullBinary(alarmsWriterKind(7));
    s.setBool(alarmsWriterKind(8), false);
    s.setInt32(alarmsWriterKind(9), 0);
    s.setInt32(alarmsWriterKind(10), 0);
    s.setInt32(alarmsWriterKind(11), 0);
    // Network details fill positions 12 to 23 and the scanner id fills 24; kinds without them
    // leave NULL.
    for (std::uint32_t position = 12; position <= 24; ++position)
        s.setNull(alarmsWriterKind(position));
    // Image hashes of the alarm's process, unless the record says its hashes are not the image's.
    if (process && !process->fakeHash)
    {
        alarmsWriterBindDigest(s, alarmsWriterKind(25), process->imageIdentity.sha1);
        alarmsWriterBindDigest(s, alarmsWriterKind(26), process->imageIdentity.sha256);
    }
    else
    {
        s.setNullBinary(alarmsWriterKind(25));
        s.setNullBinary(alarmsWriterKind(26));
    }
    s.setInt32(alarmsWriterKind(27), 0);
    s.setNull(alarmsWriterKind(28));
    s.setNull(alarmsWriterKind(29));
    s.setNull(alarmsWriterKind(30));
    s.setInt32(alarmsWriterKind(31), 0);
    s.setBool(alarmsWriterKind(32), false);
}

// Reads the new id and the resolved flag from the first row. Without a row the result keeps its
// initial values, and callers take id 0 to mean that no alarm was stored.
SqlAlarmsWriter::InsertResult SqlAlarmsWriter::executeInsert(dbc::PreparedStatement& insert)
{
    InsertResult result;
    auto rows = insert.executeQuery();
    if (rows && rows->next())
    {
        result.id = rows->getInt32(0);
        result.resolved = rows->getBool(1);
    }
    // The call's trailing status result must be consumed before the connection runs anything else.
    rows.reset();
    while (insert.nextResultSet())
    {
    }
    return result;
}

// Gives the configured start of the timeline in ticks since 1970. A missing row, a text that does
// not parse, or a time that cannot be converted gives 0, so buckets are then counted from 1970.
std::int64_t SqlAlarmsWriter::timelineStartTicks()
{
    dbc::PreparedStatement& s = statement(dbc::sqlStatement<"GET_CONFIG_VALUE">());
    s.setString(0, "alarms_timeline_start");
    auto rows = s.executeQuery();
    if (!rows || !rows->next())
        return 0;
    const std::string text = rows->getString(0);
    std::tm fields{};
    std::istringstream in(text);
    in >> std::get_time(&fields, "%Y-%m-%d %T");
    if (in.fail())
        return 0;
    // The text is taken as local time, and -1 lets mktime work out whether daylight saving applied
    // on that date.
    fields.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&fields);
    if (seconds == static_cast<std::time_t>(-1))
        return 0;
    return static_cast<std::int64_t>(seconds) * utils::kTicksPerSecond;
}

void SqlAlarmsWriter::countInTimeline(utils::TimePoint time, std::int32_t alarmType)
{
    // Alarms older than 31 days are left out, as are all alarms while reporting is off. A time in
    // the future gives a negative age and is still counted.
    if (!m_alarmReporting || m_time.now() - time > kAlarmsWriterTimelineAge)
        return;
    // Read from the database once per writer, and only when an alarm is first counted; a start of
    // 0 also counts as read.
    if (!m_timelineStart)
        m_timelineStart = timelineStartTicks();
    const std::int64_t start = *m_timelineStart;
    // Buckets are numbered from 1. An alarm 20 minutes after the start lies 12,000,000,000 ticks
    // in; divided by 9,000,000,000 that is 1, so it falls in bucket 2.
    const auto bucket =
        static_cast<std::int32_t>((time.time_since_epoch().count() - start) / kAlarmsWriterBucketTicks + 1);
    TimelineCounts& counts = m_timeline[bucket];
    // Rule alarms are type 1 and detections are types 2 to 8; another type raises neither count.
    if (alarmType == 1)
        ++counts.ruleAlarms;
    else if (alarmType >= 2 && alarmType <= 8)
        ++counts.otherAlarms;
}

void SqlAlarmsWriter::flushTimeline()
{
    if (m_timelineFlushed)
        return;
    if (!m_timeline.empty())
    {
        dbc::PreparedStatement& s = statement(dbc::sqlStatement<"UPSERT_ALARMS_TIMELINE">());
        // One statement is bound anew for each bucket, with all three parameters set every time.
        for (const auto& [bucket, counts] : m_timeline)
        {
            s.setInt32(0, bucket);
            s.setUInt32(1, counts.ruleAlarms);
            s.setUInt32(2, counts.otherAlarms);
            s.executeUpdate();
        }
    }
    // Set even when there was nothing to write, so alarms counted after the first flush stay in
    // memory. An exception from an upsert leaves it unset.
    m_timelineFlushed = true;
}

// Takes one of two paths. If the event itself carries cloud data, a signature type or a signer
// name, those values are written and the absent ones become NULL: an event with just a signer name
// sets parameter 4 and leaves 0 to 3 NULL. Otherwise the second statement gets only the alarm id
// and has to find the values in the database.
void SqlAlarmsWriter::attachReputation(const RuleActivatedAlarmEvent& alarm, std::int32_t alarmId)
{
    if (alarm.cloudData || alarm.processSignType || alarm.processSignerName)
    {
        dbc::PreparedStatement& s = statement(dbc::sqlStatement<"UPDATE_ALARM_WITH_CUSTOM_CLOUD_INFO">());
        const cloudutils::CloudData* cloud = alarm.cloudData ? &*alarm.cloudData : nullptr;
        if (cloud && cloud->reputation)
            s.setUInt32(0, *cloud->reputation);
        else
            s.setNull(0);
        if (cloud && cloud->status)
            s.setUInt32(1, *cloud->status);
        else
            s.setNull(1);
        if (cloud && cloud->volume)
            s.setUInt64(2, *cloud->volume);
        else
            s.setNull(2);
        if (alarm.processSignType)
            s.setUInt32(3, static_cast<std::uint32_t>(*alarm.processSignType));
        else
            s.setNull(3);
        if (alarm.processSignerName)
            s.setWString(4, *alarm.processSignerName);
        else
            s.setNull(4);
        s.setInt32(5, alarmId);
        s.executeUpdate();
        return;
    }
    dbc::PreparedStatement& s = statement(dbc::sqlStatement<"UPDATE_ALARM_TO_LAST_CLOUD_INFO">());
    s.setInt32(0, alarmId);
    const std::uint64_t affected = s.executeUpdate();
    // An update that misses the row is only logged, as the alarm itself is already stored.
    if (affected != 1)
        m_log.info("Instant RN values is not attached to alarm: {}, (affected {})", alarmId, affected);
}

// Looks for an existing alarm of the same rule first and returns its id if there is one. Otherwise
// it inserts the row, counts it, and, given a new id, adds reputation data, the cloud rule's UUIDs
// and a report. The steps after the insert need that id, so their order matters. Database errors
// pass through to the caller at any point.
RuleAlarmWriteResult SqlAlarmsWriter::writeRuleAlarm(const RuleActivatedAlarmEvent& alarm, std::int32_t flags,
                                                     std::optional<std::int32_t> optionalValue,
                                                     const AlarmComputerNode& computer, std::int64_t processId,
                                                     std::int64_t reference, std::int64_t eventId,
                                                     std::int32_t passThrough, std::int32_t familyId)
{
    const boost::uuids::uuid alarmUuid = alarmsWriterRuleAlarmUuid(alarm);
    const ProcessInfo* process = alarmsWriterRuleAlarmProcess(alarm);
    const auto type = static_cast<std::int32_t>(alarm.alarmType);
    checkDuplicate(alarmUuid);

    {
        // The enclosing block ends the lookup's result set before the insert runs on the same
        // connection. A rule that allows several alarms per process is matched by event, others by
        // process.
        const bool perEvent = alarm.allowMultipleAlarmsPerProcess;
        dbc::PreparedStatement& lookup = statement(perEvent ? dbc::sqlStatement<"GET_UNIQUE_PER_EVENT_RULE_ALARM">()
                                                            : dbc::sqlStatement<"GET_UNIQUE_PER_PROCESS_RULE_ALARM">());
        lookup.setInt32(0, type);
        lookup.setInt64(1, processId);
        lookup.setInt32(2, alarm.ruleId);
        lookup.setInt32(3, passThrough);
        // Parameter 4 differs between the two statements: the event id for one, a flag for the
        // other. A missing flag counts as true.
        if (perEvent)
            lookup.setInt64(4, eventId);
        else
            lookup.setBool(4, alarm.isOperationEvaluated.value_or(true));
        // Rules of the cloud all have the id -1: without their name every second cloud rule on a process would
        // be taken for the first and its alarm dropped.
        if (alarm.ruleId == -1 && alarm.description)
            lookup.setWString(5, alarm.description->name);
        else
            lookup.setNull(5);
        auto rows = lookup.executeQuery();
        // Nothing is inserted, counted or reported here. If alarm 42 already exists, the caller
        // gets existing id 42 and new id 0.
        if (rows && rows->next())
            return RuleAlarmWriteResult{false, rows->getInt32(0), 0};
    }

    dbc::PreparedStatement& insert = statement(dbc::sqlStatement<"INSERT_GENERIC_ALARM_GET_ID">());
    bindPrefix(insert, alarm, process, alarmUuid, 0, computer, processId, reference, passThrough);
    bindKindDefaults(insert, process);
    // From here on the rule's values replace the defaults bound just above.
    insert.setInt32(alarmsWriterKind(0), alarm.ruleId);
    insert.setInt32(alarmsWriterKind(1), familyId);
    insert.setInt64(alarmsWriterKind(2), eventId);
    insert.setInt32(alarmsWriterKind(27), flags);
    // Without a value, position 28 keeps the NULL from the defaults; the name at position 30 works
    // the same way.
    if (optionalValue)
        insert.setInt32(alarmsWriterKind(28), *optionalValue);
    // The name is stored when the rule has no family, shown by -1, or comes from the cloud. A
    // family id of 0, as the lookup variant passes for an unknown rule, does not count as having
    // none.
    if ((familyId == -1 || alarm.cloudRule) && alarm.description)
        insert.setWString(alarmsWriterKind(30), alarm.description->name);
    const InsertResult inserted = executeInsert(insert);
    // An alarm that was stored already resolved is left out of the timeline.
    if (!inserted.resolved)
        countInTimeline(alarm.timestamp, type);

    // Id 0 means the insert gave no alarm, so there is no row to extend or report.
    if (inserted.id != 0)
    {
        attachReputation(alarm, inserted.id);
        // Collected for cloud rules only; a nil UUID is stored as NULL.
        if (m_ruleUuidCollecting && alarm.cloudRule)
        {
            dbc::PreparedStatement& s = statement(dbc::sqlStatement<"INSERT_ALARM_RULE_UUID">());
            s.setInt32(0, inserted.id);
            alarmsWriterBindUuid(s, 1, alarm.cloudRule->ruleUuid);
            alarmsWriterBindUuid(s, 2, alarm.cloudRule->ruleDefinitionUuid);
            s.executeUpdate();
        }
        if (m_alarmReporting && m_alarmReporter)
        {
            da::AlarmReportingInfo info;
            info.severityScore = alarm.severityScore;
            info.time = alarm.timestamp.time_since_epoch().count();
            // Texts are UTF-16 in the event and UTF-8 in the report. Without a description or a
            // process, the matching report fields keep their initial values.
            if (alarm.description)
                info.ruleName = utils::toUtf8(alarm.description->name);
            info.alarmUuid = alarmUuid;
            info.alarmId = inserted.id;
            info.computerUuid = computer.computerUuid;
            if (process)
            {
                info.moduleIdentifier = process->imageIdentity;
                info.imagePath = utils::toUtf8(process->imagePath.toString(false));
                info.userName = utils::toUtf8(process->owner.userName);
            }
            m_alarmReporter->report(info);
        }
    }
    // Here -1 says that no earlier alarm was found, the reverse of the early return above.
    return RuleAlarmWriteResult{inserted.resolved, -1, inserted.id};
}

RuleAlarmWriteResult SqlAlarmsWriter::writeRuleAlarmWithFamilyLookup(const RuleActivatedAlarmEvent& alarm,
                                                                     std::int32_t flags,
                                                                     std::optional<std::int32_t> optionalValue,
                                                                     const AlarmComputerNode& computer,
                                                                     std::int64_t processId, std::int64_t reference,
                                                                     std::int64_t eventId, std::int32_t passThrough)
{
    // Stays 0 when the rule has no stored row, unlike the -1 that callers of writeRuleAlarm pass
    // for a rule without a family.
    std::int32_t familyId = 0;
    {
        // The block closes the result set before writeRuleAlarm runs its own statements on the
        // connection.
        dbc::PreparedStatement& s = statement(dbc::sqlStatement<"GET_RULE_FAMILY_BY_RULE_ID">());
        s.setInt32(0, alarm.ruleId);
        auto rows = s.executeQuery();
        if (rows && rows->next())
            familyId = rows->getInt32(0);
    }
    return writeRuleAlarm(alarm, flags, optionalValue, computer, processId, reference, eventId, passThrough, familyId);
}

// The common path of all kinds except rule alarms. There is no lookup for an existing alarm,
// pass-through is 0, and neither reputation data nor a report follows. The callback sets only the
// positions its kind uses.
std::int32_t SqlAlarmsWriter::insertDetectionAlarm(const AlarmEvent& alarm, std::int32_t subValue,
                                                   const AlarmComputerNode& computer, std::int64_t processId,
                                                   std::int64_t reference,
                                                   const std::function<void(dbc::PreparedStatement&)>& bindKind)
{
    dbc::PreparedStatement& s = statement(dbc::sqlStatement<"INSERT_GENERIC_ALARM_GET_ID">());
    bindPrefix(s, alarm, alarm.process.get(), alarm.alarmUuid, subValue, computer, processId, reference, 0);
    bindKindDefaults(s, alarm.process.get());
    // Must come after the defaults, which would otherwise wipe out the kind's values.
    bindKind(s);
    const InsertResult inserted = executeInsert(s);
    // Counted whether or not the row was stored resolved, in contrast to rule alarms.
    countInTimeline(alarm.timestamp, static_cast<std::int32_t>(alarm.alarmType));
    return inserted.id;
}

// The malware type is used twice: it selects the category in the prefix and is stored at position
// 3.
std::int32_t SqlAlarmsWriter::writeMalwareAlarm(const MalwareAlarmEvent& alarm, const AlarmComputerNode& computer,
                                                std::int64_t processId, std::int64_t reference)
{
    checkDuplicate(alarm.alarmUuid);
    const auto malwareType = static_cast<std::int32_t>(alarm.malwareType);
    return insertDetectionAlarm(alarm, malwareType, computer, processId, reference, [&](dbc::PreparedStatement& s) {
        s.setInt32(alarmsWriterKind(3), malwareType);
        alarmsWriterBindCut(s, alarmsWriterKind(4), alarm.malwareName, kAlarmsWriterThreatNameUnits);
        alarmsWriterBindCut(s, alarmsWriterKind(5), alarm.uri, kAlarmsWriterPathUnits);
        s.setInt32(alarmsWriterKind(9), static_cast<std::int32_t>(alarm.detectionTriggerPoint));
        s.setInt32(alarmsWriterKind(10), static_cast<std::int32_t>(alarm.scannerAction));
        s.setBool(alarmsWriterKind(11), alarm.deferred);
        s.setUInt64(alarmsWriterKind(24), alarm.scannerId);
        // The detected object's own hashes, not the process image's.
        alarmsWriterBindDigest(s, alarmsWriterKind(25), alarm.malwareHash.sha1);
        alarmsWriterBindDigest(s, alarmsWriterKind(26), alarm.malwareHash.sha256);
        s.setUInt32(alarmsWriterKind(29), alarm.scannerObjectType);
    });
}

// The target process goes to positions 6 and 7, by id and by UUID, and position 8 marks that the
// row has a second process. Without a target process object the UUID is NULL, while the id is
// stored as passed.
std::int32_t SqlAlarmsWriter::writeExploitAlarm(const ExploitDetectedAlarmEvent& alarm,
                                                const AlarmComputerNode& computer, std::int64_t processId,
                                                std::int64_t reference, std::int64_t targetProcessId)
{
    checkDuplicate(alarm.alarmUuid);
    return insertDetectionAlarm(alarm, 0, computer, processId, reference, [&](dbc::PreparedStatement& s) {
        s.setInt32(alarmsWriterKind(3), 4);
        s.setInt64(alarmsWriterKind(6), targetProcessId);
        alarmsWriterBindUuid(s, alarmsWriterKind(7), alarmsWriterProcessUuid(alarm.targetProcess.get()));
        s.setBool(alarmsWriterKind(8), true);
    });
}

std::int32_t SqlAlarmsWriter::writeFirewallAlarm(const FirewallDetectionAlarmEvent& alarm,
                                                 const AlarmComputerNode& computer, std::int64_t processId,
                                                 std::int64_t reference)
{
    checkDuplicate(alarm.alarmUuid);
    // Done before the insert statement is bound, so that any queries it makes cannot come between
    // binding and executing.
    if (m_dataAccess)
        m_dataAccess->ensureTranslatorResource(alarm.eventID);
    return insertDetectionAlarm(alarm, 0, computer, processId, reference, [&](dbc::PreparedStatement& s) {
        s.setUInt32(alarmsWriterKind(3), alarm.eventID);
        alarmsWriterBindCut(s, alarmsWriterKind(4), alarm.threatName.value_or(std::u16string()),
                            kAlarmsWriterThreatNameUnits);
        // Bit 4 of the flags decides the action: flags 6 contain it and give 7, flags 3 do not and
        // give 0.
        s.setInt32(alarmsWriterKind(10), (alarm.flags & 4U) != 0 ? 7 : 0);
        s.setUInt32(alarmsWriterKind(12), alarm.protocol);
        s.setUInt32(alarmsWriterKind(13), alarm.flags);
        alarmsWriterBindAddress(s, alarmsWriterKind(14), alarm.source);
        s.setUInt32(alarmsWriterKind(15), alarm.source.port);
        alarmsWriterBindAddress(s, alarmsWriterKind(16), alarm.destination);
        s.setUInt32(alarmsWriterKind(17), alarm.destination.port);
        alarmsWriterBindMac(s, alarmsWriterKind(20), alarm.sourceMAC);
        alarmsWriterBindMac(s, alarmsWriterKind(21), alarm.destinationMAC);
        alarmsWriterBindMac(s, alarmsWriterKind(22), alarm.ARPDetectionMAC);
        // The address form is known only when there is an address; otherwise position 23 stays
        // NULL.
        if (alarm.ARPDetectionMAC)
            s.setBool(alarmsWriterKind(23), alarm.ARPDetectionMAC->isEui64);
    });
}

// The blocked address takes positions 16 and 17, the same ones a firewall alarm uses for its
// destination. The source positions 14 and 15 stay NULL.
std::int32_t SqlAlarmsWriter::writeBlockedAddressAlarm(const BlockedAddressAlarmEvent& alarm,
                                                       const AlarmComputerNode& computer, std::int64_t processId,
                                                       std::int64_t reference)
{
    checkDuplicate(alarm.alarmUuid);
    return insertDetectionAlarm(alarm, 0, computer, processId, reference, [&](dbc::PreparedStatement& s) {
        s.setUInt32(alarmsWriterKind(3), alarm.status);
        alarmsWriterBindAddress(s, alarmsWriterKind(16), alarm.address);
        s.setUInt32(alarmsWriterKind(17), alarm.address.port);
        alarmsWriterBindCut(s, alarmsWriterKind(18), alarm.URL, kAlarmsWriterPathUnits);
        alarmsWriterBindCut(s, alarmsWriterKind(19), alarm.referrer, kAlarmsWriterPathUnits);
    });
}

std::int32_t SqlAlarmsWriter::writeCryptoBlockerAlarm(const CryptoBlockerDetectionAlarmEvent& alarm,
                                                      const AlarmComputerNode& computer, std::int64_t processId,
                                                      std::int64_t reference, std::int64_t victimProcessId)
{
    checkDuplicate(alarm.alarmUuid);
    return insertDetectionAlarm(alarm, 0, computer, processId, reference, [&](dbc::PreparedStatement& s) {
        // Replaces the default 0 with NULL, as this kind has no value for position 3.
        s.setNull(alarmsWriterKind(3));
        alarmsWriterBindCut(s, alarmsWriterKind(4), alarm.threatName, kAlarmsWriterThreatNameUnits);
        // The victim process uses the same positions 6 to 8 as an exploit alarm's target.
        s.setInt64(alarmsWriterKind(6), victimProcessId);
        alarmsWriterBindUuid(s, alarmsWriterKind(7), alarmsWriterProcessUuid(alarm.victimProcess.get()));
        s.setBool(alarmsWriterKind(8), true);
    });
}

}  // namespace rules
