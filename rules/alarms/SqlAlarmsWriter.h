#pragma once

#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "db/statements/SqlStatementId.h"
#include "rules/alarms/ISqlAlarmsWriter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace utils
{
class ConfigurationManager;
}
class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace events
{
class AlarmEvent;
class IAlarmReporter;
struct ProcessInfo;
}  // namespace events

namespace da
{
class IContentTranslationsData;
}  // namespace da

namespace dbc
{
class Connection;
class PreparedStatement;
}  // namespace dbc

namespace rules
{

// Stores alarms through the named alarm statements on one connection, one thread. Besides the rows it
// keeps a second alarm of a rule off the same process (or event), attaches reputation to rule alarms,
// records cloud rule UUIDs, counts alarms per quarter hour for the timeline and reports rule alarms.
class SqlAlarmsWriter : public ISqlAlarmsWriter
{
public:
    // Reads Server.CheckForDuplicateAlarms (default false) and Server.RuleDefinitionUuidCollecting
    // (default Server.Cloud). alarmReporter may be null (nothing is reported); time only decides which
    // alarms are recent enough for the timeline.
    SqlAlarmsWriter(IReporting& log, dbc::Connection* connection, const utils::ConfigurationManager& configuration,
                    const dbc::ISqlStatementsHandler* statements, events::IAlarmReporter* alarmReporter,
                    std::shared_ptr<da::IContentTranslationsData> dataAccess, utils::ITimeSource& time);

    RuleAlarmWriteResult writeRuleAlarm(const events::RuleActivatedAlarmEvent& alarm, std::int32_t flags,
                                        std::optional<std::int32_t> optionalValue, const AlarmComputerNode& computer,
                                        std::int64_t processId, std::int64_t reference, std::int64_t eventId,
                                        std::int32_t passThrough, std::int32_t familyId) override;
    RuleAlarmWriteResult writeRuleAlarmWithFamilyLookup(const events::RuleActivatedAlarmEvent& alarm,
                                                        std::int32_t flags, std::optional<std::int32_t> optionalValue,
                                                        const AlarmComputerNode& computer, std::int64_t processId,
                                                        std::int64_t reference, std::int64_t eventId,
                                                        std::int32_t passThrough) override;
    std::int32_t writeMalwareAlarm(const events::MalwareAlarmEvent& alarm, const AlarmComputerNode& computer,
                                   std::int64_t processId, std::int64_t reference) override;
    std::int32_t writeExploitAlarm(const events::ExploitDetectedAlarmEvent& alarm, const AlarmComputerNode& computer,
                                   std::int64_t processId, std::int64_t reference,
                                   std::int64_t targetProcessId) override;
    std::int32_t writeFirewallAlarm(const events::FirewallDetectionAlarmEvent& alarm, const AlarmComputerNode& computer,
                                    std::int64_t processId, std::int64_t reference) override;
    std::int32_t writeBlockedAddressAlarm(const events::BlockedAddressAlarmEvent& alarm,
                                          const AlarmComputerNode& computer, std::int64_t processId,
                                          std::int64_t reference) override;
    std::int32_t writeCryptoBlockerAlarm(const events::CryptoBlockerDetectionAlarmEvent& alarm,
                                         const AlarmComputerNode& computer, std::int64_t processId,
                                         std::int64_t reference, std::int64_t victimProcessId) override;
    void flushTimeline() override;
    void setPendingAlarmUuids(PendingAlarmUuids* pending) override { m_pending = pending; }
    void setAlarmReporting(bool enabled) override { m_alarmReporting = enabled; }

    // The alarm category stored beside the type; subValue is the malware type for malware alarms.
    static std::int32_t alarmCategory(std::int32_t alarmType, std::int32_t subValue);

private:
    struct TimelineCounts
    {
        std::uint32_t ruleAlarms = 0;
        std::uint32_t otherAlarms = 0;
    };
    struct InsertResult
    {
        std::int32_t id = 0;
        bool resolved = false;
    };

    dbc::PreparedStatement& statement(ESqlStatement id);
    void checkDuplicate(const boost::uuids::uuid& alarmUuid);
    // Binds the 13 leading parameters of the insert.
    void bindPrefix(dbc::PreparedStatement& insert, const events::AlarmEvent& alarm, const events::ProcessInfo* process,
                    const boost::uuids::uuid& alarmUuid, std::int32_t subValue, const AlarmComputerNode& computer,
                    std::int64_t processId, std::int64_t reference, std::int32_t passThrough);
    // Binds the kind parameters as a detection without any kind values has them.
    void bindKindDefaults(dbc::PreparedStatement& insert, const events::ProcessInfo* process);
    InsertResult executeInsert(dbc::PreparedStatement& insert);
    // The generic insert of a detection alarm that is not a rule alarm: the leading parameters and the kind
    // defaults, then bindKind's own values of the kind, the insert and the timeline count. Returns the id of
    // the stored alarm.
    std::int32_t insertDetectionAlarm(const events::AlarmEvent& alarm, std::int32_t subValue,
                                      const AlarmComputerNode& computer, std::int64_t processId, std::int64_t reference,
                                      const std::function<void(dbc::PreparedStatement&)>& bindKind);
    void countInTimeline(utils::TimePoint time, std::int32_t alarmType);
    std::int64_t timelineStartTicks();
    void attachReputation(const events::RuleActivatedAlarmEvent& alarm, std::int32_t alarmId);

    IReporting& m_log;
    dbc::Connection* m_connection;
    const dbc::ISqlStatementsHandler* m_statements;
    events::IAlarmReporter* m_alarmReporter;
    std::shared_ptr<da::IContentTranslationsData> m_dataAccess;
    utils::ITimeSource& m_time;
    bool m_checkForDuplicates = false;
    bool m_ruleUuidCollecting = false;
    std::unordered_map<std::int32_t, TimelineCounts> m_timeline;
    bool m_timelineFlushed = false;
    // The timeline's start, read once for the writer's alarms: the writer lives for one transaction.
    std::optional<std::int64_t> m_timelineStart;
    bool m_alarmReporting = true;
    PendingAlarmUuids* m_pending = nullptr;
    std::unordered_map<ESqlStatement, std::shared_ptr<dbc::PreparedStatement>> m_held;
};

}  // namespace rules
