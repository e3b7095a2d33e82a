/*
 * Gathers the alarms of a batch and the actions taken on them, then stores them in the database
 * with everything that hangs on an alarm id. The visits work first: they look up rules and
 * processes, queue clones of the alarms and note actions under the alarm's UUID, so an action may
 * come before or after its alarm. The save steps follow, once the batch's event records have their
 * ids. saveAlarms writes the alarms and puts their new ids into alarmsByUuid, from which the steps
 * for resolutions, incidents, diagnostics, rule matches and flood prevention read them.
 * saveSandvaultSubmissions must come last, because it empties that map together with the rule
 * alarms and their action flags.
 */
#include <boost/uuid/uuid.hpp>

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/config/SettingsAccessors.h"
#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SQLException.h"
#include "db/Statement.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IActionHistoryData.h"
#include "db/access/IContentTranslationsData.h"
#include "db/access/UuidColumns.h"
#include "db/groups/INode.h"
#include "db/manager/IConnectionManager.h"
#include "db/notifications/NotificationHandler.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"
#include "events/model/ActionTakenEvent.h"
#include "events/model/AlarmEvent.h"
#include "events/model/AttachAlarmsToIncidentEvent.h"
#include "events/model/BlockModuleEvent.h"
#include "events/model/BlockProcessExecutableEvent.h"
#include "events/model/BlockProcessSuspiciousModulesEvent.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/CryptoBlockerDetectionAlarmEvent.h"
#include "events/model/DiagnosticEvent.h"
#include "events/model/DropEvent.h"
#include "events/model/ExclusionFalseNegativeEvent.h"
#include "events/model/ExploitDetectedAlarmEvent.h"
#include "events/model/FirewallDetectionAlarmEvent.h"
#include "events/model/IsolationByRuleEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/LogOutEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/MarkAsCompromisedEvent.h"
#include "events/model/MarkAsResolvedEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RebootEvent.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/RiskScoreIncreasedEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleHitCount.h"
#include "events/model/RuleMarkedSuspiciousModuleEvent.h"
#include "events/model/RuleMatchedSequenceStepEvent.h"
#include "events/model/RuleMatchedThresholdHitEvent.h"
#include "events/model/ShutdownEvent.h"
#include "events/model/StoreEvent.h"
#include "events/model/SubmitToSandvaultEvent.h"
#include "eventwriter/ExistingProcessReference.h"
#include "eventwriter/IIncidentsWriter.h"
#include "eventwriter/ModuleReference.h"
#include "eventwriter/ProcessReference.h"
#include "eventwriter/SqlWriterWorker.h"
#include "eventwriter/delayed/ISqlRulesHitCountWriter.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"
#include "rules/alarms/AlarmsFloodPrevention.h"
#include "rules/alarms/SqlAlarmsWriter.h"
#include "rules/definitions/ErrorInfo.h"
#include "rules/definitions/RuleInfoReader.h"
#include "rules/extended/SequenceRuleDefinition.h"
#include "rules/extended/ThresholdRuleDefinition.h"
#include "rules/model/RuleMetadata.h"

namespace eventwriter::writer_alarms_detail
{

// Action bits of the alarms' flags column.
constexpr std::uint32_t kStoredBit = 0x1;
// The bits are ORed together per alarm, so each one has to stay a distinct power of two. The
// highest, 0x20000000, lies below the sign bit, which keeps the value positive when saveAlarms
// casts the flags to a signed 32-bit integer. An alarm whose process was blocked and killed is
// stored with 0x1 | 0x8 | 0x400 = 0x409.
constexpr std::uint32_t kBlockProcess = 0x8;
constexpr std::uint32_t kBlockProcessClean = 0x10;
constexpr std::uint32_t kBlockParent = 0x20;
constexpr std::uint32_t kBlockParentClean = 0x40;
constexpr std::uint32_t kIsolation = 0x100;
constexpr std::uint32_t kKillProcess = 0x400;
constexpr std::uint32_t kKillParent = 0x800;
constexpr std::uint32_t kShutdown = 0x2000;
constexpr std::uint32_t kReboot = 0x4000;
constexpr std::uint32_t kSandvaultProcess = 0x8000;
constexpr std::uint32_t kSandvaultParent = 0x10000;
constexpr std::uint32_t kLogOut = 0x20000;
constexpr std::uint32_t kReportIncident = 0x40000;
constexpr std::uint32_t kBlockModule = 0x80000;
constexpr std::uint32_t kBlockModuleClean = 0x100000;
constexpr std::uint32_t kSuspiciousModule = 0x200000;
constexpr std::uint32_t kBlockSuspicious = 0x400000;
constexpr std::uint32_t kBlockSuspiciousClean = 0x800000;
constexpr std::uint32_t kSandvaultModule = 0x1000000;
constexpr std::uint32_t kResolved = 0x2000000;
constexpr std::uint32_t kRiskScoreProcess = 0x4000000;
constexpr std::uint32_t kRiskScoreParent = 0x8000000;
constexpr std::uint32_t kKillProcessRisk = 0x10000000;
constexpr std::uint32_t kKillParentRisk = 0x20000000;

// Operation codes of event records. findLastRecord lets the second process of a record with code 6
// count as a match, and visitStoreEvent accepts these three codes even when the operation was not
// evaluated.
constexpr std::uint8_t kExecOperation = 6;
constexpr std::uint8_t kStartThroughParent = 201;
constexpr std::uint8_t kRunningThroughParent = 203;
constexpr std::uint32_t kAllEventsFiltered = 0x7fff;
constexpr std::int32_t kResolvedStatus = 5;
// The audit record of an automatic resolution: an alarm object, the resolve operation, done.
constexpr std::int32_t kAlarmObjectType = static_cast<std::int32_t>(ah::DatabaseObjectType::Alarm);
constexpr std::int32_t kResolveOperation = static_cast<std::int32_t>(ah::ActionHistoryOperation::Resolved);
constexpr std::int32_t kResolveSucceeded = static_cast<std::int32_t>(ah::ActionHistoryStatus::Success);
// The value is 28 days of 86,400 seconds at 10,000,000 ticks a second, so a tick is 100
// nanoseconds. It is added directly to a time from ticksOf and has to be in the same unit.
constexpr std::int64_t kSandvaultLifetimeTicks = 24'192'000'000'000;  // 28 days
constexpr char kLikeEscape = '@';
// The direct reads take a connection with this one attempt and run outside retrySqlCall, so an SQL
// error in them goes to the caller of the visit or step.
constexpr std::uint32_t kDirectReadAttempts = 1;

std::int64_t ticksOf(utils::TimePoint time)
{
    return time.time_since_epoch().count();
}

// The process a rule alarm is about: the event's, else the one of the match.
events::ProcessInfo* ruleAlarmProcess(events::RuleActivatedAlarmEvent& alarm)
{
    // The alarm inherits a process member from two bases, BaseEvent and TriggeredRuleContext. The
    // casts pick one of them, since the plain name would be ambiguous. The result is a borrowed
    // pointer that lives as long as the alarm, and it is null when neither base has a process.
    if (const auto& own = static_cast<events::BaseEvent&>(alarm).process)
        return own.get();
    return static_cast<events::TriggeredRuleContext&>(alarm).process.get();
}

// The alarm's own UUID; a rule alarm made without one goes by the UUID of its match, as its row does.
boost::uuids::uuid ruleAlarmUuid(const events::RuleActivatedAlarmEvent& alarm)
{
    // Both bases hold an alarmUuid, here a plain value and there an optional. Every place that
    // files or finds a rule alarm by UUID has to go through this function:
    // visitRuleActivatedAlarmEvent uses it for the entry in alarmsByUuid and saveAlarms for
    // finding that entry and the action flags. With different choices the stored id would never
    // reach the entry.
    const boost::uuids::uuid& own = static_cast<const events::TriggeredAlarmContext&>(alarm).alarmUuid;
    const std::optional<boost::uuids::uuid>& matched =
        static_cast<const events::TriggeredRuleContext&>(alarm).alarmUuid;
    if (own.is_nil() && matched)
        return *matched;
    return own;
}

// The LIKE pattern that finds a rule name anywhere: the wildcards and the escape character itself are
// escaped, so that a name is matched as the text it is.
std::string likePatternOf(const std::u16string& name)
{
    // The name 50%_a becomes %50@%@_a%: the outer percent signs match any text around the name,
    // and the inner wildcards are taken literally. The statement has to declare the same escape
    // character, which is why ruleFamilyOf formats kLikeEscape into it. An empty name gives %%,
    // which matches every text.
    const std::string text = utils::toUtf8(name);
    std::string pattern = "%";
    for (char c : text)
    {
        // The opening bracket is escaped as well because it starts a character class in the LIKE
        // patterns of SQL Server.
        if (c == '%' || c == '_' || c == '[' || c == kLikeEscape)
            pattern.push_back(kLikeEscape);
        pattern.push_back(c);
    }
    pattern.push_back('%');
    return pattern;
}

// The UTC day of a time as the number yyyymmdd, the suffix of the day's partition name.
std::optional<std::int32_t> utcDayNumber(std::int64_t ticks)
{
    const auto fields = da::toUtcTm(utils::TimePoint(utils::Ticks(ticks)));
    if (!fields)
        return std::nullopt;
    // tm_year counts from 1900 and tm_mon from 0. The fields 124, 2 and 7 give 2024 * 10000 + 3 *
    // 100 + 7 = 20240307.
    return (fields->tm_year + 1900) * 10000 + (fields->tm_mon + 1) * 100 + fields->tm_mday;
}

// Reads every result of a procedure call, so that the connection can run the next statement.
void drainResults(dbc::PreparedStatement& statement, dbc::ResultSetPtr rows)
{
    // The current result set is released before the statement moves on to the next one. The loop
    // body is empty because the results themselves are not needed, only the end of them.
    rows.reset();
    while (statement.nextResultSet())
    {
    }
}

// A missing process gives -1, the value the callers test for before they use the id in a query or
// a row.
std::int64_t processIdOf(const std::shared_ptr<ProcessReference>& process)
{
    return process ? process->getId() : -1;
}

// Modules use 0 for "none", unlike processes with their -1. A module that has no positive id yet
// counts as none too, so a placeholder id does not reach an alarm's row.
std::int64_t imageModuleIdOf(const std::shared_ptr<ProcessReference>& process)
{
    if (!process)
        return 0;
    const std::shared_ptr<ModuleReference> module = process->getModule();
    return module && module->getId() > 0 ? module->getId() : 0;
}

}  // namespace eventwriter::writer_alarms_detail

namespace eventwriter
{

// The clock is built on the first call and lives until the program ends, so its address can be
// kept, as setMatchTimeSource does with the source it is given.
const utils::ITimeSource& alarmSystemTimeSource()
{
    static const utils::SystemTimeSource clock;
    return clock;
}

}  // namespace eventwriter

namespace alarms_detail = eventwriter::writer_alarms_detail;

// ---- Visits ----

namespace eventwriter
{

// The newest time is recorded before the age check and also while the filter is off, so an alarm
// that is then dropped still moves it forward. An alarm exactly at the threshold is kept; one tick
// earlier is too old.
bool SqlWriterWorker::alarmTooOld(std::int64_t time)
{
    if (time > alarmsAgeFilter.newest)
        alarmsAgeFilter.newest = time;
    return alarmsAgeFilter.enabled && time < alarmsAgeFilter.threshold;
}

// Without a flood prevention object nothing is muted. The visits ask this after the age check, so
// an alarm that is too old is not shown to it.
bool SqlWriterWorker::floodSuppresses(const events::BaseEvent& event)
{
    return floodPrevention && floodPrevention->isMuted(event);
}

// Registers the alarm for the save steps, with no stored id yet. saveAlarms fills in the id, and
// until then storedAlarmIdOf finds no stored alarm behind the entry.
void SqlWriterWorker::rememberAlarm(const boost::uuids::uuid& alarmUuid, std::int32_t type,
                                    const std::shared_ptr<::ProcessReference>& process)
{
    // The first alarm of a UUID keeps the entry.
    eventwriter::AlarmEntry entry;
    entry.type = type;
    entry.process = process;
    alarmsByUuid.emplace(alarmUuid, std::move(entry));
}

// The first action of an alarm creates its flags as 0 and later ones add to them, so repeated
// actions change nothing. The alarm itself need not have been visited yet. The return value tells
// whether the event named an alarm at all, and visitReportIncidentEvent relies on that before it
// dereferences the UUID.
bool SqlWriterWorker::setAlarmActionBit(const std::optional<boost::uuids::uuid>& alarmUuid, std::uint32_t bit)
{
    if (!alarmUuid)
        return false;
    alarmActionFlags[*alarmUuid] |= bit;
    return true;
}

// Searches backwards, so that the latest record of the process wins. The result is a position in
// eventRecords, not a database id; findTriggeringEventId turns it into an id later, so the records
// must keep their order until saveAlarms has run. With matchSecond false, a process in second
// place counts only in records with kExecOperation.
std::int64_t SqlWriterWorker::findLastRecord(const std::shared_ptr<::ProcessReference>& process, bool matchSecond) const
{
    // Rows without a process all share the placeholder; it names no triggering event.
    if (!process || process == eventwriter::noProcessReference())
        return -1;
    // The index runs from size() down to 1 and is used as index - 1, because an unsigned counter
    // cannot go below 0 to end the loop. With three records, positions 2, 1 and 0 are tried in
    // that order.
    for (std::size_t index = eventRecords.size(); index > 0; --index)
    {
        const eventwriter::SqlEventRecord& record = eventRecords[index - 1];
        if (record.firstProcess == process)
            return static_cast<std::int64_t>(index - 1);
        if ((matchSecond || record.operationCode == alarms_detail::kExecOperation) && record.secondProcess == process)
            return static_cast<std::int64_t>(index - 1);
    }
    return -1;
}

// Finds the rule's family id, or -1 if there is none, in one of three ways: by cloud identity, by
// id and name on a migrated cloud server, or by rule id alone. It also completes the alarm,
// setting ruleId in the first case and cloudRule in the second. The visit therefore has to call it
// before it clones the alarm and before it uses ruleId as part of a key.
std::int32_t SqlWriterWorker::ruleFamilyOf(events::RuleActivatedAlarmEvent& alarm)
{
    const bool cloud = utils::isCloudServer(&configuration);
    const bool migrated = utils::isEdrDataMigrated(&configuration);
    std::shared_ptr<dbc::Connection> connection = connectionManager.getConnection(alarms_detail::kDirectReadAttempts);
    // Kept prepared on the connection: most batches carry alarms, and preparing and closing the look-up for
    // each of them cost two more round trips than the look-up itself.
    const boost::uuids::uuid ruleGuid = alarm.description ? alarm.description->ruleGuid : boost::uuids::uuid{};

    if (cloud && alarm.cloudRule)
    {
        auto statement = connection->prepareCachedStatement(
            statements.getStatement(dbc::sqlStatement<"GET_RULE_FAMILY_ID_BY_CLOUD_UUID">()));
        // The definition UUID is bound twice, at 0 and 2, since the statement has a separate
        // parameter for each place where it uses the value.
        da::bindUuidOrNull(*statement, 0, alarm.cloudRule->ruleDefinitionUuid);
        da::bindUuidOrNull(*statement, 1, alarm.cloudRule->ruleUuid);
        da::bindUuidOrNull(*statement, 2, alarm.cloudRule->ruleDefinitionUuid);
        auto rows = statement->executeQuery();
        if (!rows || !rows->next())
            return -1;
        // The cloud identity decides here: the local rule id from the database replaces whatever
        // id the event brought along.
        alarm.ruleId = rows->getInt32(0);
        return rows->getInt32(1);
    }

    if (cloud && migrated)
    {
        const std::u16string name = alarm.description ? alarm.description->name : std::u16string();
        auto statement = connection->prepareCachedStatement(
            statements.formatStatement(dbc::sqlStatement<"GET_RULE_GUID_BY_ID_AND_NAME">(),
                                       dbc::SqlFragment(std::string(1, alarms_detail::kLikeEscape))));
        statement->setInt32(0, alarm.ruleId);
        statement->setString(1, alarms_detail::likePatternOf(name));
        statement->setInt32(2, alarm.ruleId);
        statement->setWString(3, name);
        auto rows = statement->executeQuery();
        // Several rules can match the id and the name pattern. If the alarm carries a rule GUID,
        // rows are skipped until one has that definition; without a GUID the first row is taken.
        while (rows && rows->next())
        {
            const boost::uuids::uuid definition = da::readUuidOrNil(*rows, 0);
            if (ruleGuid.is_nil() || definition == ruleGuid)
            {
                alarm.cloudRule = events::CloudRuleIdentity{definition, da::readUuidOrNil(*rows, 1)};
                return rows->getInt32(2);
            }
        }
        // The rule was not found, but its GUID is known. It is kept as the rule part of an
        // identity with a nil definition, so the alarm still carries a reference to its rule even
        // though the family is -1.
        if (!ruleGuid.is_nil())
            alarm.cloudRule = events::CloudRuleIdentity{boost::uuids::uuid{}, ruleGuid};
        return -1;
    }

    auto statement = connection->prepareCachedStatement(
        statements.getStatement(dbc::sqlStatement<"GET_RULE_FAMILY_AND_GUID_BY_RULE_ID">()));
    statement->setInt32(0, alarm.ruleId);
    auto rows = statement->executeQuery();
    if (!rows || !rows->next())
    {
        reporting.error("Alarm was triggered by nonexistent rule (id {})", alarm.ruleId);
        return -1;
    }
    const std::int32_t family = rows->getInt32(0);
    // An id alone is not enough when the event also names a GUID: if the two disagree, the id
    // belongs to another rule, and the alarm must not be filed under that rule's family.
    if (!ruleGuid.is_nil() && da::readUuidOrNil(*rows, 1) != ruleGuid)
    {
        reporting.error("Alarm was triggered by rule (id {}) with invalid guid", alarm.ruleId);
        return -1;
    }
    return family;
}

// Answers whether the rule has already raised an alarm for this process, first from
// alarmedProcesses and then from the database. The first question about a rule and process notes
// the key even if no alarm is found, with id -1, so a second alarm in the batch gets true without
// another query. saveAlarms reads the same map and replaces the -1 with the real id. Rules that
// allow several alarms per process bypass all of this.
bool SqlWriterWorker::filterOutMultipleAlarmsPerProcess(const events::RuleActivatedAlarmEvent& alarm,
                                                        const std::shared_ptr<::ProcessReference>& process)
{
    if (alarm.allowMultipleAlarmsPerProcess)
        return false;
    const eventwriter::AlarmedProcessKey key{alarm.ruleId, process};
    if (alarmedProcesses.find(key) != alarmedProcesses.end())
        return true;
    std::int32_t existing = -1;
    const std::int64_t processId = alarms_detail::processIdOf(process);
    // A process without a database id cannot have stored alarms, so the query is left out and only
    // the key is noted.
    if (processId != -1)
    {
        retrySqlCall([&](dbc::Connection* connection) {
            // The call may run several times. Resetting the result here keeps an id read by a
            // failed attempt from surviving into the next one.
            existing = -1;
            auto statement = connection->prepareStatement(
                statements.getStatement(dbc::sqlStatement<"GET_UNIQUE_PER_PROCESS_RULE_ALARM">()));
            statement->setInt32(0, static_cast<std::int32_t>(events::AlarmType::RuleActivated));
            statement->setInt64(1, processId);
            statement->setInt32(2, alarm.ruleId);
            statement->setInt32(3, 0);
            statement->setBool(4, alarm.isOperationEvaluated.value_or(true));
            // An id of -1 does not tell rules apart, so the name is bound as well in that case.
            // For any other id the name parameter is null.
            if (alarm.ruleId == -1 && alarm.description)
                statement->setWString(5, alarm.description->name);
            else
                statement->setNull(5);
            auto rows = statement->executeQuery();
            if (rows && rows->next())
                existing = rows->getInt32(0);
        });
    }
    alarmedProcesses[key] = eventwriter::AlarmedProcess{existing, false};
    return existing != -1;
}

// Checks the alarm in order of age, rule and flood, then ties it to its triggering event and
// queues a clone for saveAlarms. It returns false only when eventPass refuses the event; an alarm
// dropped by one of the other checks counts as handled.
bool SqlWriterWorker::visitRuleActivatedAlarmEvent(events::RuleActivatedAlarmEvent* event)
{
    if (!eventPass())
        return false;
    const std::int64_t time = alarms_detail::ticksOf(event->timestamp);
    if (alarmTooOld(time))
        return true;
    const std::int32_t family = ruleFamilyOf(*event);
    // An unknown family drops the alarm only if it has no cloud identity and the data is not
    // migrated. In the other cases the row goes on with family -1, and saveAlarms does not treat
    // such a row as a repeat from its own memory.
    if (!utils::isEdrDataMigrated(&configuration) && !event->cloudRule && family == -1)
        return true;
    if (floodSuppresses(*event))
        return true;

    std::shared_ptr<::ProcessReference> process =
        getMarkedProcessReference(alarms_detail::ruleAlarmProcess(*event), time, true);
    const std::int64_t trigger = findLastRecord(process, false);
    // The triggering record is kept and marked, so that a later drop rule cannot filter it out.
    // This is done for the first alarm of a rule on a process, not for repeats. The test for a
    // repeat runs only if a record was found, because && stops at the first false.
    if (trigger != -1 && !filterOutMultipleAlarmsPerProcess(*event, process))
    {
        eventwriter::SqlEventRecord& record = eventRecords[static_cast<std::size_t>(trigger)];
        setEventFilteredOut(record, false);
        record.alarmContext = 1;
    }
    // The row is queued for a repeated alarm as well. saveAlarms decides whether it is written and
    // notes which stored alarm it duplicates; completeFloodPrevention and the correction of the
    // hit counts depend on that.
    eventwriter::AlarmRuleRow row;
    row.alarm = event->clone();
    row.process = process;
    row.triggerIndex = trigger;
    row.familyId = family;
    ruleAlarmRows.push_back(std::move(row));
    rememberAlarm(alarms_detail::ruleAlarmUuid(*event), static_cast<std::int32_t>(event->alarmType), process);
    return true;
}

// Works like collectDetection but takes the module from the malware's own hash and path rather
// than from the image of the process. The module is looked up only for an active module with a
// hash; otherwise the row has none and saveAlarms passes module id 0.
bool SqlWriterWorker::visitMalwareAlarmEvent(events::MalwareAlarmEvent* event)
{
    if (!eventPass())
        return false;
    const std::int64_t time = alarms_detail::ticksOf(event->timestamp);
    if (alarmTooOld(time) || floodSuppresses(*event))
        return true;
    eventwriter::AlarmDetectionRow row;
    row.process = getMarkedProcessReference(event->process.get(), time, true);
    if (event->isActiveModule && !event->malwareHash.empty())
        row.module =
            lookupModule(time, event->malwareHash, false, false, event->malwarePath.path, event->pathSourceField);
    if (row.module)
        feedModuleStatistics(*event, row.module);
    feedProcessStatistics(*event, row.process);
    row.alarm = event->clone();
    rememberAlarm(event->alarmUuid, static_cast<std::int32_t>(event->alarmType), row.process);
    malwareAlarmRows.push_back(std::move(row));
    return true;
}

// The shared path of the exploit, firewall, blocked address and crypto blocker alarms. The caller
// picks the queue, and saveAlarms casts the rows of each queue to one fixed alarm type, so a queue
// must receive no other type. hasSecondParty is separate from the pointer because a kind of alarm
// that has a second process may still come without its description.
bool SqlWriterWorker::collectDetection(events::AlarmEvent& event, events::ProcessInfo* secondParty, bool hasSecondParty,
                                       WriterQueue<eventwriter::AlarmDetectionRow>& rows)
{
    if (!eventPass())
        return false;
    const std::int64_t time = alarms_detail::ticksOf(event.timestamp);
    if (alarmTooOld(time) || floodSuppresses(event))
        return true;
    eventwriter::AlarmDetectionRow row;
    row.process = getMarkedProcessReference(event.process.get(), time, true);
    if (hasSecondParty)
        row.secondProcess = getMarkedProcessReference(secondParty, time, true);
    feedStatistics(event, row.process ? row.process->getModule() : nullptr, row.process);
    // The row keeps a clone of its own, because it is used in the save step, after the visit has
    // returned.
    row.alarm = event.clone();
    rememberAlarm(event.alarmUuid, static_cast<std::int32_t>(event.alarmType), row.process);
    rows.push_back(std::move(row));
    return true;
}

bool SqlWriterWorker::visitExploitDetectedAlarmEvent(events::ExploitDetectedAlarmEvent* event)
{
    return collectDetection(*event, event->targetProcess.get(), true, exploitAlarmRows);
}

bool SqlWriterWorker::visitFirewallDetectionAlarmEvent(events::FirewallDetectionAlarmEvent* event)
{
    return collectDetection(*event, nullptr, false, firewallAlarmRows);
}

bool SqlWriterWorker::visitBlockedAddressAlarmEvent(events::BlockedAddressAlarmEvent* event)
{
    return collectDetection(*event, nullptr, false, blockedAddressAlarmRows);
}

bool SqlWriterWorker::visitCryptoBlockerDetectionAlarmEvent(events::CryptoBlockerDetectionAlarmEvent* event)
{
    return collectDetection(*event, event->victimProcess.get(), true, cryptoBlockerAlarmRows);
}

// Passes the hits of rules and exclusions on to the delayed writer, if there is one. For a
// disabled exclusion it also keeps a running total, from which notifyDisabledExclusionHits decides
// whether to suggest enabling it.
bool SqlWriterWorker::visitRuleHitCount(events::RuleHitCount* event)
{
    if (!collectRuleHitCounts || !eventPass())
        return false;
    if (alarmTooOld(alarms_detail::ticksOf(event->timestamp)))
        return true;
    auto* hitCounts = delayedWriters ? dynamic_cast<eventwriter::ISqlRulesHitCountWriter*>(
                                           delayedWriters->get(eventwriter::SqlDelayedWriters::RulesHitCount))
                                     : nullptr;
    if (!event->isExclusion)
    {
        if (hitCounts)
            hitCounts->addRuleHits(event->ruleId, event->count);
        return true;
    }
    if (hitCounts)
        hitCounts->addExclusionHits(event->ruleId, event->count);
    if (event->isEnabled)
        return true;
    auto found = disabledExclusionHits.find(event->ruleId);
    // The stored count is read once per exclusion, at its first hit, and later hits are added in
    // memory. With 40 stored and two events of 3 and 2 hits, the total is 45. A missing row or a
    // null counts as 0. The map is emptied after the notification, so the next batch reads the
    // stored value again.
    if (found == disabledExclusionHits.end())
    {
        std::int64_t stored = 0;
        std::shared_ptr<dbc::Connection> connection =
            connectionManager.getConnection(alarms_detail::kDirectReadAttempts);
        auto statement = connection->prepareStatement(
            statements.getStatement(dbc::sqlStatement<"GET_DISABLED_EXCLUSIONS_HITCOUNT">()));
        statement->setInt32(0, event->ruleId);
        auto rows = statement->executeQuery();
        if (rows && rows->next() && !rows->isNull(0))
            stored = rows->getInt64(0);
        found = disabledExclusionHits.emplace(event->ruleId, eventwriter::AlarmExclusionHits{stored, {}}).first;
    }
    found->second.count += event->count;
    // Links the hit to the rule alarm queued last before it. The position stays valid because
    // ruleAlarmRows only grows until saveSandvaultSubmissions clears it;
    // notifyDisabledExclusionHits has to run before that.
    if (!ruleAlarmRows.empty())
        found->second.ruleAlarmRows.push_back(ruleAlarmRows.size() - 1);
    return true;
}

// Applies to the latest record, so the event must directly follow the record it is meant for.
// Without records there is nothing to filter, and the event still counts as handled.
bool SqlWriterWorker::visitDropEvent(events::DropEvent*)
{
    if (!eventPass() || eventFilterMask == alarms_detail::kAllEventsFiltered)
        return false;
    // The triggering event of an alarm stays, whatever a later rule says.
    if (!eventRecords.empty() && eventRecords.back().alarmContext == 0)
        setEventFilteredOut(eventRecords.back(), true);
    return true;
}

// The counterpart of visitDropEvent: it makes sure that the latest record is stored. It does
// nothing while the filter mask is 0, or when store events are switched off.
bool SqlWriterWorker::visitStoreEvent(events::StoreEvent* event)
{
    if (!eventPass() || eventFilterMask == 0 || !handleStoreEvents)
        return false;
    if (eventRecords.empty())
        return true;
    eventwriter::SqlEventRecord& record = eventRecords.back();
    // An event with an explicit false here keeps only records with one of the three process
    // operation codes; others stay as they are. A missing value is treated like true and does not
    // restrict anything.
    if (event->isOperationEvaluated && !*event->isOperationEvaluated)
    {
        const std::uint8_t code = record.operationCode;
        if (code != alarms_detail::kExecOperation && code != alarms_detail::kStartThroughParent &&
            code != alarms_detail::kRunningThroughParent)
            return true;
    }
    setEventFilteredOut(record, false);
    return true;
}

bool SqlWriterWorker::visitBlockProcessExecutableEvent(events::BlockProcessExecutableEvent* event)
{
    std::uint32_t bit = event->shouldClean ? alarms_detail::kBlockProcessClean : alarms_detail::kBlockProcess;
    // The parent's bits replace the process's own bits, so one event sets exactly one of the four.
    if (event->blockParentProcess)
        bit = event->shouldClean ? alarms_detail::kBlockParentClean : alarms_detail::kBlockParent;
    return setAlarmActionBit(event->alarmUuid, bit);
}

bool SqlWriterWorker::visitBlockModuleEvent(events::BlockModuleEvent* event)
{
    return setAlarmActionBit(event->alarmUuid,
                             event->shouldClean ? alarms_detail::kBlockModuleClean : alarms_detail::kBlockModule);
}

bool SqlWriterWorker::visitBlockProcessSuspiciousModulesEvent(events::BlockProcessSuspiciousModulesEvent* event)
{
    return setAlarmActionBit(event->alarmUuid, event->shouldClean ? alarms_detail::kBlockSuspiciousClean
                                                                  : alarms_detail::kBlockSuspicious);
}

bool SqlWriterWorker::visitKillProcessEvent(events::KillProcessEvent* event)
{
    std::uint32_t bit =
        event->isKilledDueToHighRiskScore ? alarms_detail::kKillProcessRisk : alarms_detail::kKillProcess;
    if (event->isParentProcess)
        bit = event->isKilledDueToHighRiskScore ? alarms_detail::kKillParentRisk : alarms_detail::kKillParent;
    return setAlarmActionBit(event->alarmUuid, bit);
}

bool SqlWriterWorker::visitShutdownEvent(events::ShutdownEvent* event)
{
    return setAlarmActionBit(event->alarmUuid, alarms_detail::kShutdown);
}

bool SqlWriterWorker::visitLogOutEvent(events::LogOutEvent* event)
{
    return setAlarmActionBit(event->alarmUuid, alarms_detail::kLogOut);
}

bool SqlWriterWorker::visitRebootEvent(events::RebootEvent* event)
{
    return setAlarmActionBit(event->alarmUuid, alarms_detail::kReboot);
}

bool SqlWriterWorker::visitSubmitToSandvaultEvent(events::SubmitToSandvaultEvent* event)
{
    if (!event->alarmUuid)
        return false;
    // The target chooses the bit: 0 for the process, 1 for its parent, 2 for the module. Any other
    // target is accepted without leaving a mark in the flags.
    switch (event->target)
    {
    case 0:
        return setAlarmActionBit(event->alarmUuid, alarms_detail::kSandvaultProcess);
    case 1:
        return setAlarmActionBit(event->alarmUuid, alarms_detail::kSandvaultParent);
    case 2:
        return setAlarmActionBit(event->alarmUuid, alarms_detail::kSandvaultModule);
    default:
        return true;
    }
}

// Leaves two traces: the bit in the alarm's flags and an entry with process and amount.
// writeRiskScores stores the entry once the alarm has its id, together with the same bit, so that
// process and parent can be told apart there.
bool SqlWriterWorker::visitRiskScoreIncreasedEvent(events::RiskScoreIncreasedEvent* event)
{
    if (!event->alarmUuid)
        return false;
    const std::uint32_t bit =
        event->isParentProcess ? alarms_detail::kRiskScoreParent : alarms_detail::kRiskScoreProcess;
    eventwriter::AlarmRiskScore score;
    score.process = getMarkedProcessReference(static_cast<events::BaseEvent&>(*event).process.get(),
                                              alarms_detail::ticksOf(event->timestamp), false);
    score.increase = static_cast<std::int32_t>(event->increase);
    score.actionBit = bit;
    riskScores.emplace(*event->alarmUuid, std::move(score));
    return setAlarmActionBit(event->alarmUuid, bit);
}

// Updates the database during the visit instead of waiting for a save step, so the isolation
// status does not depend on whether the alarm is stored. For the same reason it returns true even
// if the event has no alarm UUID. Computer id 0 is used when there is no node.
bool SqlWriterWorker::visitIsolationByRuleEvent(events::IsolationByRuleEvent* event)
{
    const std::int32_t computerId = node ? node->getId() : 0;
    retrySqlCall([&](dbc::Connection* connection) {
        auto statement = connection->prepareStatement(
            statements.getStatement(dbc::sqlStatement<"UPDATE_MACHINE_ISOLATION_STATUS_BY_RULE">()));
        statement->setInt32(0, computerId);
        statement->executeUpdate();
    });
    setAlarmActionBit(event->alarmUuid, alarms_detail::kIsolation);
    return true;
}

bool SqlWriterWorker::visitReportIncidentEvent(events::ReportIncidentEvent* event)
{
    if (!eventPass())
        return false;
    if (alarmTooOld(alarms_detail::ticksOf(event->timestamp)))
        return true;
    // A true result proves that the UUID is present, so it can be dereferenced in the next line.
    // The rule ids gathered here are assigned to the alarm by assignIncidentRulesToDetections,
    // inside the transaction of saveAlarms. The incidents writer gets the report in either case.
    if (setAlarmActionBit(event->alarmUuid, alarms_detail::kReportIncident))
        reportedIncidents[*event->alarmUuid].push_back(event->ruleId);
    if (incidentsWriter)
        incidentsWriter->consume(*event);
    return true;
}

bool SqlWriterWorker::visitAttachAlarmsToIncidentEvent(events::AttachAlarmsToIncidentEvent* event)
{
    if (incidentsWriter)
        incidentsWriter->consume(*event);
    return true;
}

bool SqlWriterWorker::visitRuleMarkedSuspiciousModuleEvent(events::RuleMarkedSuspiciousModuleEvent* event)
{
    auto& base = static_cast<events::BaseEvent&>(*event);
    std::shared_ptr<::ProcessReference> process =
        getProcessReference(base.process.get(), alarms_detail::ticksOf(event->timestamp), 0);
    if (!process)
        return false;
    // The process's suspicious modules are stored with the per-process records, from its latest description.
    setProcessSuspiciousModules(process, base.process);
    setAlarmActionBit(event->alarmUuid, alarms_detail::kSuspiciousModule);
    return true;
}

// Two alarms are involved. alarmToResolve is the one to be closed, while alarmUuid is the one
// whose rule took the action and which gets the bit. The false means "not yet stored as resolved":
// saveAlarms hands the map to its writer, and resolveAlarms skips the update for entries that have
// become true.
bool SqlWriterWorker::visitMarkAsResolvedEvent(events::MarkAsResolvedEvent* event)
{
    resolvedAlarms.emplace(event->alarmToResolve, false);
    setAlarmActionBit(event->alarmUuid, alarms_detail::kResolved);
    return true;
}

bool SqlWriterWorker::visitMarkAsCompromisedEvent(events::MarkAsCompromisedEvent* event)
{
    if (!eventPass())
        return false;
    std::shared_ptr<::ProcessReference> process = getMarkedProcessReference(
        static_cast<events::BaseEvent&>(*event).process.get(), alarms_detail::ticksOf(event->timestamp), false);
    if (!process || process == eventwriter::noProcessReference())
        return true;
    // The mark points at the process's latest record of the batch, where there is one.
    std::int64_t lastRecord = -1;
    // The condition tests i before it lowers it, so the body sees size() - 1 down to 0. Unlike
    // findLastRecord with matchSecond false, this search accepts the second process of any record.
    for (std::size_t i = eventRecords.size(); i-- > 0;)
    {
        const eventwriter::SqlEventRecord& record = eventRecords[i];
        if (record.firstProcess == process || record.secondProcess == process)
        {
            lastRecord = static_cast<std::int64_t>(i);
            break;
        }
    }
    markProcessCompromised(process, lastRecord, event->clone());
    return true;
}

bool SqlWriterWorker::visitDiagnosticEvent(events::DiagnosticEvent* event)
{
    // Without an alarm UUID the report could not be tied to a stored alarm, and saveDiagnosticData
    // keeps only reports whose alarm was stored.
    if (!event->alarmUuid)
        return true;
    eventwriter::AlarmDiagnosticReport report;
    // The text is moved, not copied, so the event gives up its report. The clear() after it puts
    // the moved-from string into a defined, empty state.
    report.report = std::move(event->report);
    event->report.clear();
    report.time = alarms_detail::ticksOf(event->timestamp);
    report.alarmUuid = *event->alarmUuid;
    diagnostics.emplace(event->taskId, std::move(report));
    return true;
}

bool SqlWriterWorker::visitRuleMatchedSequenceStepEvent(events::RuleMatchedSequenceStepEvent* event)
{
    eventwriter::AlarmRuleMatch row;
    row.ruleId = event->ruleId;
    row.alarmUuid = event->alarmUuid;
    row.aggregateHash = event->aggregateHash;
    row.triggerTime = alarms_detail::ticksOf(event->triggerTime);
    row.sequenceStepCount = event->sequenceStepCount;
    row.currentStep = event->currentStep;
    sequenceStepRows.push_back(row);
    return true;
}

// Fills the same kind of row as a sequence step but leaves the two step fields at their defaults.
// The kind number that saveRuleMatches writes separates the two in the table.
bool SqlWriterWorker::visitRuleMatchedThresholdHitEvent(events::RuleMatchedThresholdHitEvent* event)
{
    eventwriter::AlarmRuleMatch row;
    row.ruleId = event->ruleId;
    row.alarmUuid = event->alarmUuid;
    row.aggregateHash = event->aggregateHash;
    row.triggerTime = alarms_detail::ticksOf(event->triggerTime);
    thresholdHitRows.push_back(row);
    return true;
}

// Every action is queued, but only sandvault submissions are marked as such;
// saveSandvaultSubmissions passes over the rest. The hash key is optional, so its presence is kept
// in a flag of its own.
bool SqlWriterWorker::visitActionTakenEvent(events::ActionTakenEvent* event)
{
    eventwriter::AlarmActionTaken row;
    row.subjectId = event->subjectId;
    row.status = event->actionStatus;
    row.time = alarms_detail::ticksOf(event->timestamp);
    if (const auto* submission = std::get_if<events::SandvaultSubmission>(&event->action))
    {
        row.submission = true;
        if (submission->submissionHashKey)
        {
            row.hasHashKey = true;
            row.hashKey = *submission->submissionHashKey;
        }
    }
    actionTakenRows.push_back(row);
    return true;
}

bool SqlWriterWorker::visitExclusionFalseNegativeEvent(events::ExclusionFalseNegativeEvent* event)
{
    // This event is only logged. Leaving early spares the conversion of the path and UUIDs when
    // debug messages are off.
    if (!reporting.passes(Debug))
        return true;
    const auto& process = static_cast<events::BaseEvent&>(*event).process;
    const std::string imagePath = process ? utils::toUtf8(process->imagePath.toString(false)) : std::string();
    const std::string exclusion = event->cloudRule
                                      ? fmt::format("{}/{}", utils::toUuidString(event->cloudRule->ruleDefinitionUuid),
                                                    utils::toUuidString(event->cloudRule->ruleUuid))
                                      : fmt::format("{}", event->ruleId);
    reporting.debug("Potential exclusion false negative, computerId: {}, imagePath: {}, exclusionId: {}, alarmUuid: {}",
                    event->clientId, imagePath, exclusion,
                    utils::toUuidString(event->alarmUuid.value_or(boost::uuids::uuid{})));
    return true;
}

void SqlWriterWorker::setMatchTimeSource(const utils::ITimeSource& timeSource)
{
    // Only the address is kept, so the source has to outlive its use by this worker. It supplies
    // "now" for the expiry of rule matches and for the lifetime of sandvault submissions.
    matchTimeSource = &timeSource;
}

// ---- Save steps ----

std::int32_t SqlWriterWorker::storedAlarmIdOf(const boost::uuids::uuid& alarmUuid) const
{
    // Gives 0 both for a UUID the batch does not know and for an alarm that was not stored, such
    // as a repeat. Results mean something only between saveAlarms, which sets the ids, and
    // saveSandvaultSubmissions, which clears the map.
    const auto found = alarmsByUuid.find(alarmUuid);
    if (found == alarmsByUuid.end() || found->second.storedId <= 0)
        return 0;
    return found->second.storedId;
}

std::int64_t SqlWriterWorker::findTriggeringEventId(dbc::Connection& connection, std::int64_t batchIndex,
                                                    std::int64_t triggerTime,
                                                    const std::shared_ptr<::ProcessReference>& process)
{
    // An event of this batch already has its position, so its id can be read from the record. The
    // records must therefore be saved before the alarms. A record without a positive id gives 0,
    // and no older event is searched for in its place.
    if (batchIndex >= 0 && static_cast<std::size_t>(batchIndex) < eventRecords.size())
    {
        const std::int64_t id = eventRecords[static_cast<std::size_t>(batchIndex)].id;
        return id > 0 ? id : 0;
    }
    const std::int64_t processId = alarms_detail::processIdOf(process);
    // Past this check the process is known to exist, since processIdOf returns -1 for a null
    // pointer, and getParent() can be called on it.
    if (processId == -1)
        return 0;
    const std::shared_ptr<::ProcessReference> parent = process->getParent();
    const std::int64_t parentId = parent ? parent->getId() : -1;
    const std::optional<std::int32_t> day = alarms_detail::utcDayNumber(triggerTime);
    if (!day)
        return 0;

    // The trigger is not in this batch, so the last event of the process is searched for in the
    // database. Events are kept in partitions by day: the first query finds the partition for the
    // UTC day of the alarm, the second looks for the event in it. A failure at any point gives 0,
    // and the alarm is stored without a triggering event.
    auto statement = connection.createStatement();
    auto partitionRows = statement->executeQuery(
        statements.formatStatement(dbc::sqlStatement<"PROC_GET_PARTITION_FOR_TIMESTAMP">(), *day));
    if (!partitionRows || !partitionRows->next() || partitionRows->isNull(0))
        return 0;
    const std::string partition = partitionRows->getString(0);
    // The name has been copied, so the result can be released. This must happen before the same
    // statement object runs the second query.
    partitionRows.reset();
    // The name comes from the database and goes into the statement text: only a plain identifier may.
    if (!dbc::SqlIdentifier::isValid(partition))
    {
        reporting.error("SqlWriter error: The partition name for the triggering event is not an identifier and is "
                        "not used");
        return 0;
    }
    const std::int32_t computerId = node ? node->getId() : 0;
    auto rows = statement->executeQuery(statements.formatStatement(
        dbc::sqlStatement<"GET_LAST_EVENT_ID">(), dbc::SqlIdentifier(partition), computerId, processId, parentId));
    if (!rows || !rows->next() || rows->isNull(0))
        return 0;
    return rows->getInt64(0);
}

// Runs inside the transaction of saveAlarms and only for a newly stored alarm, so a repeat adds no
// scores. Entries whose process has no id are skipped, because a row needs one. The entries stay
// in riskScores until the transaction has succeeded, so another attempt finds them again.
void SqlWriterWorker::writeRiskScores(dbc::Connection& connection, const boost::uuids::uuid& alarmUuid,
                                      std::int32_t alarmId)
{
    const auto [begin, end] = riskScores.equal_range(alarmUuid);
    if (begin == end)
        return;
    auto statement = connection.prepareStatement(statements.getStatement(dbc::sqlStatement<"INSERT_RISK_SCORE">()));
    for (auto score = begin; score != end; ++score)
    {
        const std::int64_t processId = alarms_detail::processIdOf(score->second.process);
        if (processId == -1)
            continue;
        statement->setInt32(0, alarmId);
        statement->setInt64(1, processId);
        statement->setInt32(2, score->second.increase);
        statement->setInt32(3, static_cast<std::int32_t>(score->second.actionBit));
        statement->executeUpdate();
    }
}

// Runs after all alarms of the attempt are written, because it needs their ids. Reports for alarms
// that were not stored are passed over. A duplicate key is accepted as already done; any other
// error is thrown on, so that the surrounding transaction fails as a whole.
void SqlWriterWorker::assignIncidentRulesToDetections(dbc::Connection& connection)
{
    for (const auto& [alarmUuid, ruleIds] : reportedIncidents)
    {
        const std::int32_t alarmId = storedAlarmIdOf(alarmUuid);
        if (alarmId <= 0)
            continue;
        for (const std::int32_t ruleId : ruleIds)
        {
            auto statement = connection.prepareStatement(
                statements.getStatement(dbc::sqlStatement<"ASSIGN_INCIDENT_RULE_TO_DETECTION">()));
            statement->setInt32(0, alarmId);
            statement->setInt32(1, ruleId);
            try
            {
                statement->executeUpdate();
            }
            catch (const dbc::SQLException& e)
            {
                // The rule is assigned already (an earlier attempt or another report of the same rule).
                if (!e.isDuplicateKey())
                    throw;
            }
        }
    }
}

void SqlWriterWorker::saveAlarms()
{
    if (ruleAlarmRows.empty() && malwareAlarmRows.empty() && exploitAlarmRows.empty() && firewallAlarmRows.empty() &&
        blockedAddressAlarmRows.empty() && cryptoBlockerAlarmRows.empty())
        return;

    rules::AlarmComputerNode computer;
    computer.id = node ? node->getId() : 0;
    // Counted by the last, successful attempt only: a failed one must not take a hit back twice.
    std::vector<std::int32_t> hitsTakenBack;
    // The writer shares the translations' area; the front owns it and outlives the step.
    const std::shared_ptr<da::IContentTranslationsData> translations(std::shared_ptr<void>(), &dataAreas.translations);

    // One transaction: an attempt cut off half way (a lost connection, a deadlock) leaves no alarm behind,
    // so the next attempt stores each alarm once. What the failed attempt learnt of stored alarms goes too.
    const auto alarmedBefore = alarmedProcesses;
    // alarmsByUuid and the ids in the rows need no restoring after a failed attempt, because the
    // next one goes through all rows again and overwrites them. alarmedProcesses is different: an
    // id left from a rolled back attempt would make the next one take an unstored alarm for a
    // repeat.
    retrySqlTransaction(
        [&](dbc::Connection* connection) {
            // Each attempt starts again from the first row with a new writer; what it learns of the stored
            // alarms of a rule on a process stays in alarmedProcesses.
            rules::SqlAlarmsWriter writer(reporting, connection, configuration, &statements, alarmReporter,
                                          translations, timeSource);
            hitsTakenBack.clear();
            // The writer gets the address of the map, not a copy, and can mark an alarm that it
            // stores as resolved. resolveAlarms then reads the marks, so it has to run after this
            // step.
            writer.setPendingAlarmUuids(&resolvedAlarms);

            for (eventwriter::AlarmRuleRow& row : ruleAlarmRows)
            {
                auto& alarm = static_cast<events::RuleActivatedAlarmEvent&>(*row.alarm);
                const boost::uuids::uuid alarmUuid = alarms_detail::ruleAlarmUuid(alarm);
                const eventwriter::AlarmedProcessKey key{alarm.ruleId, row.process};
                std::int32_t duplicateOf = -1;
                bool writerFlag = false;
                row.storedAlarmId = 0;

                // If rule 7 raises two alarms on one process, the first is written, say as 500,
                // and noted under the key of rule and process. The second finds 500 here, is not
                // written, keeps storedAlarmId 0 and gets duplicateOf 500. An entry with id -1
                // means that no alarm is known yet, so the alarm goes to the writer.
                const auto alarmed = alarmedProcesses.find(key);
                if (row.familyId != -1 && !alarm.allowMultipleAlarmsPerProcess && alarmed != alarmedProcesses.end() &&
                    alarmed->second.alarmId != -1)
                {
                    duplicateOf = alarmed->second.alarmId;
                    writerFlag = alarmed->second.writerFlag;
                }
                else
                {
                    const std::int64_t eventId = findTriggeringEventId(
                        *connection, row.triggerIndex, alarms_detail::ticksOf(alarm.timestamp), row.process);
                    const std::int64_t processId = alarms_detail::processIdOf(row.process);
                    const std::int64_t moduleId = processId != -1 ? alarms_detail::imageModuleIdOf(row.process) : 0;
                    // An alarm without any action gets flags of 0 from the map, so its row carries
                    // only kStoredBit. Actions for alarms that are not rule alarms are collected
                    // in the same map but not read here.
                    const std::uint32_t flags = alarmActionFlags[alarmUuid] | alarms_detail::kStoredBit;
                    const rules::RuleAlarmWriteResult written =
                        writer.writeRuleAlarm(alarm, static_cast<std::int32_t>(flags), std::nullopt, computer,
                                              processId, moduleId, eventId, 0, row.familyId);
                    // The writer may find a repeat itself. In that case there is no new id, and
                    // existingAlarmId names the alarm that was already stored.
                    row.storedAlarmId = written.newAlarmId;
                    duplicateOf = written.existingAlarmId;
                    writerFlag = written.resolved;
                    if (!alarm.allowMultipleAlarmsPerProcess)
                    {
                        // A repeat the writer found in the database counts like one stored in this batch.
                        const std::int32_t known =
                            written.newAlarmId > 0 ? written.newAlarmId : written.existingAlarmId;
                        alarmedProcesses[key] = eventwriter::AlarmedProcess{known, written.resolved};
                    }
                    if (written.newAlarmId > 0)
                        writeRiskScores(*connection, alarmUuid, written.newAlarmId);
                }

                // An alarm that was not stored does not count as a hit.
                if (collectRuleHitCounts && row.familyId != -1 && row.storedAlarmId < 1)
                    hitsTakenBack.push_back(alarm.ruleId);
                // Publishes the outcome for the later steps, which know the alarm only by its
                // UUID.
                if (const auto entry = alarmsByUuid.find(alarmUuid); entry != alarmsByUuid.end())
                {
                    entry->second.storedId = row.storedAlarmId;
                    entry->second.duplicateOf = duplicateOf;
                    entry->second.writerFlag = writerFlag;
                }
            }

            // These alarms are not checked for repeats here, so the entry gets the returned id, no
            // duplicate and no flag. storedAlarmIdOf treats an id that is not positive as "not
            // stored".
            const auto remember = [&](const events::AlarmEvent& alarm, std::int32_t id) {
                if (const auto entry = alarmsByUuid.find(alarm.alarmUuid); entry != alarmsByUuid.end())
                {
                    entry->second.storedId = id;
                    entry->second.duplicateOf = -1;
                    entry->second.writerFlag = false;
                }
            };
            // The casts in this loop and the four after it are unchecked. They hold because the
            // visits put only clones of the matching alarm type into each queue.
            for (const eventwriter::AlarmDetectionRow& row : malwareAlarmRows)
            {
                const auto& alarm = static_cast<const events::MalwareAlarmEvent&>(*row.alarm);
                const std::int64_t moduleId = row.module && row.module->getId() > 0 ? row.module->getId() : 0;
                remember(alarm,
                         writer.writeMalwareAlarm(alarm, computer, alarms_detail::processIdOf(row.process), moduleId));
            }
            for (const eventwriter::AlarmDetectionRow& row : exploitAlarmRows)
            {
                const auto& alarm = static_cast<const events::ExploitDetectedAlarmEvent&>(*row.alarm);
                remember(alarm, writer.writeExploitAlarm(alarm, computer, alarms_detail::processIdOf(row.process),
                                                         alarms_detail::imageModuleIdOf(row.process),
                                                         alarms_detail::processIdOf(row.secondProcess)));
            }
            for (const eventwriter::AlarmDetectionRow& row : firewallAlarmRows)
            {
                const auto& alarm = static_cast<const events::FirewallDetectionAlarmEvent&>(*row.alarm);
                remember(alarm, writer.writeFirewallAlarm(alarm, computer, alarms_detail::processIdOf(row.process),
                                                          alarms_detail::imageModuleIdOf(row.process)));
            }
            for (const eventwriter::AlarmDetectionRow& row : blockedAddressAlarmRows)
            {
                const auto& alarm = static_cast<const events::BlockedAddressAlarmEvent&>(*row.alarm);
                remember(alarm,
                         writer.writeBlockedAddressAlarm(alarm, computer, alarms_detail::processIdOf(row.process),
                                                         alarms_detail::imageModuleIdOf(row.process)));
            }
            for (const eventwriter::AlarmDetectionRow& row : cryptoBlockerAlarmRows)
            {
                const auto& alarm = static_cast<const events::CryptoBlockerDetectionAlarmEvent&>(*row.alarm);
                remember(alarm, writer.writeCryptoBlockerAlarm(alarm, computer, alarms_detail::processIdOf(row.process),
                                                               alarms_detail::imageModuleIdOf(row.process),
                                                               alarms_detail::processIdOf(row.secondProcess)));
            }

            assignIncidentRulesToDetections(*connection);
            // Still part of the attempt, so that what the writer has gathered for the timeline is
            // flushed before the transaction ends.
            writer.flushTimeline();
        },
        [&] { alarmedProcesses = alarmedBefore; });

    auto* hitCounts = delayedWriters ? dynamic_cast<eventwriter::ISqlRulesHitCountWriter*>(
                                           delayedWriters->get(eventwriter::SqlDelayedWriters::RulesHitCount))
                                     : nullptr;
    if (hitCounts)
    {
        // The hits were counted when visitRuleHitCount saw them. The argument is the largest
        // unsigned 64-bit value, which equals -1 modulo 2^64, so adding it to an unsigned 64-bit
        // total lowers the total by one: 5 becomes 4. This is done after the transaction, when it
        // is certain which alarms were stored.
        for (const std::int32_t ruleId : hitsTakenBack)
            hitCounts->addRuleHits(ruleId, static_cast<std::uint64_t>(-1));
    }

    // The detections are stored; the rule alarms stay until the end of the batch.
    malwareAlarmRows.clear();
    exploitAlarmRows.clear();
    firewallAlarmRows.clear();
    blockedAddressAlarmRows.clear();
    cryptoBlockerAlarmRows.clear();
    riskScores.clear();
}

// Closes the alarms that rules asked to resolve and collects an audit record for each. The target
// can be an alarm of this batch or an older one, so the id is taken from alarmsByUuid first and
// looked up in the database only if that gives nothing. It has to follow saveAlarms, which
// supplies both the ids and the marks in the map.
void SqlWriterWorker::resolveAlarms()
{
    if (resolvedAlarms.empty())
        return;
    // A snapshot, taken once: the entries leave the batch whether or not an attempt fails half way.
    const rules::PendingAlarmUuids requests = resolvedAlarms;
    resolvedAlarms.clear();
    std::vector<ah::ActionHistoryRecord> records;
    retrySqlCall([&](dbc::Connection* connection) {
        // An attempt that failed may already have added records. Emptying the list gives each
        // alarm one audit record, however many attempts were needed.
        records.clear();
        records.reserve(requests.size());
        auto lookup = connection->prepareStatement(statements.getStatement(dbc::sqlStatement<"GET_ALARM_BY_UUID">()));
        auto resolve =
            connection->prepareStatement(statements.getStatement(dbc::sqlStatement<"UPDATE_ALARMS_RESOLUTION">()));
        for (const auto& [alarmUuid, storedResolved] : requests)
        {
            std::int32_t alarmId = storedAlarmIdOf(alarmUuid);
            if (alarmId <= 0)
            {
                da::bindUuidOrNull(*lookup, 0, alarmUuid);
                auto rows = lookup->executeQuery();
                if (rows && rows->next())
                    alarmId = rows->getInt32(0);
            }
            if (alarmId <= 0)
            {
                reporting.debug("Alarm with UUID {} not found. Auto resolve action not taken",
                                utils::toUuidString(alarmUuid));
                continue;
            }
            // An alarm stored resolved in this batch needs no second change, only its record.
            if (!storedResolved)
            {
                resolve->setInt32(0, alarms_detail::kResolvedStatus);
                resolve->setInt32(1, alarmId);
                resolve->executeUpdate();
            }
            records.emplace_back(alarmId, -1, alarms_detail::kAlarmObjectType, alarms_detail::kResolveOperation,
                                 alarms_detail::kResolveSucceeded, alarmUuid, std::nullopt);
        }
    });
    // The audit records are the area's to store, with its own retries.
    if (!records.empty())
        dataAreas.actionHistory.storeCollectedAuditRecords(records, 0);
}

// Suggests enabling a disabled exclusion when its total has reached the barrier and the exclusion
// applies to a rule that raised an alarm in this batch. A total equal to the barrier is enough. It
// reads ruleAlarmRows by position and so has to run before saveSandvaultSubmissions.
void SqlWriterWorker::notifyDisabledExclusionHits()
{
    std::shared_ptr<dbc::Connection> connection;
    for (const auto& [exclusionId, hits] : disabledExclusionHits)
    {
        if (hits.count < disabledExclusionHitCountNotificationBarrier || hits.ruleAlarmRows.empty())
            continue;
        std::vector<std::int32_t> ruleIds;
        for (const std::size_t index : hits.ruleAlarmRows)
        {
            if (index < ruleAlarmRows.size())
                ruleIds.push_back(ruleAlarmRows[index].familyId);
        }
        if (ruleIds.empty())
            continue;
        // The connection is fetched when the first exclusion really needs a query, and the others
        // then share it. A batch in which no total reaches the barrier takes none.
        if (!connection)
            connection = connectionManager.getConnection(alarms_detail::kDirectReadAttempts);
        auto statement = connection->createStatement();
        // The number of ids varies, so the list is written into the statement's text, for example
        // 12,40. The values are 32-bit integers, so the text can contain nothing but digits, minus
        // signs and commas.
        auto rows = statement->executeQuery(
            statements.formatStatement(dbc::sqlStatement<"GET_EXCLUSIONS_FOR_RULE_IDS">(),
                                       dbc::SqlFragment(fmt::format("{}", fmt::join(ruleIds, ",")))));
        bool matched = false;
        while (rows && rows->next())
        {
            if (rows->getInt32(0) == exclusionId)
            {
                matched = true;
                break;
            }
        }
        rows.reset();
        // max_element is dereferenced directly, which needs a list that is not empty; the check
        // above sees to that. Rows with an unknown family hold -1 and lose against a real id. If
        // all of them are -1, the test for ruleId > 0 stops the notification.
        const std::int32_t ruleId = *std::max_element(ruleIds.begin(), ruleIds.end());
        if (matched && ruleId > 0 && notificationHandler)
            notificationHandler->onEnableExclusionSuggestion(exclusionId, ruleId);
    }
    disabledExclusionHits.clear();
}

// Needs incidentsWriter to be set. The writer took in the events during the visits and learns the
// alarm ids only now, through the lookup. The lookup captures this worker and reads alarmsByUuid
// when it is called, so the flush belongs after saveAlarms and before the map is cleared. It gives
// -1 for an unknown UUID and otherwise the entry's storedId, which is 0 for a repeat that was not
// written.
void SqlWriterWorker::saveReportIncidents()
{
    incidentsWriter->setAlarmIdLookup([this](const boost::uuids::uuid& alarmUuid) -> std::int32_t {
        const auto found = alarmsByUuid.find(alarmUuid);
        return found == alarmsByUuid.end() ? -1 : found->second.storedId;
    });
    incidentsWriter->flush();
    reportedIncidents.clear();
}

// Works in two passes: the first stores all reports, the second checks which tasks have enough of
// them. The limit comes from the configuration, with 20 as the default, and is also passed to the
// procedure. Every report and every check has its own retry, so a failure repeats only that one.
void SqlWriterWorker::saveDiagnosticData()
{
    const std::int32_t limit = configuration.getIntAtPath("Server.DiagnosticDetectionLimit", 20);
    // Reports of alarms the batch did not store are dropped.
    std::erase_if(diagnostics, [&](const auto& entry) { return storedAlarmIdOf(entry.second.alarmUuid) <= 0; });
    for (const auto& [taskId, report] : diagnostics)
    {
        retrySqlCall([&](dbc::Connection* connection) {
            auto statement =
                connection->prepareStatement(statements.getStatement(dbc::sqlStatement<"UPDATE_DIAGNOSTIC_TASK">()));
            statement->setInt32(0, taskId);
            if (const auto fields = da::toUtcTm(utils::TimePoint(utils::Ticks(report.time))))
                statement->setDateTime(1, *fields, dbc::DateTimeKind_DateTime);
            else
                statement->setNull(1);
            statement->setInt32(2, limit);
            statement->setString(3, report.report);
            // The procedure may return several results. They are read to the end here, since the
            // connection is used again for the following statements.
            alarms_detail::drainResults(*statement, statement->executeProcedure());
        });
    }
    for (const auto& [taskId, report] : diagnostics)
    {
        retrySqlCall([&](dbc::Connection* connection) {
            auto count = connection->prepareStatement(
                statements.getStatement(dbc::sqlStatement<"GET_DIAGNOSTIC_TASK_CURRENT_NUMBER_OF_DETECTIONS">()));
            count->setInt32(0, taskId);
            auto countRows = count->executeQuery();
            if (!countRows || !countRows->next())
            {
                reporting.debug("Diagnostic task does not have stored reports, but there should be at least one");
                // Leaves only the lambda, so the loop goes on with the next task.
                return;
            }
            const std::int32_t detections = countRows->getInt32(0);
            // The first result is released before the second query starts on the same connection.
            countRows.reset();
            auto status = connection->prepareStatement(statements.getStatement(dbc::sqlStatement<"GET_TASK_STATUS">()));
            status->setInt32(0, taskId);
            auto statusRows = status->executeQuery();
            if (!statusRows || !statusRows->next())
            {
                reporting.debug("Diagnostic task does not have isActive flag, but it should have");
                return;
            }
            // Only a task that is still active can become completed here. With a limit of 20, the
            // twentieth stored detection is enough.
            if (statusRows->getBool(0) && detections >= limit)
                completedDiagnosticTasks.insert(taskId);
        });
    }
    diagnostics.clear();
}

// Reads the repetitions and the time span out of the rule's stored XML and remembers them per rule
// id. If the rule has no body, default parameters are returned but not remembered, so the next
// match asks the database again. A body that does not parse, or that is neither a sequence nor a
// threshold rule, is remembered with the defaults.
eventwriter::AlarmRuleMatchParameters SqlWriterWorker::ruleMatchParametersOf(dbc::Connection& connection,
                                                                             std::int32_t ruleId)
{
    if (const auto known = ruleMatchParameters.find(ruleId); known != ruleMatchParameters.end())
        return known->second;
    eventwriter::AlarmRuleMatchParameters parameters;
    auto statement =
        connection.prepareStatement(statements.getStatement(dbc::sqlStatement<"GET_RULE_BODY_BY_RULE_ID">()));
    statement->setInt32(0, ruleId);
    auto rows = statement->executeQuery();
    if (!rows || !rows->next() || rows->isNull(0))
        return parameters;
    const std::string xml = rows->getString(0);
    rows.reset();
    pugi::xml_document document;
    if (document.load_string(xml.c_str()))
    {
        rules::RuleMetadata metadata;
        utils::ErrorInfoList errors;
        rules::loadRuleInfo(metadata, document.child("rule"), errors);
        if (const auto* sequence = std::get_if<vqr::sequence::SequenceRuleDefinition>(&metadata.parameters))
        {
            parameters.count = static_cast<std::int32_t>(sequence->count);
            // The span is held in ticks but stored in whole seconds; the integer division drops
            // the rest, so 2.9 seconds become 2.
            parameters.spanSeconds = static_cast<std::int32_t>(sequence->maxSpan.count() / utils::kTicksPerSecond);
        }
        else if (const auto* threshold = std::get_if<vqr::threshold::ThresholdRuleDefinition>(&metadata.parameters))
        {
            parameters.count = static_cast<std::int32_t>(threshold->count);
            parameters.spanSeconds = static_cast<std::int32_t>(threshold->interval.count() / utils::kTicksPerSecond);
        }
    }
    // Kept for the following batches: a rule's stored version does not change its parameters.
    ruleMatchParameters.emplace(ruleId, parameters);
    return parameters;
}

// Stores the matches behind the alarms of this batch, for both kinds of rule. A match is written
// only if its alarm was stored, because the row refers to the alarm's id, and only if it has not
// expired. One exactly as old as the expiration interval is still written.
void SqlWriterWorker::saveRuleMatches(WriterQueue<eventwriter::AlarmRuleMatch>& rows, std::int32_t matchKind)
{
    if (rows.empty())
        return;
    // The time is taken once, so all rows are measured against the same limit however long the
    // writing takes.
    const std::int64_t now = alarms_detail::ticksOf(matchTimeSource->now());
    const std::int64_t oldest = now - vqrExpirationInterval.count();
    // The matchers read the computer of a match from its client column.
    const std::int32_t computerId = node ? node->getId() : 0;
    for (const eventwriter::AlarmRuleMatch& row : rows)
    {
        const std::int32_t alarmId = storedAlarmIdOf(row.alarmUuid);
        if (alarmId <= 0 || row.triggerTime < oldest)
            continue;
        retrySqlCall([&](dbc::Connection* connection) {
            // The matchers complete a match with its rule's repetitions and span, kept with every row.
            const eventwriter::AlarmRuleMatchParameters parameters = ruleMatchParametersOf(*connection, row.ruleId);
            auto statement =
                connection->prepareStatement(statements.getStatement(dbc::sqlStatement<"INSERT_VQR_MATCH_EVENT">()));
            statement->setInt32(0, matchKind);
            statement->setInt32(1, row.ruleId);
            statement->setInt32(2, alarmId);
            statement->setInt64(3, row.triggerTime);
            statement->setBytes(4, row.aggregateHash.data(), row.aggregateHash.size());
            statement->setInt32(5, static_cast<std::int32_t>(row.sequenceStepCount));
            statement->setInt32(6, static_cast<std::int32_t>(row.currentStep));
            statement->setInt32(7, parameters.count);
            statement->setInt32(8, parameters.spanSeconds);
            statement->setInt32(9, computerId);
            statement->executeUpdate();
        });
    }
    rows.clear();
    // clear() alone may keep the memory of a large batch; this asks for it to be given back.
    rows.shrink_to_fit();
}

void SqlWriterWorker::saveRuleMatchedSequenceStep()
{
    // The second argument is the kind stored with each row: 1 for sequence steps here, 2 for
    // threshold hits below. It is what tells the two apart in the shared table.
    saveRuleMatches(sequenceStepRows, 1);
}

void SqlWriterWorker::saveThresholdHitEvents()
{
    saveRuleMatches(thresholdHitRows, 2);
}

// Tells the flood prevention which stored alarm each UUID stands for. A new alarm gives its own
// id, and a repeat gives the id of the alarm it duplicates. An alarm that is unknown or was
// flagged as resolved by the writer gives -1. It needs floodPrevention to be set and the entries
// that saveAlarms has filled in.
void SqlWriterWorker::completeFloodPrevention()
{
    floodPrevention->complete([this](const boost::uuids::uuid& alarmUuid) -> std::int64_t {
        const auto found = alarmsByUuid.find(alarmUuid);
        if (found == alarmsByUuid.end() || found->second.writerFlag)
            return -1;
        if (found->second.storedId > 0)
            return found->second.storedId;
        return found->second.duplicateOf;
    });
}

void SqlWriterWorker::saveSandvaultSubmissions()
{
    // The alarm ids of the batch were used by every step that needed them; the rule alarms and their
    // action flags end with the batch too.
    alarmsByUuid.clear();
    ruleAlarmRows.clear();
    alarmActionFlags.clear();

    for (const eventwriter::AlarmActionTaken& row : actionTakenRows)
    {
        if (!row.submission)
            continue;
        // A status of 0 means success, and every other value counts as a failure. A failure is
        // still recorded in the module's state and in the log, but it creates no submission.
        const bool success = row.status == 0;
        // A subject id of -1 names no module, so the module's state is left alone. The hash key
        // below is handled separately, and an action can have either, both or neither.
        if (row.subjectId != -1)
        {
            retrySqlCall([&](dbc::Connection* connection) {
                auto state = connection->prepareStatement(
                    statements.getStatement(dbc::sqlStatement<"SET_MODULE_SANDVAULT_KORVAN_STATE">()));
                // The state is 1 for a module that was sent and 2 for one that failed. The time of
                // sending is set only after a success; the early return leaves just the lambda.
                // Both updates belong to one retry, so a new attempt starts again with the state.
                state->setInt32(0, success ? 1 : 2);
                state->setInt64(1, row.subjectId);
                state->executeUpdate();
                if (!success)
                    return;
                auto sentOn = connection->prepareStatement(
                    statements.getStatement(dbc::sqlStatement<"SET_MODULE_SANDVAULT_KORVAN_SENT_ON">()));
                if (const auto fields = da::toUtcTm(utils::TimePoint(utils::Ticks(row.time))))
                    sentOn->setDateTime(0, *fields, dbc::DateTimeKind_DateTime);
                else
                    sentOn->setNull(0);
                sentOn->setInt64(1, row.subjectId);
                sentOn->executeUpdate();
            });
        }
        if (row.hasHashKey)
        {
            const std::string key = utils::toHexString(row.hashKey.data(), row.hashKey.size(), false);
            reporting.info("SandvaultSubmission: hashKey: {}, success: {}", key, success ? "yes" : "no");
            if (success)
            {
                // The lifetime runs from the moment of saving, not from the time of the action:
                // now plus 28 days. The value is calculated outside the lambda, so all attempts
                // write the same expiry.
                const std::int64_t expires =
                    alarms_detail::ticksOf(matchTimeSource->now()) + alarms_detail::kSandvaultLifetimeTicks;
                retrySqlCall([&](dbc::Connection* connection) {
                    auto statement = connection->prepareStatement(
                        statements.getStatement(dbc::sqlStatement<"CREATE_SANDVAULT_SUBMISSION">()));
                    statement->setBytes(0, row.hashKey.data(), row.hashKey.size());
                    if (const auto fields = da::toUtcTm(utils::TimePoint(utils::Ticks(expires))))
                        statement->setDateTime(1, *fields, dbc::DateTimeKind_DateTime);
                    else
                        statement->setNull(1);
                    statement->executeUpdate();
                });
            }
        }
    }
    actionTakenRows.clear();
}

}  // namespace eventwriter
