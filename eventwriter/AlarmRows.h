#pragma once

#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "events/model/BaseEvent.h"
#include "rules/alarms/ISqlAlarmsWriter.h"

namespace utils
{
class ITimeSource;
}

namespace eventwriter
{
class ModuleReference;
}  // namespace eventwriter

class ProcessReference;

namespace eventwriter
{

// The alarms of a batch and what refers to them, between the visits that collect them and the steps
// that store them. Each alarm row owns a clone of its event.

// A rule alarm: the triggering record's position in the batch (-1 when none), its stored id once the
// alarms step wrote it (0 until then) and the rule family (-1 when the rule is not known).
struct AlarmRuleRow
{
    events::EventPtr alarm;
    std::shared_ptr<ProcessReference> process;
    std::int64_t triggerIndex = -1;
    std::int32_t storedAlarmId = 0;
    std::int32_t familyId = -1;
};

// A detection of the local security product; second is the detected module (malware), the target
// process (exploit) or the victim process (crypto blocker), empty for the other kinds.
struct AlarmDetectionRow
{
    events::EventPtr alarm;
    std::shared_ptr<ProcessReference> process;
    std::shared_ptr<ProcessReference> secondProcess;
    std::shared_ptr<ModuleReference> module;
};

// What the batch knows of one alarm UUID. storedId 0 until the alarms step stored it; duplicateOf the
// id of the stored alarm this one repeats (-1 when none); writerFlag the writer's answer that the
// alarm was stored resolved.
struct AlarmEntry
{
    std::int32_t storedId = 0;
    std::int32_t duplicateOf = 0;
    bool writerFlag = false;
    std::int32_t type = 0;
    std::shared_ptr<ProcessReference> process;
};

// A risk-score increase of a rule action, for the alarm of its UUID.
struct AlarmRiskScore
{
    std::shared_ptr<ProcessReference> process;
    std::int32_t increase = 0;
    std::uint32_t actionBit = 0;
};

// The rule alarms already stored for a rule on one process, shared by the visits and the alarms step.
struct AlarmedProcessKey
{
    std::int32_t ruleId = 0;
    std::shared_ptr<ProcessReference> process;

    bool operator==(const AlarmedProcessKey& other) const noexcept
    {
        return ruleId == other.ruleId && process == other.process;
    }
};

struct AlarmedProcessKeyHash
{
    std::size_t operator()(const AlarmedProcessKey& key) const noexcept
    {
        std::size_t seed = std::hash<std::int32_t>()(key.ruleId);
        boost::hash_combine(seed, key.process.get());
        return seed;
    }
};

struct AlarmedProcess
{
    std::int32_t alarmId = -1;
    bool writerFlag = false;
};

// A disabled exclusion met in the batch: its hit count (stored and new) and the rule-alarm rows that
// came before each hit.
struct AlarmExclusionHits
{
    std::int64_t count = 0;
    std::vector<std::size_t> ruleAlarmRows;
};

// One report of a diagnostic task.
struct AlarmDiagnosticReport
{
    std::string report;
    std::int64_t time = 0;
    boost::uuids::uuid alarmUuid{};
};

// A sequence step (stepCount and currentStep set) or a threshold hit of an extended incident rule.
struct AlarmRuleMatch
{
    std::int32_t ruleId = -1;
    boost::uuids::uuid alarmUuid{};
    std::array<std::uint8_t, 20> aggregateHash{};
    std::int64_t triggerTime = 0;
    std::uint32_t sequenceStepCount = 0;
    std::uint32_t currentStep = 0;
};

// What the matchers need of the rule of a match: its repetitions and its span or interval in seconds
// (the rule definitions' defaults when the rule is not stored).
struct AlarmRuleMatchParameters
{
    std::int32_t count = 1;
    std::int32_t spanSeconds = 60;
};

// An agent's report on an action it took; submission set when the action was a sandbox submission.
struct AlarmActionTaken
{
    std::int64_t subjectId = -1;
    bool submission = false;
    bool hasHashKey = false;
    std::array<std::uint8_t, 32> hashKey{};
    std::int32_t status = 0;
    std::int64_t time = 0;
};

using AlarmUuidHash = boost::hash<boost::uuids::uuid>;

// The system's clock, for the writer's age checks of rule matches when no other is given.
const utils::ITimeSource& alarmSystemTimeSource();

}  // namespace eventwriter
