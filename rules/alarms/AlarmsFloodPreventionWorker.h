#pragma once

#include "db/access/AlarmKindInfo.h"
#include "events/model/ConstVisitor.h"
#include "rules/alarms/AlarmsFloodPrevention.h"
#include "rules/alarms/FloodPreventionHandler.h"

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class IReporting;

namespace da
{
class IAlarmFloodData;
}  // namespace da

namespace rules
{

class IAutoExclusionCreator;
class IDetectionsMuteNotifier;

// The computer whose upload is checked and where it sits in the groups tree.
struct AlarmsFloodComputer
{
    std::int32_t nodeId = 0;
    std::string name;
    std::int32_t rootNodeId = 0;
    // The nearest qualifying group above the computer, or the root.
    std::int32_t groupId = 0;
};

class AlarmsFloodPreventionWorker final : public AlarmsFloodPrevention, private events::ConstVisitor
{
public:
    // The group and every node below it.
    using GroupNodesLookup = std::function<std::vector<std::int32_t>(std::int32_t groupId)>;
    // Adds one sample to a telemetry metric. The metric objects live in the cloud library, which the
    // rules may not link: the application hands over a function that feeds its telemetry client.
    using SampleSink = std::function<void(std::string_view metric, std::int64_t value)>;

    // `exclusionCreator` and `samples` may be empty (no automatic exclusions; no metrics).
    // `exclusionsCreated` runs once per upload that created exclusions: the engine must be reloaded.
    struct Collaborators
    {
        IReporting& reporting;
        FloodPreventionHandler& handler;
        IDetectionsMuteNotifier& notifier;
        IAutoExclusionCreator* exclusionCreator = nullptr;
        std::shared_ptr<da::IAlarmFloodData> dataAccess = {};
        GroupNodesLookup groupNodes = {};
        SampleSink samples = {};
        std::function<void()> exclusionsCreated = {};
    };

    AlarmsFloodPreventionWorker(Collaborators collaborators, AlarmsFloodComputer computer, utils::ITimeSource& time);

    bool isMuted(const events::BaseEvent& event) override;
    void complete(const AlarmIdLookup& storedAlarmIds) override;

private:
    void completeUpload(const AlarmIdLookup& storedAlarmIds);
    void forgetUpload();

    struct Barrier
    {
        std::int64_t count = 0;
        std::int64_t periodSeconds = 0;
        bool enabled = false;
    };

    struct AlarmKeyState
    {
        da::AlarmKindInfo key;
        bool countLoaded = false;
        std::uint64_t count = 0;
        utils::TimePoint muteUntil{};
        bool pendingMute = false;
        boost::uuids::uuid barrierAlarm{};
    };

    enum class NextStep
    {
        RuleAlarm,
        ComputerMute,
    };

    void configure();

    bool visitRuleActivatedAlarmEvent(const events::RuleActivatedAlarmEvent* event) override;
    bool visitMalwareAlarmEvent(const events::MalwareAlarmEvent* event) override;
    bool visitExploitDetectedAlarmEvent(const events::ExploitDetectedAlarmEvent* event) override;
    bool visitFirewallDetectionAlarmEvent(const events::FirewallDetectionAlarmEvent* event) override;
    bool visitBlockedAddressAlarmEvent(const events::BlockedAddressAlarmEvent* event) override;
    bool visitCryptoBlockerDetectionAlarmEvent(const events::CryptoBlockerDetectionAlarmEvent* event) override;

    da::AlarmKindInfo computerKey(std::int32_t alarmType, std::int64_t kind, std::u16string detail) const;
    bool checkAlarm(const da::AlarmKindInfo& key, const boost::uuids::uuid& alarmUuid, NextStep next,
                    std::int32_t ruleId);
    bool ruleAlarmStep(const da::AlarmKindInfo& key, const boost::uuids::uuid& alarmUuid, std::int32_t ruleId);
    bool computerMuteStep(const da::AlarmKindInfo& key, const boost::uuids::uuid& alarmUuid);
    AlarmKeyState& keyState(const da::AlarmKindInfo& key);
    // The stored end of the kind's mute, read together with the one of its other scope when both mute
    // barriers judge the kind.
    std::optional<utils::TimePoint> storedMute(const da::AlarmKindInfo& key);
    // Reads in one statement the counts the completion's barrier checks will ask for.
    void readCompletionCounts();
    bool checkMuteBarrier(AlarmKeyState& state, const boost::uuids::uuid& alarmUuid, const Barrier& barrier,
                          utils::TimePoint now, bool countThisAlarm);
    bool checkExclusionBarrier(std::int32_t ruleId, const std::vector<std::int32_t>& groupIds);
    bool isGlobal(const da::AlarmKindInfo& key) const { return key.groupId != m_computer.nodeId; }
    std::string describeKind(const da::AlarmKindInfo& key) const;
    void addSample(std::string_view name, std::int64_t value);

    IReporting& m_reporting;
    FloodPreventionHandler& m_handler;
    IDetectionsMuteNotifier& m_notifier;
    IAutoExclusionCreator* m_exclusionCreator;
    std::shared_ptr<da::IAlarmFloodData> m_dataAccess;
    GroupNodesLookup m_groupNodes;
    const AlarmsFloodComputer m_computer;
    SampleSink m_samples;
    std::function<void()> m_exclusionsCreated;
    utils::ITimeSource& m_time;

    Barrier m_muteBarrier;
    Barrier m_globalMuteBarrier;
    Barrier m_exclusionBarrier;
    utils::Ticks m_muteDuration{utils::kTicksPerDay};
    bool m_delayedCheck = false;

    std::unordered_map<da::AlarmKindInfo, AlarmKeyState, da::AlarmKindInfoHash> m_keyStates;
    std::unordered_map<da::AlarmKindInfo, boost::uuids::uuid, da::AlarmKindInfoHash> m_lastGlobalAlarms;
    // Ordered so that the barriers run in the same order for the same upload.
    std::map<std::int32_t, std::pair<da::AlarmKindInfo, boost::uuids::uuid>> m_ruleAlarms;
    // Mutes read with another scope's, until their key states ask for them.
    std::unordered_map<da::AlarmKindInfo, std::optional<utils::TimePoint>, da::AlarmKindInfoHash> m_storedMutes;
    // Counts read ahead for the completion: of a kind, and of a rule on this computer.
    std::unordered_map<da::AlarmKindInfo, std::uint64_t, da::AlarmKindInfoHash> m_readKindCounts;
    std::unordered_map<std::int32_t, std::uint64_t> m_readRuleCounts;

    const utils::TimePoint m_constructionTime;
    utils::TimePoint m_firstAlarmTime{};
    bool m_firstAlarmTimeSet = false;
};

}  // namespace rules
