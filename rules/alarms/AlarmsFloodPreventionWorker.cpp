/*
 * Judges the alarms of one upload against a mute barrier for the computer, a second one for the
 * whole server and an exclusion barrier for rules. isMuted sends an event to its visit method,
 * which builds a key for the kind of detection and lets checkAlarm decide; what is learned gathers
 * in per-key states. Once the upload is stored, complete counts what had to wait, stores and
 * announces new mutes, creates exclusions and hands the decisions to the shared handler. Computer
 * scope is measured from the first alarm's time, global scope from the worker's construction time.
 */
#include "rules/alarms/AlarmsFloodPreventionWorker.h"

#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "db/access/AlarmFloodCount.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IAlarmFloodData.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/CryptoBlockerDetectionAlarmEvent.h"
#include "events/model/ExploitDetectedAlarmEvent.h"
#include "events/model/FirewallDetectionAlarmEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "rules/alarms/BlockedAddressAlarmDetail.h"
#include "rules/alarms/IAutoExclusionCreator.h"
#include "rules/alarms/IDetectionsMuteNotifier.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <unordered_set>

using events::AlarmEvent;
using events::AlarmType;
using events::BaseEvent;
using events::BlockedAddressAlarmEvent;
using events::ConstVisitor;
using events::CryptoBlockerDetectionAlarmEvent;
using events::ExploitDetectedAlarmEvent;
using events::FirewallDetectionAlarmEvent;
using events::MalwareAlarmEvent;
using events::RuleActivatedAlarmEvent;

namespace rules
{
namespace
{

// Exploit alarms share this one kind value and an empty text, so on one computer they count
// together towards a single barrier.
constexpr std::int64_t kFloodExploitKind = 4;

// The table is indexed by the alarm type's number, so its order must follow the enumeration: 1
// gives RuleActivated, while -1 and 9 fall outside and give UnknownAlarm.
const char* floodAlarmTypeName(std::int32_t type)
{
    static constexpr const char* kNames[] = {"UnknownAlarm",         "RuleActivated",   "MalwareFoundOnDisk",
                                             "MalwareFoundInMemory", "ExploitDetected", "FirewallDetection",
                                             "HipsDetection",        "BlockedAddress",  "CryptoBlockerDetection"};
    if (type < 0 || type >= static_cast<std::int32_t>(std::size(kNames)))
        return "UnknownAlarm";
    return kNames[type];
}

// Gives ISO 8601 text in UTC, or an empty string when the time cannot be split into calendar
// fields.
std::string floodUtcText(utils::TimePoint time)
{
    const auto fields = da::toUtcTm(time);
    return fields ? fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", *fields) : std::string();
}

}  // namespace

AlarmsFloodPreventionWorker::AlarmsFloodPreventionWorker(Collaborators collaborators, AlarmsFloodComputer computer,
                                                         utils::ITimeSource& time)
    : m_reporting(collaborators.reporting),
      m_handler(collaborators.handler),
      m_notifier(collaborators.notifier),
      m_exclusionCreator(collaborators.exclusionCreator),
      m_dataAccess(std::move(collaborators.dataAccess)),
      m_groupNodes(std::move(collaborators.groupNodes)),
      m_computer(std::move(computer)),
      m_samples(std::move(collaborators.samples)),
      m_exclusionsCreated(std::move(collaborators.exclusionsCreated)),
      m_time(time),
      m_constructionTime(m_time.now())
{
    configure();
}

// The barriers are copied from the handler's settings once, so one worker applies the same limits
// from its first alarm to its completion. The braces fill count, period and enabled by position.
void AlarmsFloodPreventionWorker::configure()
{
    const FloodPreventionSettings& settings = m_handler.settings();
    m_muteBarrier = {settings.muteBarrierCount, settings.muteBarrierPeriodSeconds, settings.muteBarrierEnabled};
    m_globalMuteBarrier = {settings.globalMuteBarrierCount, settings.globalMuteBarrierPeriodSeconds,
                           settings.globalMuteBarrierEnabled};
    m_exclusionBarrier = {settings.exclusionBarrierCount, settings.exclusionBarrierPeriodSeconds,
                          settings.exclusionBarrierEnabled};
    m_muteDuration = settings.muteDuration;
    m_delayedCheck = settings.delayedCheck;
}

bool AlarmsFloodPreventionWorker::isMuted(const BaseEvent& event)
{
    // An event without a timestamp offers no moment to measure a mute from; it is stored and not
    // counted.
    if (event.timestamp == utils::TimePoint{})
        return false;
    // The first timestamp seen becomes "now" for the computer's checks. It is set once and
    // survives forgetUpload, so alarms that come after a flush are still measured from it.
    if (!m_firstAlarmTimeSet)
    {
        m_firstAlarmTime = event.timestamp;
        m_firstAlarmTimeSet = true;
    }
    try
    {
        // Double dispatch: the event calls the visit method for its own type, and that method's
        // answer is returned.
        return event.accept(static_cast<ConstVisitor&>(*this));
    }
    catch (...)
    {
        // Without the family or the stored mute of its kind nothing says the alarm floods: it is stored
        // rather than lost, and the upload goes on.
        utils::logCaughtException(m_reporting, fmt::format("Alarms flood prevention could not judge an alarm of "
                                                           "computer {}; it is stored",
                                                           m_computer.nodeId));
        return false;
    }
}

// The key starts out in the computer's scope; checkAlarm makes the global one by swapping the
// group id. kindId stays at its default here and is filled in for rule alarms alone.
da::AlarmKindInfo AlarmsFloodPreventionWorker::computerKey(std::int32_t alarmType, std::int64_t kind,
                                                           std::u16string detail) const
{
    da::AlarmKindInfo key;
    key.alarmType = alarmType;
    key.groupId = m_computer.nodeId;
    key.kindValue = kind;
    key.kindText = std::move(detail);
    return key;
}

bool AlarmsFloodPreventionWorker::visitRuleActivatedAlarmEvent(const RuleActivatedAlarmEvent* event)
{
    // A detection of no known rule cannot be muted or excluded by rule.
    if (event->ruleId == -1)
        return false;
    const AlarmEvent& alarm = *event;
    auto key = computerKey(static_cast<std::int32_t>(alarm.alarmType), 0, {});
    // The key carries the family, so rules of one family are counted and muted together. The
    // rule's own id travels beside it, because exclusions are made per rule.
    key.kindId = m_handler.getRuleFamilyId(*m_dataAccess, event->ruleId);
    return checkAlarm(key, alarm.alarmUuid, NextStep::RuleAlarm, event->ruleId);
}

bool AlarmsFloodPreventionWorker::visitMalwareAlarmEvent(const MalwareAlarmEvent* event)
{
    // Type and name together form the kind, so a flood of one malware name does not mute another.
    // The rule id of -1 is not used on the computer path.
    const auto key = computerKey(static_cast<std::int32_t>(event->alarmType),
                                 static_cast<std::int64_t>(event->malwareType), event->malwareName);
    return checkAlarm(key, event->alarmUuid, NextStep::ComputerMute, -1);
}

bool AlarmsFloodPreventionWorker::visitExploitDetectedAlarmEvent(const ExploitDetectedAlarmEvent* event)
{
    const auto key = computerKey(static_cast<std::int32_t>(event->alarmType), kFloodExploitKind, {});
    return checkAlarm(key, event->alarmUuid, NextStep::ComputerMute, -1);
}

bool AlarmsFloodPreventionWorker::visitFirewallDetectionAlarmEvent(const FirewallDetectionAlarmEvent* event)
{
    // A missing threat name becomes empty text, so unnamed detections with the same event id share
    // one kind.
    const auto key = computerKey(static_cast<std::int32_t>(event->alarmType), event->eventID,
                                 event->threatName.value_or(std::u16string()));
    return checkAlarm(key, event->alarmUuid, NextStep::ComputerMute, -1);
}

bool AlarmsFloodPreventionWorker::visitBlockedAddressAlarmEvent(const BlockedAddressAlarmEvent* event)
{
    // The detail derived from the URL is part of the kind, so addresses that give different
    // details are counted apart.
    const auto key =
        computerKey(static_cast<std::int32_t>(event->alarmType), event->status, blockedAddressAlarmDetail(event->URL));
    return checkAlarm(key, event->alarmUuid, NextStep::ComputerMute, -1);
}

bool AlarmsFloodPreventionWorker::visitCryptoBlockerDetectionAlarmEvent(const CryptoBlockerDetectionAlarmEvent* event)
{
    const auto key = computerKey(static_cast<std::int32_t>(event->alarmType), 0, event->threatName);
    return checkAlarm(key, event->alarmUuid, NextStep::ComputerMute, -1);
}

// Asks the cheapest and widest sources first: remembered decisions, then the global mute, then the
// step for the computer. True means the alarm is dropped.
bool AlarmsFloodPreventionWorker::checkAlarm(const da::AlarmKindInfo& key, const boost::uuids::uuid& alarmUuid,
                                             NextStep next, std::int32_t ruleId)
{
    da::AlarmKindInfo globalKey = key;
    globalKey.groupId = m_computer.rootNodeId;

    if (m_delayedCheck)
    {
        // A decision taken by a recent upload stands until it expires: no database read meanwhile. That the
        // kind is not muted everywhere says nothing of this computer, whose own decision is asked next.
        if (m_globalMuteBarrier.enabled)
        {
            const auto decision = m_handler.getMuteDecision(da::hashAlarmKindInfo(globalKey));
            if (decision && *decision != 0)
                return true;
        }
        if (m_muteBarrier.enabled)
        {
            // Here a remembered 0 is final too: the alarm is stored without being counted, and no
            // key state is made for it, so complete has nothing to decide for it.
            if (const auto decision = m_handler.getMuteDecision(da::hashAlarmKindInfo(key)))
                return *decision != 0;
        }
    }

    if (m_globalMuteBarrier.enabled)
    {
        const AlarmKeyState& global = keyState(globalKey);
        if (global.muteUntil > m_constructionTime)
            return true;
        // The latest alarm of the kind overwrites earlier ones; if the global barrier is reached
        // at completion, this is the alarm named as its cause.
        m_lastGlobalAlarms[globalKey] = alarmUuid;
    }

    return next == NextStep::RuleAlarm ? ruleAlarmStep(key, alarmUuid, ruleId) : computerMuteStep(key, alarmUuid);
}

bool AlarmsFloodPreventionWorker::ruleAlarmStep(const da::AlarmKindInfo& key, const boost::uuids::uuid& alarmUuid,
                                                std::int32_t ruleId)
{
    // Rule alarms are counted only once the upload is stored (complete), so a rule flooding within one
    // upload is muted from the next upload on.
    if (m_muteBarrier.enabled && keyState(key).muteUntil > m_firstAlarmTime)
        return true;
    // With both barriers off, completion would have nothing to check for the rule, so it is not
    // remembered.
    if (!m_muteBarrier.enabled && !m_exclusionBarrier.enabled)
        return false;
    // try_emplace keeps the first alarm of a rule and ignores later ones; one entry per rule is
    // enough, since the counts come from the database.
    m_ruleAlarms.try_emplace(ruleId, key, alarmUuid);
    return false;
}

// These kinds are counted while the upload is being judged, so a mute can start in the middle of
// it. With a barrier of 10 and 8 alarms stored, the first new one makes 9, the second makes 10 and
// sets the mute but is still stored, and the third is dropped.
bool AlarmsFloodPreventionWorker::computerMuteStep(const da::AlarmKindInfo& key, const boost::uuids::uuid& alarmUuid)
{
    if (!m_muteBarrier.enabled)
        return false;
    return checkMuteBarrier(keyState(key), alarmUuid, m_muteBarrier, m_firstAlarmTime, true);
}

// The stored mute is read when a key is first met; later alarms of the kind reuse the state
// without a query. The entry is inserted before the read, so a read that throws is not repeated
// for the next alarm.
AlarmsFloodPreventionWorker::AlarmKeyState& AlarmsFloodPreventionWorker::keyState(const da::AlarmKindInfo& key)
{
    auto [found, inserted] = m_keyStates.try_emplace(key);
    if (inserted)
    {
        found->second.key = key;
        // A failed read leaves no mute: the alarm is judged by its count alone.
        if (const std::optional<utils::TimePoint> until = storedMute(key))
            found->second.muteUntil = *until;
    }
    return found->second;
}

std::optional<utils::TimePoint> AlarmsFloodPreventionWorker::storedMute(const da::AlarmKindInfo& key)
{
    if (const auto known = m_storedMutes.find(key); known != m_storedMutes.end())
        return known->second;
    // An alarm asks about the global scope of its kind, then about the computer's: both barriers on, one
    // read answers both. The other scope's answer waits here, not as a key state, so that the completion
    // decides only on the kinds the alarms asked about.
    const bool bothScopes = m_muteBarrier.enabled && m_globalMuteBarrier.enabled &&
                            m_computer.nodeId != m_computer.rootNodeId &&
                            (key.groupId == m_computer.nodeId || key.groupId == m_computer.rootNodeId);
    if (!bothScopes)
        return m_dataAccess->getAlarmsMutingDate(key);
    // Suppose the computer is node 7 under root 1. The question for group 1 also fetches the
    // answer for group 7, which is set aside and found at the top of this method when the
    // computer's key is asked.
    da::AlarmKindInfo other = key;
    other.groupId = key.groupId == m_computer.nodeId ? m_computer.rootNodeId : m_computer.nodeId;
    const auto [own, others] = m_dataAccess->getAlarmsMutingDates(key, other.groupId);
    m_storedMutes.emplace(std::move(other), others);
    return own;
}

// Rule alarms carry no text, so the log shows their family id. For other types the text may be
// empty, as it is for exploits.
std::string AlarmsFloodPreventionWorker::describeKind(const da::AlarmKindInfo& key) const
{
    if (key.alarmType == static_cast<std::int32_t>(AlarmType::RuleActivated))
        return std::to_string(key.kindId);
    return utils::toUtf8(key.kindText);
}

// Returns true only for a mute already in force at now. Reaching the barrier starts a mute in the
// state, which completeUpload later writes to the database.
bool AlarmsFloodPreventionWorker::checkMuteBarrier(AlarmKeyState& state, const boost::uuids::uuid& alarmUuid,
                                                   const Barrier& barrier, utils::TimePoint now, bool countThisAlarm)
{
    if (state.muteUntil > now)
        return true;
    if (!state.countLoaded)
    {
        // The count is loaded once per key and upload. The flag is set before the read, so a
        // failing query is not tried again for each further alarm.
        state.countLoaded = true;
        const utils::TimePoint windowStart = now - utils::Ticks(barrier.periodSeconds * utils::kTicksPerSecond);
        // During completion the count has usually been read in the batch; the single query serves
        // alarms judged before that and counts the batch did not deliver.
        if (const auto read = m_readKindCounts.find(state.key); read != m_readKindCounts.end())
            state.count = read->second;
        else
            state.count =
                m_dataAccess->getAlarmsCountForGivenPeriodAndKind(state.key, !isGlobal(state.key), windowStart);
        if (m_reporting.passes(ReportingLevel::Debug))
            m_reporting.debug("Alarms flood prevention has found {} {}({}) alarms in the last {} [barrier at {}] on "
                              "group {}",
                              state.count, floodAlarmTypeName(state.key.alarmType), describeKind(state.key),
                              barrier.periodSeconds, barrier.count, state.key.groupId);
    }
    // While the upload is being judged its alarms are not in the database yet and must be added by
    // hand. At completion they are stored and already counted, so callers pass false.
    if (countThisAlarm)
        ++state.count;
    // A negative barrier count can never be reached, and a count of 0 is reached at once.
    if (barrier.count >= 0 && state.count >= static_cast<std::uint64_t>(barrier.count))
    {
        state.barrierAlarm = alarmUuid;
        // Tells a mute begun by this worker from one read from the database; only the former has
        // to be stored and announced.
        state.pendingMute = true;
        state.muteUntil = now + m_muteDuration;
        if (m_reporting.passes(ReportingLevel::Info))
            m_reporting.info("Alarms flood prevention temporary mutes {}({}) detections on group {} until {}",
                             floodAlarmTypeName(state.key.alarmType), describeKind(state.key), state.key.groupId,
                             floodUtcText(state.muteUntil));
    }
    // The alarm that reaches the barrier is still stored.
    return false;
}

void AlarmsFloodPreventionWorker::complete(const AlarmIdLookup& storedAlarmIds)
{
    // Nothing was judged down to a key state or remembered for a rule, so no query is needed.
    if (m_keyStates.empty() && m_ruleAlarms.empty())
        return;
    try
    {
        completeUpload(storedAlarmIds);
    }
    catch (...)
    {
        // The alarms of the upload are stored already; a mute or an exclusion the database could not take
        // is decided again by the next alarms of the kind, and the writer's batch goes on.
        utils::logCaughtException(m_reporting, fmt::format("Alarms flood prevention could not store its decisions "
                                                           "for computer {}",
                                                           m_computer.nodeId));
        // The memory is dropped after a failure too, so a later call does not apply half-finished
        // work a second time.
        forgetUpload();
    }
}

// The order matters: counts are read before the checks that use them, mutes are written before
// decisions are published, and the memory is cleared last.
void AlarmsFloodPreventionWorker::completeUpload(const AlarmIdLookup& storedAlarmIds)
{
    if (m_muteBarrier.enabled)
        m_dataAccess->deleteAlarmsMutingWithPastDate(m_computer.nodeId, m_firstAlarmTime);
    if (m_globalMuteBarrier.enabled)
        m_dataAccess->deleteAlarmsMutingWithPastDate(m_computer.rootNodeId, m_constructionTime);
    readCompletionCounts();

    std::vector<std::int32_t> flooding;
    for (const auto& [ruleId, alarm] : m_ruleAlarms)
    {
        // A kind that was muted already gets no exclusion check. The check that sets the mute
        // itself returns false, so that rule still goes on to the exclusion barrier, while a later
        // rule of its family is skipped.
        if (m_muteBarrier.enabled &&
            checkMuteBarrier(keyState(alarm.first), alarm.second, m_muteBarrier, m_firstAlarmTime, false))
            continue;
        if (m_exclusionBarrier.enabled)
            flooding.push_back(ruleId);
    }
    if (!flooding.empty())
    {
        std::vector<std::int32_t> groupIds;
        // An exclusion for the root group is one for every computer: no list.
        if (m_computer.groupId != m_computer.rootNodeId && m_groupNodes)
            groupIds = m_groupNodes(m_computer.groupId);
        bool created = false;
        // The call stands left of the "or" on purpose: the other way round, the first exclusion
        // created would keep the remaining rules from being checked.
        for (const std::int32_t ruleId : flooding)
            created = checkExclusionBarrier(ruleId, groupIds) || created;
        // Reported once for the whole upload, however many exclusions were created.
        if (created && m_exclusionsCreated)
            m_exclusionsCreated();
    }

    if (m_globalMuteBarrier.enabled)
    {
        for (const auto& [globalKey, alarmUuid] : m_lastGlobalAlarms)
            checkMuteBarrier(keyState(globalKey), alarmUuid, m_globalMuteBarrier, m_constructionTime, false);
    }

    const utils::TimePoint serverNow = m_time.now();
    // A decision lasts the exclusion period divided by its count: 3600 seconds and a count of 10
    // give 360. A flood spread evenly at the barrier's rate adds one alarm in that time. A count
    // of 0 or less would make the division useless, so the whole period is taken.
    const std::int64_t decisionSeconds = m_exclusionBarrier.count > 0
                                             ? m_exclusionBarrier.periodSeconds / m_exclusionBarrier.count
                                             : m_exclusionBarrier.periodSeconds;
    for (auto& [key, state] : m_keyStates)
    {
        const bool global = isGlobal(key);
        // Each scope is compared with the clock its mute was started from; mixing them would shift
        // the mute by the difference between agent and server time.
        const utils::TimePoint reference = global ? m_constructionTime : m_firstAlarmTime;
        const bool muted = state.muteUntil > reference;
        if (muted && state.pendingMute)
        {
            const std::int64_t alarmId = storedAlarmIds ? storedAlarmIds(state.barrierAlarm) : 0;
            // The insert comes first in the condition, so the mute is stored even when the alarm
            // that caused it has no stored id. The notice needs both, as it refers to that alarm.
            if (m_dataAccess->insertAlarmsMutingDate(key, state.muteUntil) && alarmId > 0)
            {
                const std::string text = fmt::format("{};{};{}", global ? std::string("server") : m_computer.name,
                                                     floodUtcText(reference), floodUtcText(state.muteUntil));
                // The text gives the mute in its scope's own time, while this end is counted from
                // the server's present time. A global mute is announced with -1 in place of a node
                // id.
                const auto muteEnd =
                    std::chrono::time_point_cast<std::chrono::system_clock::duration>(serverNow + m_muteDuration);
                m_notifier.onDetectionsMute(global ? -1 : m_computer.nodeId, static_cast<int>(alarmId),
                                            static_cast<std::int64_t>(da::hashAlarmKindInfo(key)), text, muteEnd);
            }
        }
    }
    // A second loop, so that no decision is published until the mutes are written. If an insert
    // throws, later uploads are not steered by a mute the database does not hold.
    for (auto& [key, state] : m_keyStates)
    {
        const bool muted = state.muteUntil > (isGlobal(key) ? m_constructionTime : m_firstAlarmTime);
        // Kinds that are not muted are published as 0, which spares later uploads the database
        // reads when the delayed check is on.
        m_handler.setMuteDecision(da::hashAlarmKindInfo(key), utils::Ticks(decisionSeconds * utils::kTicksPerSecond),
                                  muted ? 1 : 0);
    }
    // The writer completes after every flush of the upload; what is done is not done again, and alarms
    // that follow start from what is now stored.
    forgetUpload();
}

void AlarmsFloodPreventionWorker::readCompletionCounts()
{
    // The counts the checks below will load, asked in the order they ask them. None of those steps adds
    // alarms, so each count read here is the one its check would have read. A rule whose kind is muted
    // before its check is skipped there and needs none; one muted by an earlier rule of its family only
    // during the checks has its rule count read for nothing.
    std::vector<da::AlarmFloodCount> counts;
    std::unordered_set<da::AlarmKindInfo, da::AlarmKindInfoHash> kinds;
    // Skips a kind that is muted, already counted or already asked for. Two rules of one family
    // thus add one kind count and two rule counts.
    const auto askKind = [&](const AlarmKeyState& state, const Barrier& barrier, utils::TimePoint now,
                             da::AlarmFloodCount::Scope scope) {
        if (state.muteUntil > now || state.countLoaded || !kinds.insert(state.key).second)
            return false;
        da::AlarmFloodCount count;
        count.scope = scope;
        count.kind = state.key;
        count.since = now - utils::Ticks(barrier.periodSeconds * utils::kTicksPerSecond);
        counts.push_back(std::move(count));
        return true;
    };
    for (const auto& [ruleId, alarm] : m_ruleAlarms)
    {
        if (m_muteBarrier.enabled)
        {
            const AlarmKeyState& state = keyState(alarm.first);
            if (state.muteUntil > m_firstAlarmTime)
                continue;
            askKind(state, m_muteBarrier, m_firstAlarmTime, da::AlarmFloodCount::Scope::KindOnGroup);
        }
        // Unlike the kind count, this one is asked for per rule, since an exclusion concerns a
        // single rule.
        if (m_exclusionBarrier.enabled)
        {
            da::AlarmFloodCount count;
            count.scope = da::AlarmFloodCount::Scope::Rule;
            count.ruleId = ruleId;
            count.groupId = m_computer.nodeId;
            count.periodSeconds = m_exclusionBarrier.periodSeconds;
            counts.push_back(count);
        }
    }
    if (m_globalMuteBarrier.enabled)
    {
        for (const auto& [globalKey, alarmUuid] : m_lastGlobalAlarms)
            askKind(keyState(globalKey), m_globalMuteBarrier, m_constructionTime,
                    da::AlarmFloodCount::Scope::KindOnAll);
    }
    if (counts.empty())
        return;
    const std::vector<std::uint64_t> found = m_dataAccess->getAlarmsFloodCounts(counts);
    // Results belong to questions by position. If fewer come back, the rest stay unfilled and the
    // checks query for them one by one.
    for (std::size_t i = 0; i < counts.size() && i < found.size(); ++i)
    {
        if (counts[i].scope == da::AlarmFloodCount::Scope::Rule)
            m_readRuleCounts[counts[i].ruleId] = found[i];
        else
            m_readKindCounts[counts[i].kind] = found[i];
    }
}

// Clears what was gathered from the alarms and the database. The barriers and both reference times
// stay, so alarms after a flush are judged by the same limits and clocks.
void AlarmsFloodPreventionWorker::forgetUpload()
{
    m_keyStates.clear();
    m_lastGlobalAlarms.clear();
    m_ruleAlarms.clear();
    m_storedMutes.clear();
    m_readKindCounts.clear();
    m_readRuleCounts.clear();
}

// True means an exclusion was really created, which is what the caller uses to report the change.
// A rule below the barrier, a forbidden rule, a missing creator and a refused creation all give
// false.
bool AlarmsFloodPreventionWorker::checkExclusionBarrier(std::int32_t ruleId, const std::vector<std::int32_t>& groupIds)
{
    const auto read = m_readRuleCounts.find(ruleId);
    const std::uint64_t count = read != m_readRuleCounts.end()
                                    ? read->second
                                    : m_dataAccess->getAlarmsCountForGivenPeriodAndRule(
                                          ruleId, m_computer.nodeId, m_exclusionBarrier.periodSeconds);
    if (m_reporting.passes(ReportingLevel::Debug))
        m_reporting.debug("Alarms flood prevention has found {} alarms from rule {} in the last {} [barrier at {}] on "
                          "group {}",
                          count, ruleId, m_exclusionBarrier.periodSeconds, m_exclusionBarrier.count, m_computer.nodeId);
    const bool flooding =
        m_exclusionBarrier.count >= 0 && count >= static_cast<std::uint64_t>(m_exclusionBarrier.count);
    // The count and the 0 or 1 verdict are sampled for each rule checked, so the samples cover
    // quiet rules as well as flooding ones.
    addSample("BackEnd/AlarmFlood", static_cast<std::int64_t>(count));
    addSample("BackEnd/isAlarmsFlood", flooding ? 1 : 0);
    if (!flooding)
        return false;
    // Asked after the barrier, so the skipped sample counts only rules that flood but may not be
    // excluded.
    if (m_handler.isRuleForbidden(ruleId))
    {
        addSample("BackEnd/isAlarmsFloodSkipped", 1);
        return false;
    }
    m_reporting.info("Alarms flood has been detected for rule {} in group {}", ruleId, m_computer.nodeId);
    if (!m_exclusionCreator || !m_exclusionCreator->createExclusionForRule(ruleId, groupIds))
        return false;
    m_reporting.info("Auto exclusion has been created for rule {}", ruleId);
    return true;
}

// The sample receiver is optional; without one the value is dropped.
void AlarmsFloodPreventionWorker::addSample(std::string_view name, std::int64_t value)
{
    if (m_samples)
        m_samples(name, value);
}

}  // namespace rules
