#pragma once

#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace events
{
class RuleActivatedAlarmEvent;
class MalwareAlarmEvent;
class ExploitDetectedAlarmEvent;
class FirewallDetectionAlarmEvent;
class BlockedAddressAlarmEvent;
class CryptoBlockerDetectionAlarmEvent;
}  // namespace events

namespace rules
{

// The computer an alarm belongs to, as the alarm rows and the alarm reports name it.
struct AlarmComputerNode
{
    std::int32_t id = 0;                // the computer's node id
    boost::uuids::uuid computerUuid{};  // nil when unknown
};

// What storing a rule alarm gave: the insert's second column (the alarm was stored resolved), the id
// of an alarm of the same rule that already existed (-1 when none) and the new alarm's id (0 when none).
struct RuleAlarmWriteResult
{
    bool resolved = false;
    std::int32_t existingAlarmId = -1;
    std::int32_t newAlarmId = 0;
};

// Alarm UUIDs the console decided on before the alarms arrived; the writer sets an entry's flag when
// it stores that alarm. Owned by the caller.
using PendingAlarmUuids = std::unordered_map<boost::uuids::uuid, bool, boost::hash<boost::uuids::uuid>>;

// Turns alarm events into alarm rows on one connection. Database errors propagate to the caller, which
// retries or abandons its batch.
class ISqlAlarmsWriter
{
public:
    virtual ~ISqlAlarmsWriter() = default;

    // familyId is -1 when the rule has none; passThrough goes to the unique lookup and the row.
    virtual RuleAlarmWriteResult writeRuleAlarm(const events::RuleActivatedAlarmEvent& alarm, std::int32_t flags,
                                                std::optional<std::int32_t> optionalValue,
                                                const AlarmComputerNode& computer, std::int64_t processId,
                                                std::int64_t reference, std::int64_t eventId, std::int32_t passThrough,
                                                std::int32_t familyId) = 0;
    // As writeRuleAlarm, with the family id read from the rule's stored row (0 when there is none).
    virtual RuleAlarmWriteResult writeRuleAlarmWithFamilyLookup(const events::RuleActivatedAlarmEvent& alarm,
                                                                std::int32_t flags,
                                                                std::optional<std::int32_t> optionalValue,
                                                                const AlarmComputerNode& computer,
                                                                std::int64_t processId, std::int64_t reference,
                                                                std::int64_t eventId, std::int32_t passThrough) = 0;
    // The detection kinds answer the new alarm's id (0 when the insert gave none).
    virtual std::int32_t writeMalwareAlarm(const events::MalwareAlarmEvent& alarm, const AlarmComputerNode& computer,
                                           std::int64_t processId, std::int64_t reference) = 0;
    virtual std::int32_t writeExploitAlarm(const events::ExploitDetectedAlarmEvent& alarm,
                                           const AlarmComputerNode& computer, std::int64_t processId,
                                           std::int64_t reference, std::int64_t targetProcessId) = 0;
    virtual std::int32_t writeFirewallAlarm(const events::FirewallDetectionAlarmEvent& alarm,
                                            const AlarmComputerNode& computer, std::int64_t processId,
                                            std::int64_t reference) = 0;
    virtual std::int32_t writeBlockedAddressAlarm(const events::BlockedAddressAlarmEvent& alarm,
                                                  const AlarmComputerNode& computer, std::int64_t processId,
                                                  std::int64_t reference) = 0;
    virtual std::int32_t writeCryptoBlockerAlarm(const events::CryptoBlockerDetectionAlarmEvent& alarm,
                                                 const AlarmComputerNode& computer, std::int64_t processId,
                                                 std::int64_t reference, std::int64_t victimProcessId) = 0;
    // Writes the alarm timeline the first time it is called; later calls do nothing.
    virtual void flushTimeline() = 0;
    // May be null; set before the alarms are written.
    virtual void setPendingAlarmUuids(PendingAlarmUuids* pending) = 0;
    virtual void setAlarmReporting(bool enabled) = 0;
};

}  // namespace rules
