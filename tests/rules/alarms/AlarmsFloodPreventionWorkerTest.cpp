/*
 * Checks how the alarm flood worker of one upload mutes repeated alarms and excludes flooding
 * rules, using an in-memory store, a clock the tests move by hand and doubles that record calls. A
 * worker test first calls configure, which writes the settings and builds the handler, and then
 * creates a worker on top of that handler. Alarms go through isMuted, and the test itself stores
 * them where later counts depend on them. complete then turns what was gathered into mutes,
 * notices, exclusions and samples for the assertions. Handler and store outlive a worker, so a
 * second worker stands for the next upload or another computer.
 */
#include "rules/alarms/AlarmsFloodPreventionWorker.h"

#include "common/config/ConfigurationManager.h"
#include "common/utils/TextConversion.h"
#include "db/access/DataAreaSupplier.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/ExploitDetectedAlarmEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "rules/alarms/BlockedAddressAlarmDetail.h"
#include "rules/alarms/IAutoExclusionCreator.h"
#include "rules/alarms/IDetectionsMuteNotifier.h"
#include "support/FakeAlarmFloodData.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/access/IAlarmFloodData.h"
#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using events::AlarmEvent;
using events::AlarmType;
using events::BlockedAddressAlarmEvent;
using events::ExploitDetectedAlarmEvent;
using events::MalwareAlarmEvent;
using events::RuleActivatedAlarmEvent;

namespace
{

using rules::AlarmsFloodComputer;
using rules::AlarmsFloodPreventionWorker;

// One recorded announcement. It is filled by position, and the first two fields are both plain
// ints, so reordering them would swap computer and alarm without a compile error.
struct MuteNotice
{
    int objectId;
    // Holds the notifier's secondaryObjectId, which is the number the lookup passed to complete
    // gave for the alarm's uuid.
    int alarmId;
    // The hash of the muted kind, cast to signed; the tests use it to find the same decision in
    // the handler.
    std::int64_t key;
    std::string text;
};

class RecordingMuteNotifier : public rules::IDetectionsMuteNotifier
{
public:
    // Keeps what the tests compare and drops the time point, so no test here checks the time
    // passed with a notice.
    void onDetectionsMute(int objectId, int secondaryObjectId, std::int64_t muteKey, const std::string& text,
                          const std::chrono::system_clock::time_point&) override
    {
        notices.push_back({objectId, secondaryObjectId, muteKey, text});
    }
    std::vector<MuteNotice> notices;
};

// Records each request as a rule and its group list. An empty list is a meaningful value: it is
// what a computer sitting directly in the root group produces.
class RecordingExclusionCreator : public rules::IAutoExclusionCreator
{
public:
    bool createExclusionForRule(std::int32_t ruleId, const std::vector<std::int32_t>& groupIds) override
    {
        calls.emplace_back(ruleId, groupIds);
        // Success is reported every time, so the worker goes on to its follow-up step, the
        // exclusionsCreated callback that the fixture counts in reloadMarks.
        return true;
    }
    std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> calls;
};

// Each count as the area's single reads answer it.
std::vector<std::uint64_t> countsOneAtATime(da::IAlarmFloodData& data, const std::vector<da::AlarmFloodCount>& counts)
{
    // Answers stay in the order of the requests, one for each, since a caller can match them only
    // by position. A rule count is given its period in seconds, while a kind count is given the
    // starting moment itself.
    std::vector<std::uint64_t> answers;
    for (const auto& count : counts)
        answers.push_back(
            count.scope == da::AlarmFloodCount::Scope::Rule
                ? data.getAlarmsCountForGivenPeriodAndRule(count.ruleId, count.groupId, count.periodSeconds)
                : data.getAlarmsCountForGivenPeriodAndKind(
                      count.kind, count.scope == da::AlarmFloodCount::Scope::KindOnGroup, count.since));
    return answers;
}

// The stored flood area, with the calls it was asked counted. With `oneAtATime` the reads of several
// answers are made of the single reads, as the worker asked them before those reads existed: what the
// worker decides must not depend on which way it reads.
class CountingFloodData : public da::IAlarmFloodData
{
public:
    // The wrapped area is shared, so the store the fixture fills and the one the worker reads
    // through this wrapper are the same object.
    CountingFloodData(std::shared_ptr<da::IAlarmFloodData> real, bool oneAtATime)
        : m_real(std::move(real)), m_oneAtATime(oneAtATime)
    {
    }

    // The reads and writes that forward without touching calls are those whose number the tests do
    // not compare.
    std::optional<std::int32_t> getRuleFamilyIdFromRuleId(std::int32_t ruleId) override
    {
        return m_real->getRuleFamilyIdFromRuleId(ruleId);
    }
    std::vector<std::int32_t> getSilentRuleIds() override { return m_real->getSilentRuleIds(); }
    std::vector<sql_common::RuleIds> getRuleIdsFamilyIdsByUuids(const std::vector<boost::uuids::uuid>& uuids) override
    {
        return m_real->getRuleIdsFamilyIdsByUuids(uuids);
    }
    std::vector<std::pair<std::int32_t, std::string>> getEnabledExclusionsBody() override
    {
        return m_real->getEnabledExclusionsBody();
    }
    std::vector<std::int32_t> getExclusionRuleFamilyIds(std::int32_t exclusionId) override
    {
        return m_real->getExclusionRuleFamilyIds(exclusionId);
    }
    std::optional<utils::TimePoint> getAlarmsMutingDate(const da::AlarmKindInfo& kind) override
    {
        // The map key repeats the method name, and the comparison test looks it up by that string,
        // so a renamed method needs both changed.
        ++calls["getAlarmsMutingDate"];
        return m_real->getAlarmsMutingDate(kind);
    }
    std::pair<std::optional<utils::TimePoint>, std::optional<utils::TimePoint>>
    getAlarmsMutingDates(const da::AlarmKindInfo& kind, std::int32_t otherGroupId) override
    {
        // The combined read is counted in both modes. In the one-at-a-time mode the two single
        // reads below are counted as well, so one call here adds 1 to getAlarmsMutingDates and 2
        // to getAlarmsMutingDate.
        ++calls["getAlarmsMutingDates"];
        if (!m_oneAtATime)
            return m_real->getAlarmsMutingDates(kind, otherGroupId);
        // Only the group differs between the two scopes; type, family, value and text must stay
        // the same for both dates to belong to one kind.
        da::AlarmKindInfo other = kind;
        other.groupId = otherGroupId;
        // The order of the pair matters: first the date for the group in kind, then the one for
        // otherGroupId. Calling this object's own method instead of m_real's is what gets the
        // single reads counted.
        return {getAlarmsMutingDate(kind), getAlarmsMutingDate(other)};
    }
    bool insertAlarmsMutingDate(const da::AlarmKindInfo& kind, utils::TimePoint mutedUntil) override
    {
        return m_real->insertAlarmsMutingDate(kind, mutedUntil);
    }
    std::uint64_t deleteAlarmsMutingWithPastDate(std::int32_t groupId, utils::TimePoint now) override
    {
        return m_real->deleteAlarmsMutingWithPastDate(groupId, now);
    }
    std::uint64_t getAlarmsCountForGivenPeriodAndKind(const da::AlarmKindInfo& kind, bool groupLevel,
                                                      utils::TimePoint since) override
    {
        ++calls["getAlarmsCountForGivenPeriodAndKind"];
        return m_real->getAlarmsCountForGivenPeriodAndKind(kind, groupLevel, since);
    }
    std::uint64_t getAlarmsCountForGivenPeriodAndRule(std::int32_t ruleId, std::int32_t groupId,
                                                      std::int64_t periodSeconds) override
    {
        ++calls["getAlarmsCountForGivenPeriodAndRule"];
        return m_real->getAlarmsCountForGivenPeriodAndRule(ruleId, groupId, periodSeconds);
    }
    std::vector<std::uint64_t> getAlarmsFloodCounts(const std::vector<da::AlarmFloodCount>& counts) override
    {
        ++calls["getAlarmsFloodCounts"];
        if (!m_oneAtATime)
            return m_real->getAlarmsFloodCounts(counts);
        // Passing this wrapper rather than m_real sends each single count through the counting
        // methods above.
        return countsOneAtATime(*this, counts);
    }

    // Number of calls by method name. A method that was not called has no entry, so tests use
    // count to prove absence and at where an entry must exist.
    std::map<std::string, int> calls;

private:
    std::shared_ptr<da::IAlarmFloodData> m_real;
    bool m_oneAtATime;
};

// The flood area over alarms and mutes kept in memory, counted and matched as the area's statements do
// (tests/db/access/AlarmLookupsTest.cpp holds those to it): a kind's alarms by type, family, detection
// code and threat name, a blocked address by the start of its URL; a rule's alarms on the computer.
class StoredFlood : public da::IAlarmFloodData
{
public:
    // One stored alarm, filled by position in storeAlarm. The zero defaults mean "no rule" and "no
    // family" for alarms such as malware that do not come from a rule.
    struct Alarm
    {
        std::int32_t type = 0;
        std::int32_t computer = 0;
        std::int32_t rule = 0;
        std::int32_t family = 0;
        std::int64_t code = 0;
        std::string threat;
        std::string url;
        utils::TimePoint time;
    };

    // Only a reference to the clock is kept, so the clock must outlive this store; moving the
    // clock shifts the period of the rule counts at once.
    explicit StoredFlood(utils::ITimeSource& time) : m_time(time) {}

    std::optional<std::int32_t> getRuleFamilyIdFromRuleId(std::int32_t ruleId) override
    {
        // An unknown rule gives no value rather than family 0, so the caller can tell the two
        // apart.
        const auto found = families.find(ruleId);
        return found == families.end() ? std::nullopt : std::optional<std::int32_t>(found->second);
    }
    std::vector<std::int32_t> getSilentRuleIds() override { return silentRules; }
    std::vector<sql_common::RuleIds> getRuleIdsFamilyIdsByUuids(const std::vector<boost::uuids::uuid>&) override
    {
        return {};
    }
    std::vector<std::pair<std::int32_t, std::string>> getEnabledExclusionsBody() override { return {}; }
    std::vector<std::int32_t> getExclusionRuleFamilyIds(std::int32_t) override { return {}; }
    std::optional<utils::TimePoint> getAlarmsMutingDate(const da::AlarmKindInfo& kind) override
    {
        // The date is returned as stored, even when it has already passed; this lookup does not
        // compare it with the clock.
        const auto found = mutes.find(kind);
        return found == mutes.end() ? std::nullopt : std::optional<utils::TimePoint>(found->second);
    }
    std::pair<std::optional<utils::TimePoint>, std::optional<utils::TimePoint>>
    getAlarmsMutingDates(const da::AlarmKindInfo& kind, std::int32_t otherGroupId) override
    {
        // Same kind in a second scope, in the same order as the real combined read: the given
        // group first, the other group second.
        da::AlarmKindInfo other = kind;
        other.groupId = otherGroupId;
        return {getAlarmsMutingDate(kind), getAlarmsMutingDate(other)};
    }
    bool insertAlarmsMutingDate(const da::AlarmKindInfo& kind, utils::TimePoint mutedUntil) override
    {
        // emplace leaves an existing mute untouched, so a second insert for the same kind and
        // group returns false and does not extend the date.
        return mutes.emplace(kind, mutedUntil).second;
    }
    std::uint64_t deleteAlarmsMutingWithPastDate(std::int32_t groupId, utils::TimePoint now) override
    {
        // Removes only mutes of the given group, and the comparison is strict: a mute that ends
        // exactly now is kept.
        return std::erase_if(mutes,
                             [&](const auto& mute) { return mute.first.groupId == groupId && mute.second < now; });
    }
    std::uint64_t getAlarmsCountForGivenPeriodAndKind(const da::AlarmKindInfo& kind, bool groupLevel,
                                                      utils::TimePoint since) override
    {
        // Kinds carry UTF-16 text while the stored alarms hold UTF-8, so the text is converted
        // once before the scan.
        const std::string text = utils::toUtf8(kind.kindText);
        return static_cast<std::uint64_t>(std::count_if(alarms.begin(), alarms.end(), [&](const Alarm& alarm) {
            return alarm.type == kind.alarmType && alarm.family == kind.kindId && alarm.code == kind.kindValue &&
                   (alarm.threat == text || (alarm.type == 7 && alarm.url.starts_with(text))) && alarm.time >= since &&
                   (!groupLevel || alarm.computer == kind.groupId);
        }));
    }
    std::uint64_t getAlarmsCountForGivenPeriodAndRule(std::int32_t ruleId, std::int32_t groupId,
                                                      std::int64_t periodSeconds) override
    {
        // The period counts back from the fake clock and includes its starting moment. With 600
        // seconds, an alarm stored 600 seconds ago still counts and one a tick older does not.
        const utils::TimePoint since = m_time.now() - utils::Ticks(periodSeconds * utils::kTicksPerSecond);
        return static_cast<std::uint64_t>(std::count_if(alarms.begin(), alarms.end(), [&](const Alarm& alarm) {
            return alarm.rule == ruleId && alarm.computer == groupId && alarm.time >= since;
        }));
    }
    std::vector<std::uint64_t> getAlarmsFloodCounts(const std::vector<da::AlarmFloodCount>& counts) override
    {
        return countsOneAtATime(*this, counts);
    }

    // The stored mutes as "type family kind text scope" lines, by scope and type.
    std::string mutesText() const
    {
        // The map has no fixed order, so lines are sorted by group, then type, then text to make
        // the result comparable with a literal string. The end dates are left out, so a test on
        // this text says nothing about how long a mute lasts.
        std::vector<std::pair<std::pair<std::int32_t, std::int32_t>, std::string>> lines;
        for (const auto& [kind, until] : mutes)
            lines.push_back({{kind.groupId, kind.alarmType},
                             fmt::format("{}\t{}\t{}\t{}\t{}\n", kind.alarmType, kind.kindId, kind.kindValue,
                                         utils::toUtf8(kind.kindText), kind.groupId)});
        std::sort(lines.begin(), lines.end());
        std::string text;
        for (const auto& line : lines)
            text += line.second;
        return text;
    }

    // Rule 5 of family 50, rule 6 of family 60 flagged silent.
    std::map<std::int32_t, std::int32_t> families{{5, 50}, {6, 60}};
    // Rules in this list may be reported as flooding but get no exclusion; the forbidden rule test
    // depends on rule 6 being here.
    std::vector<std::int32_t> silentRules{6};
    std::vector<Alarm> alarms;
    // Keyed by the full kind including its group, so a mute for one computer and one for the root
    // group are separate entries that can exist side by side.
    std::unordered_map<da::AlarmKindInfo, utils::TimePoint, da::AlarmKindInfoHash> mutes;

private:
    utils::ITimeSource& m_time;
};

// Computer ids and group ids share one number space here: a mute stored under 1001 covers that
// computer, and one stored under the root group 1 covers every computer.
constexpr std::int32_t kComputer = 1001;
constexpr std::int32_t kOtherComputer = 1002;
constexpr std::int32_t kRoot = 1;
constexpr std::int32_t kGroup = 40;

// Builds a distinct, repeatable uuid from a small number. The number sits in the last byte, where
// the comparison test reads it back as the alarm id, and the fixed first byte keeps the uuid from
// being all zero even for 0.
boost::uuids::uuid uuidOf(unsigned char n)
{
    boost::uuids::uuid id{};
    id.data[15] = n;
    id.data[0] = 0xA5;
    return id;
}

// Owns everything a worker borrows. Workers take the handler, notifier and clock from here and
// their callbacks capture this, so they must not outlive the fixture.
class AlarmsFloodPreventionWorkerTest : public ::testing::Test
{
protected:
    // Must run before a worker is made, because a worker dereferences the handler created here.
    // Calling it again gives a new handler with no cached decisions, while the stored alarms and
    // mutes stay.
    void configure(const std::string& settings)
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the configuration reads it on the next one.
        std::ofstream(dir.path() / "VqServer.ini") << "[AlarmsFloodPrevention]\n" << settings;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        handler = rules::createFloodPreventionHandler(log, *configuration, stored(), time);
    }

    // Makes the worker for one upload of one computer. The name becomes "pc1001" for computer
    // 1001, which is the prefix expected in the notice text. Passing kRoot as the group puts the
    // computer directly under the root.
    std::unique_ptr<AlarmsFloodPreventionWorker> makeWorker(std::int32_t computer = kComputer,
                                                            std::int32_t group = kGroup)
    {
        AlarmsFloodComputer info{computer, fmt::format("pc{}", computer), kRoot, group};
        return std::make_unique<AlarmsFloodPreventionWorker>(
            AlarmsFloodPreventionWorker::Collaborators{
                .reporting = log,
                .handler = *handler,
                .notifier = notifier,
                .exclusionCreator = &creator,
                .dataAccess = data,
                .groupNodes =
                    [this](std::int32_t id) {
                        // Lookups are recorded so a test can prove that the group tree was read
                        // once, or not at all.
                        groupLookups.push_back(id);
                        return std::vector<std::int32_t>{id, 41, kComputer};
                    },
                .samples = [this](std::string_view metric,
                                  std::int64_t value) { samples[std::string(metric)] += value; },
                .exclusionsCreated = [this] { ++reloadMarks; }},
            info, time);
    }

    // What the event store writer does with an alarm it stores.
    void storeAlarm(int type, std::int32_t computer, std::int64_t kind, const std::string& threat, int rule = 0,
                    int family = 0, const std::string& url = "")
    {
        // The field order here is not the parameter order: rule and family come before the kind.
        // The alarm is stamped with the current fake time, so older alarms have to be pushed by
        // hand.
        data->alarms.push_back({type, computer, rule, family, kind, threat, url, time.now()});
    }

    da::DataAreaSupplier<da::IAlarmFloodData> stored()
    {
        // The lambda reads the data member at each call instead of copying the pointer, so a
        // handler follows along when a test replaces the store.
        return [this] { return std::shared_ptr<da::IAlarmFloodData>(data); };
    }

    // Malware of one name forms one kind: alarm type 2, value 3 from malwareType, and the name as
    // text. These are the numbers the tests pass to storeAlarm.
    std::shared_ptr<MalwareAlarmEvent> malware(unsigned char n, const std::u16string& name)
    {
        auto event = std::make_shared<MalwareAlarmEvent>(nullptr, time.now());
        event->alarmType = AlarmType::MalwareFoundOnDisk;
        event->malwareType = static_cast<vq::ScannerDetectedType>(3);
        event->malwareName = name;
        event->alarmUuid = uuidOf(n);
        return event;
    }

    std::shared_ptr<RuleActivatedAlarmEvent> ruleAlarm(unsigned char n, std::int32_t ruleId)
    {
        auto event = std::make_shared<RuleActivatedAlarmEvent>(nullptr, time.now());
        event->ruleId = ruleId;
        // The cast selects the alarmUuid of the AlarmEvent base explicitly, whatever the derived
        // type has under that name.
        static_cast<AlarmEvent&>(*event).alarmUuid = uuidOf(n);
        return event;
    }

    // No field besides the uuid is set, so all these alarms share one kind; the tests expect it as
    // type 4, value 4 and empty text.
    std::shared_ptr<ExploitDetectedAlarmEvent> exploit(unsigned char n)
    {
        auto event = std::make_shared<ExploitDetectedAlarmEvent>(nullptr, time.now());
        event->alarmUuid = uuidOf(n);
        return event;
    }

    // A worker over the counting data access.
    std::unique_ptr<AlarmsFloodPreventionWorker> makeCountedWorker(std::shared_ptr<CountingFloodData> counted,
                                                                   std::int32_t computer)
    {
        // Same wiring as makeWorker except that reads go through the counting wrapper, the group
        // is always kGroup, and the group lookups are not recorded.
        AlarmsFloodComputer info{computer, fmt::format("pc{}", computer), kRoot, kGroup};
        return std::make_unique<AlarmsFloodPreventionWorker>(
            AlarmsFloodPreventionWorker::Collaborators{
                .reporting = log,
                .handler = *handler,
                .notifier = notifier,
                .exclusionCreator = &creator,
                .dataAccess = std::move(counted),
                .groupNodes =
                    [](std::int32_t id) {
                        return std::vector<std::int32_t>{id, kComputer};
                    },
                .samples = [this](std::string_view metric,
                                  std::int64_t value) { samples[std::string(metric)] += value; },
                .exclusionsCreated = [this] { ++reloadMarks; }},
            info, time);
    }

    std::string mutes() const { return data->mutesText(); }

    vqtest::TempDir dir{"vq-floodupload"};
    vqtest::RecordingReporter log{Debug};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<rules::FloodPreventionHandler> handler;
    RecordingMuteNotifier notifier;
    RecordingExclusionCreator creator;
    // Sums by metric name. Reading with square brackets inserts a zero entry, so a test that must
    // prove a metric was not sent uses count or empty instead.
    std::map<std::string, long long> samples;
    std::vector<std::int32_t> groupLookups;
    int reloadMarks = 0;
    // 2026-12-10 10:00:00 UTC.
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks{1796896800LL * utils::kTicksPerSecond})};
    // Declared after the clock because members are initialised in declaration order and the store
    // binds a reference to it.
    std::shared_ptr<StoredFlood> data = std::make_shared<StoredFlood>(time);
};

TEST_F(AlarmsFloodPreventionWorkerTest, WithEveryBarrierOffEveryAlarmIsStoredAndCompletionDoesNothing)
{
    // A barrier of 1 would react to the very first alarm, so three unmuted alarms of a kind show
    // that the enabled switch, not the count, decides.
    configure("MuteBarrierEnabled=false\nGlobalMuteBarrierEnabled=false\nExclusionBarrierEnabled=false\n"
              "MuteBarrierCount=1\n");
    auto worker = makeWorker();
    for (unsigned char n = 1; n <= 3; ++n)
    {
        EXPECT_FALSE(worker->isMuted(*malware(n, u"eicar")));
        EXPECT_FALSE(worker->isMuted(*ruleAlarm(10 + n, 5)));
        storeAlarm(2, kComputer, 3, "eicar");
    }
    worker->complete([](const boost::uuids::uuid&) { return 1; });
    EXPECT_EQ(mutes(), "");
    EXPECT_TRUE(notifier.notices.empty());
    EXPECT_TRUE(creator.calls.empty());
    // Holds only because nothing above read samples with square brackets, which would have added
    // an entry.
    EXPECT_TRUE(samples.empty());
}

TEST_F(AlarmsFloodPreventionWorkerTest, MalwareReachingTheBarrierIsStoredAndTheNextOneOfItsKindIsDropped)
{
    configure("MuteBarrierCount=3\nGlobalMuteBarrierEnabled=false\nExclusionBarrierEnabled=false\n"
              "DelayedCheck=false\nMuteDuration=2h\n");
    // One of the kind stored by an earlier upload; the others are another kind, computer or long ago.
    storeAlarm(2, kComputer, 3, "eicar");
    // Each of these misses the kind in one respect: the name, the value, the computer. If any were
    // counted, the barrier of 3 would be reached one alarm too early.
    storeAlarm(2, kComputer, 3, "other");
    storeAlarm(2, kComputer, 4, "eicar");
    storeAlarm(2, kOtherComputer, 3, "eicar");
    // Pushed directly because storeAlarm always stamps the current time. The expected counts below
    // hold only if the counting period in force does not reach back two hours.
    data->alarms.push_back({2, kComputer, 0, 0, 3, "eicar", "", time.now() - std::chrono::hours(2)});

    auto worker = makeWorker();
    // Nothing is stored between these calls, so the worker has to add its own tally to the stored
    // count: 1 stored plus this alarm makes 2, the next makes 3, and the one after that is
    // dropped.
    EXPECT_FALSE(worker->isMuted(*malware(1, u"eicar")));  // 2
    EXPECT_FALSE(worker->isMuted(*malware(2, u"eicar")));  // 3: reaches the barrier, still stored
    EXPECT_TRUE(worker->isMuted(*malware(3, u"eicar")));
    // One stored alarm and this one make 2 for the name "other", below 3, so the mute of "eicar"
    // has not spread to the rest of the type.
    EXPECT_FALSE(worker->isMuted(*malware(4, u"other")));
    // Only the second uuid is given an id. Seeing 77 in the notice proves that it names the alarm
    // that reached the barrier, not the first one.
    worker->complete([](const boost::uuids::uuid& id) { return id == uuidOf(2) ? 77 : 0; });

    EXPECT_EQ(mutes(), "2\t0\t3\teicar\t1001\n");
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_EQ(notifier.notices[0].objectId, kComputer);
    EXPECT_EQ(notifier.notices[0].alarmId, 77);
    // The fields are type, group, family, value and text. The group comes second here but last in
    // the line mutesText builds.
    da::AlarmKindInfo key{2, kComputer, 0, 3, u"eicar"};
    EXPECT_EQ(notifier.notices[0].key, static_cast<std::int64_t>(da::hashAlarmKindInfo(key)));
    // rfind with position 0 can match only at the start of the text, so this is a prefix check.
    EXPECT_EQ(notifier.notices[0].text.rfind("pc1001;", 0), 0u) << notifier.notices[0].text;
    // 1 stands for muted and 0 for judged but not muted; no value at all means that the handler
    // knows no decision.
    EXPECT_EQ(handler->getMuteDecision(da::hashAlarmKindInfo(key)), std::optional<std::uint8_t>(1));

    // The next upload of the computer reads the stored mute.
    auto next = makeWorker();
    EXPECT_TRUE(next->isMuted(*malware(5, u"eicar")));
    // A name with no stored mute and no stored alarms still passes, so the stored mute applies to
    // its own kind only.
    EXPECT_FALSE(next->isMuted(*malware(6, u"fresh")));
}

TEST_F(AlarmsFloodPreventionWorkerTest, FloodingRuleIsMutedFromTheNextUploadAndExcludedWithAReloadMark)
{
    configure("MuteBarrierCount=3\nExclusionBarrierCount=3\nGlobalMuteBarrierEnabled=false\nDelayedCheck=false\n");
    auto worker = makeWorker();
    for (unsigned char n = 1; n <= 4; ++n)
    {
        // Unlike malware, the fourth rule alarm still passes although the barrier is 3: a rule's
        // flood is judged on completion, from what has been stored by then.
        EXPECT_FALSE(worker->isMuted(*ruleAlarm(n, 5))) << int(n);
        storeAlarm(1, kComputer, 0, "", 5, 50);
    }
    EXPECT_FALSE(worker->isMuted(*ruleAlarm(9, -1)));  // no rule: never counted
    // Only the first uuid gets an id, so the 12 expected in the notice below must come from the
    // upload's first alarm of the rule.
    worker->complete([](const boost::uuids::uuid& id) { return id == uuidOf(1) ? 12 : 0; });

    ASSERT_EQ(creator.calls.size(), 1u);
    EXPECT_EQ(creator.calls[0].first, 5);
    // The exclusion covers all the nodes returned for the computer's group, in the order of the
    // lookup, not just the computer itself.
    EXPECT_EQ(creator.calls[0].second, (std::vector<std::int32_t>{kGroup, 41, kComputer}));
    EXPECT_EQ(groupLookups, std::vector<std::int32_t>{kGroup});
    EXPECT_EQ(reloadMarks, 1);
    // The metric carries the number of alarms counted, 4, while isAlarmsFlood counts flooding
    // rules, 1.
    EXPECT_EQ(samples["BackEnd/AlarmFlood"], 4);
    EXPECT_EQ(samples["BackEnd/isAlarmsFlood"], 1);
    // count is used because square brackets would create the entry it is meant to find missing.
    EXPECT_EQ(samples.count("BackEnd/isAlarmsFloodSkipped"), 0u);

    // The mute is stored under family 50, not rule 5, so it also covers other rules of that
    // family.
    EXPECT_EQ(mutes(), "1\t50\t0\t\t1001\n");
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_EQ(notifier.notices[0].alarmId, 12);

    auto next = makeWorker();
    EXPECT_TRUE(next->isMuted(*ruleAlarm(20, 5)));
}

TEST_F(AlarmsFloodPreventionWorkerTest, RuleBelowTheBarriersLeavesAnUnmutedDecisionForPeriodOverCount)
{
    // 600 s / 4 alarms: a decision lives 150 s.
    configure("MuteBarrierCount=3\nExclusionBarrierCount=4\nExclusionBarrierPeriod=600s\n"
              "GlobalMuteBarrierEnabled=false\nDelayedCheck=true\n");
    auto worker = makeWorker();
    EXPECT_FALSE(worker->isMuted(*ruleAlarm(1, 5)));
    storeAlarm(1, kComputer, 0, "", 5, 50);
    worker->complete([](const boost::uuids::uuid&) { return 3; });
    EXPECT_TRUE(creator.calls.empty());
    EXPECT_EQ(samples["BackEnd/AlarmFlood"], 1);
    // Square brackets give 0 both for a metric sent as 0 and for one not sent, so this shows only
    // that no flood was reported.
    EXPECT_EQ(samples["BackEnd/isAlarmsFlood"], 0);
    EXPECT_EQ(mutes(), "");
    EXPECT_TRUE(notifier.notices.empty());

    const da::AlarmKindInfo key{1, kComputer, 50, 0, u""};
    const auto hash = da::hashAlarmKindInfo(key);
    // The decision 0 is a cached "not muted", which differs from having no decision: it lets later
    // alarms skip the check until it runs out.
    EXPECT_EQ(handler->getMuteDecision(hash), std::optional<std::uint8_t>(0));
    time.advance(std::chrono::seconds(149));
    EXPECT_EQ(handler->getMuteDecision(hash), std::optional<std::uint8_t>(0));
    // 149 plus 1 makes 150 seconds, so the decision is already gone at the exact end of its life
    // and not one second later.
    time.advance(std::chrono::seconds(1));
    EXPECT_FALSE(handler->getMuteDecision(hash));
}

TEST_F(AlarmsFloodPreventionWorkerTest, ForbiddenRuleOverTheBarrierIsOnlyReported)
{
    configure("MuteBarrierEnabled=false\nExclusionBarrierCount=2\nGlobalMuteBarrierEnabled=false\n"
              "DelayedCheck=false\n");
    auto worker = makeWorker();
    for (unsigned char n = 1; n <= 3; ++n)
    {
        // Without the mute barrier the rule alarms are still recorded for the exclusion barrier.
        EXPECT_FALSE(worker->isMuted(*ruleAlarm(n, 6)));
        storeAlarm(1, kComputer, 0, "", 6, 60);
    }
    worker->complete([](const boost::uuids::uuid&) { return 1; });
    EXPECT_TRUE(creator.calls.empty());
    EXPECT_EQ(reloadMarks, 0);
    // Three stored alarms exceed the barrier of 2, so the flood is reported and also marked as
    // skipped, but neither the creator nor the reload callback is called.
    EXPECT_EQ(samples["BackEnd/isAlarmsFlood"], 1);
    EXPECT_EQ(samples["BackEnd/isAlarmsFloodSkipped"], 1);
    EXPECT_EQ(mutes(), "");
}

TEST_F(AlarmsFloodPreventionWorkerTest, ComputerInTheRootGroupGetsAnExclusionWithoutGroupList)
{
    configure("MuteBarrierEnabled=false\nExclusionBarrierCount=2\nGlobalMuteBarrierEnabled=false\n");
    auto worker = makeWorker(kComputer, kRoot);
    EXPECT_FALSE(worker->isMuted(*ruleAlarm(1, 5)));
    // Two alarms are stored although only one went through isMuted. The barrier of 2 is met by the
    // stored count; the judged alarm only tells the worker which rule to look at.
    storeAlarm(1, kComputer, 0, "", 5, 50);
    storeAlarm(1, kComputer, 0, "", 5, 50);
    worker->complete([](const boost::uuids::uuid&) { return 1; });
    ASSERT_EQ(creator.calls.size(), 1u);
    // The root group would cover every computer, so the request carries no groups and the group
    // tree is not read.
    EXPECT_TRUE(creator.calls[0].second.empty());
    EXPECT_TRUE(groupLookups.empty());
    EXPECT_EQ(reloadMarks, 1);
}

TEST_F(AlarmsFloodPreventionWorkerTest, GlobalMuteReachesOtherComputersThroughTheDatabaseAndTheSharedCache)
{
    configure("MuteBarrierEnabled=false\nExclusionBarrierEnabled=false\nGlobalMuteBarrierCount=3\n"
              "DelayedCheck=true\n");
    // This alarm belongs to the other computer. Together with the two stored below it makes 3, the
    // global barrier, which the uploading computer does not reach alone.
    storeAlarm(4, kOtherComputer, 4, "");
    auto worker = makeWorker();
    EXPECT_FALSE(worker->isMuted(*exploit(1)));
    EXPECT_FALSE(worker->isMuted(*exploit(2)));
    storeAlarm(4, kComputer, 4, "");
    storeAlarm(4, kComputer, 4, "");
    worker->complete([](const boost::uuids::uuid& id) { return id == uuidOf(2) ? 31 : 0; });

    // The last column is 1, the root group, which is the scope of a mute for all computers.
    EXPECT_EQ(mutes(), "4\t0\t4\t\t1\n");
    ASSERT_EQ(notifier.notices.size(), 1u);
    // A global mute belongs to no single computer, so the notice has -1 as its object and its text
    // starts with "server" instead of a computer name.
    EXPECT_EQ(notifier.notices[0].objectId, -1);
    EXPECT_EQ(notifier.notices[0].alarmId, 31);
    EXPECT_EQ(notifier.notices[0].text.rfind("server;", 0), 0u) << notifier.notices[0].text;

    // Another computer, with the decision cached by the shared handler: no database read needed.
    auto shared = std::move(handler);
    // Emptying the stored mutes leaves the handler's cache as the only place the next worker can
    // learn of the mute from.
    const auto savedMutes = std::exchange(data->mutes, {});
    handler = std::move(shared);
    {
        auto other = makeWorker(kOtherComputer);
        EXPECT_TRUE(other->isMuted(*exploit(3)));
    }
    // A handler without the cached decision: the stored muting date still mutes.
    data->mutes = savedMutes;
    // Builds a new handler, so the earlier cached decision is gone and only the mute restored
    // above can drop the alarm.
    configure("MuteBarrierEnabled=false\nExclusionBarrierEnabled=false\nGlobalMuteBarrierCount=3\n"
              "DelayedCheck=false\n");
    auto other = makeWorker(kOtherComputer);
    EXPECT_TRUE(other->isMuted(*exploit(4)));
    // Confirms that the alarm was dropped because of the stored date: the new handler holds no
    // decision for this kind even after the check.
    EXPECT_FALSE(handler->getMuteDecision(notifier.notices[0].key));
}

// The writer completes after each of its flushes: an upload's flooding rule is handed over once.
TEST_F(AlarmsFloodPreventionWorkerTest, ASecondCompletionWithoutNewAlarmsDoesNothing)
{
    configure("MuteBarrierEnabled=false\nGlobalMuteBarrierEnabled=false\nExclusionBarrierCount=2\n"
              "DelayedCheck=false\n");
    auto worker = makeWorker();
    for (unsigned char n = 1; n <= 2; ++n)
    {
        EXPECT_FALSE(worker->isMuted(*ruleAlarm(n, 5)));
        storeAlarm(1, kComputer, 0, "", 5, 50);
    }
    worker->complete([](const boost::uuids::uuid&) { return 3; });
    // Without clearing what the first completion handled, this call would count the same two
    // alarms again and request a second exclusion.
    worker->complete([](const boost::uuids::uuid&) { return 3; });
    EXPECT_EQ(creator.calls.size(), 1u);
    EXPECT_EQ(reloadMarks, 1);
    EXPECT_EQ(samples["BackEnd/isAlarmsFlood"], 1);

    // An alarm after the first completion is judged on its own.
    EXPECT_FALSE(worker->isMuted(*ruleAlarm(3, 5)));
    // Three alarms are now stored, above the barrier of 2, so the single new alarm is enough for
    // the rule to be handed over again. The earlier alarms still count, because the count comes
    // from the store.
    storeAlarm(1, kComputer, 0, "", 5, 50);
    worker->complete([](const boost::uuids::uuid&) { return 4; });
    EXPECT_EQ(creator.calls.size(), 2u);
}

// Both barriers on, with the mute cache: after the upload that mutes a kind on this computer, the cache
// holds "not muted everywhere" and "muted here"; the computer's next alarm of the kind is dropped.
TEST_F(AlarmsFloodPreventionWorkerTest, AnUnmutedGlobalDecisionDoesNotLiftTheComputersMute)
{
    configure("MuteBarrierCount=2\nExclusionBarrierEnabled=false\nDelayedCheck=true\n");
    auto worker = makeWorker();
    EXPECT_FALSE(worker->isMuted(*malware(1, u"eicar")));
    storeAlarm(2, kComputer, 3, "eicar");
    EXPECT_FALSE(worker->isMuted(*malware(2, u"eicar")));
    storeAlarm(2, kComputer, 3, "eicar");
    worker->complete([](const boost::uuids::uuid&) { return 5; });
    // The same kind in its two scopes. Only the group differs, yet the hashes must differ too, or
    // one decision would overwrite the other in the cache.
    const da::AlarmKindInfo here{2, kComputer, 0, 3, u"eicar"};
    const da::AlarmKindInfo everywhere{2, kRoot, 0, 3, u"eicar"};
    // The asserts establish the conflicting state first; without both decisions in the cache the
    // two checks below would prove nothing.
    ASSERT_EQ(handler->getMuteDecision(da::hashAlarmKindInfo(everywhere)), std::optional<std::uint8_t>(0));
    ASSERT_EQ(handler->getMuteDecision(da::hashAlarmKindInfo(here)), std::optional<std::uint8_t>(1));

    EXPECT_TRUE(makeWorker()->isMuted(*malware(3, u"eicar")));
    // On the other computer only the "not muted everywhere" decision applies, so the same malware
    // passes.
    EXPECT_FALSE(makeWorker(kOtherComputer)->isMuted(*malware(4, u"eicar")));
}

TEST_F(AlarmsFloodPreventionWorkerTest, BlockedAddressesOfOneSiteAreOneKind)
{
    configure("MuteBarrierCount=2\nGlobalMuteBarrierEnabled=false\nExclusionBarrierEnabled=false\n"
              "DelayedCheck=false\n");
    // The status 403 is the kind's value and the site is its text. The stored alarm has another
    // path on the same site, so it counts as 1 and the first blocked address below brings the
    // count to the barrier of 2.
    storeAlarm(7, kComputer, 403, "", 0, 0, "https://bad.example:8443/earlier");
    auto worker = makeWorker();
    auto blocked = [this](unsigned char n, const std::u16string& url) {
        auto event = std::make_shared<BlockedAddressAlarmEvent>(nullptr, time.now());
        event->status = 403;
        event->URL = url;
        event->alarmUuid = uuidOf(n);
        return event;
    };
    EXPECT_FALSE(worker->isMuted(*blocked(1, u"https://bad.example:8443/a?x=1")));
    EXPECT_TRUE(worker->isMuted(*blocked(2, u"https://bad.example:8443/b")));
    // A different host gives a different kind text, so it starts its own count in spite of the
    // same status.
    EXPECT_FALSE(worker->isMuted(*blocked(3, u"https://good.example/a")));
}

TEST(BlockedAddressAlarmDetail, KeepsSchemeAndAuthorityOnly)
{
    // User info, port, letter case and the brackets of an IPv6 host are kept as written; path,
    // query and fragment are cut. Text that is no URL is returned whole, and empty text stays
    // empty.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"http://example.com/path?q=1#f", u"http://example.com"},
        {u"https://user:pw@Example.com:8443/x", u"https://user:pw@Example.com:8443"},
        {u"ftp://[::1]:21/", u"ftp://[::1]:21"},
        {u"not a url", u"not a url"},
        {u"", u""},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(rules::blockedAddressAlarmDetail(url), expected) << utils::toUtf8(url);

    // The part to keep is 7 + 600 + 4 = 611 characters, so the limit of 512 applies to a
    // recognised site as well.
    const std::u16string longHost = u"http://" + std::u16string(600, u'a') + u".com/";
    EXPECT_EQ(rules::blockedAddressAlarmDetail(longHost).size(), 512u);
    // Here 7 + 600 = 607 characters without a scheme are cut to the first 512, so the limit holds
    // on both paths.
    const std::u16string longText = u"no url " + std::u16string(600, u'b');
    EXPECT_EQ(rules::blockedAddressAlarmDetail(longText), longText.substr(0, 512));
}

TEST_F(AlarmsFloodPreventionWorkerTest, AnAlarmTheDatabaseCannotJudgeIsStoredAndLoggedOnce)
{
    configure("MuteBarrierCount=1\nGlobalMuteBarrierEnabled=true\nDelayedCheck=false\n");
    // This double answers from a script; refusing a method by name makes the calls to it fail, and
    // it counts calls by the same names.
    auto refusing = std::make_shared<vqtest::FakeAlarmFloodData>();
    refusing->script.refuse("getRuleFamilyIdFromRuleId");
    refusing->script.refuse("getAlarmsMutingDate");
    refusing->script.refuse("getAlarmsMutingDates");
    AlarmsFloodComputer info{kComputer, "pc", kRoot, kGroup};
    AlarmsFloodPreventionWorker worker({.reporting = log,
                                        .handler = *handler,
                                        .notifier = notifier,
                                        .exclusionCreator = &creator,
                                        .dataAccess = refusing},
                                       info, time);

    // refusedRead names the call that must have been tried, so a case cannot pass just because the
    // worker skipped the read.
    struct Case
    {
        const char* what;
        std::shared_ptr<events::BaseEvent> event;
        const char* refusedRead;
    };
    const Case cases[] = {
        {"rule family", ruleAlarm(1, 5), "getRuleFamilyIdFromRuleId"},
        // Both mute barriers on: the two scopes of the kind are read together.
        {"stored mute", malware(2, u"eicar"), "getAlarmsMutingDates"},
    };
    for (const Case& c : cases)
    {
        // Both cases look for the same message, so the log is cleared to keep the first report out
        // of the second count.
        log.clear();
        // Starts as true so that the check below fails if isMuted throws before assigning a
        // result.
        bool muted = true;
        EXPECT_NO_THROW(muted = worker.isMuted(*c.event)) << c.what;
        EXPECT_FALSE(muted) << c.what;
        EXPECT_GE(refusing->script.count(c.refusedRead), 1u) << c.what;
        std::size_t reports = 0;
        for (const auto& [level, text] : log.lines())
            if (text.find("could not judge an alarm of computer 1001") != std::string::npos)
                ++reports;
        EXPECT_EQ(reports, 1u) << c.what;
    }
    // The failed read is not remembered as the rule's family: the next upload asks the database again.
    EXPECT_EQ(handler->getRuleFamilyId(*data, 5), 50);
}

TEST_F(AlarmsFloodPreventionWorkerTest, DecisionsTheDatabaseCannotStoreAreLoggedAndTheWriterGoesOn)
{
    // With a barrier of 1 the first alarm reaches it at once: it is still stored, but it leaves a
    // mute for completion to write, which is the step made to fail.
    configure("MuteBarrierCount=1\nGlobalMuteBarrierEnabled=false\nExclusionBarrierEnabled=false\n"
              "DelayedCheck=false\n");
    struct Case
    {
        const char* refusedWrite;
    };
    // Removing outdated mutes and inserting the new one are separate writes, and a failure of
    // either has to end in the same way.
    const Case cases[] = {{"deleteAlarmsMutingWithPastDate"}, {"insertAlarmsMutingDate"}};
    for (const Case& c : cases)
    {
        // A new double for each case keeps the call counts and the refusal of one write from
        // carrying over to the other.
        auto refusing = std::make_shared<vqtest::FakeAlarmFloodData>();
        refusing->script.refuse(c.refusedWrite);
        AlarmsFloodComputer info{kComputer, "pc", kRoot, kGroup};
        AlarmsFloodPreventionWorker worker({.reporting = log,
                                            .handler = *handler,
                                            .notifier = notifier,
                                            .exclusionCreator = &creator,
                                            .dataAccess = refusing},
                                           info, time);
        log.clear();
        notifier.notices.clear();
        EXPECT_FALSE(worker.isMuted(*malware(1, u"eicar"))) << c.refusedWrite;
        EXPECT_NO_THROW(worker.complete([](const boost::uuids::uuid&) { return 5; })) << c.refusedWrite;
        EXPECT_GE(refusing->script.count(c.refusedWrite), 1u) << c.refusedWrite;
        std::size_t reports = 0;
        for (const auto& [level, text] : log.lines())
            if (text.find("could not store its decisions for computer 1001") != std::string::npos)
                ++reports;
        EXPECT_EQ(reports, 1u) << c.refusedWrite;
        // Nothing the database did not take is announced as a mute.
        EXPECT_TRUE(notifier.notices.empty()) << c.refusedWrite;
        // What failed is not completed again by the next flush of the upload.
        const std::size_t writes = refusing->script.count(c.refusedWrite);
        EXPECT_NO_THROW(worker.complete([](const boost::uuids::uuid&) { return 5; })) << c.refusedWrite;
        EXPECT_EQ(refusing->script.count(c.refusedWrite), writes) << c.refusedWrite;
    }
}

// Two computers' uploads with several alarms of a kind each, some kinds muted here, some everywhere, rules
// of one family and of another over and under the barriers: the worker asks the stored mutes of a kind's
// two scopes in one read and the completion's counts in one read, and decides, stores and announces
// exactly what it does when each answer is read on its own.
TEST_F(AlarmsFloodPreventionWorkerTest, ReadingMutesAndCountsTogetherDecidesAsReadingThemOneAtATime)
{
    // All that one run decided, in comparable form. Every field except calls must be equal between
    // the two ways of reading; calls is expected to differ and is checked separately.
    struct Outcome
    {
        std::vector<bool> muted;
        std::string mutes;
        std::vector<std::string> notices;
        std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> exclusions;
        std::map<std::string, long long> samples;
        std::vector<std::optional<std::uint8_t>> cached;
        // One map for each computer, in the order of their uploads.
        std::vector<std::map<std::string, int>> calls;
    };
    // Plays the whole scenario from a fresh state, so that nothing from the first run can reach
    // the second. The store is replaced and filled before configure, so the new handler starts on
    // this run's data whenever it first asks for it.
    const auto run = [&](bool oneAtATime) {
        data = std::make_shared<StoredFlood>(time);
        data->families = {{5, 50}, {7, 70}, {8, 50}};
        data->silentRules.clear();
        // Muted on the first computer only, and everywhere.
        const auto tomorrow = time.now() + std::chrono::hours(24);
        data->mutes = {{da::AlarmKindInfo{2, kComputer, 0, 3, u"muted here"}, tomorrow},
                       {da::AlarmKindInfo{4, kRoot, 0, 4, u""}, tomorrow}};
        // Each computer's three alarms of family 50, or of "fresh", reach the mute barrier of 3,
        // and the two computers' six together reach the global barrier of 6.
        configure("MuteBarrierCount=3\nGlobalMuteBarrierCount=6\nExclusionBarrierCount=2\nDelayedCheck=false\n");
        notifier.notices.clear();
        creator.calls.clear();
        samples.clear();
        Outcome outcome;
        for (const std::int32_t computer : {kComputer, kOtherComputer})
        {
            auto counted = std::make_shared<CountingFloodData>(data, oneAtATime);
            auto worker = makeCountedWorker(counted, computer);
            // The first computer uses uuids 1 to 10 and the second 41 to 50, so the alarm ids
            // taken from them do not clash in the notices.
            const unsigned char base = computer == kComputer ? 0 : 40;
            const std::vector<std::shared_ptr<events::BaseEvent>> alarms = {
                ruleAlarm(base + 1, 5),
                ruleAlarm(base + 2, 5),
                ruleAlarm(base + 3, 7),
                ruleAlarm(base + 4, 8),
                malware(base + 5, u"muted here"),
                malware(base + 6, u"fresh"),
                exploit(base + 7),
                malware(base + 8, u"fresh"),
                malware(base + 9, u"muted here"),
                malware(base + 10, u"fresh"),
            };
            for (const auto& alarm : alarms)
            {
                // A dropped alarm is not stored, just as the writer would leave it out, so it does
                // not raise the counts of later alarms.
                outcome.muted.push_back(worker->isMuted(*alarm));
                if (outcome.muted.back())
                    continue;
                // What the writer stores of it.
                if (const auto* rule = dynamic_cast<const RuleActivatedAlarmEvent*>(alarm.get()))
                    storeAlarm(1, computer, 0, "", rule->ruleId, rule->ruleId == 7 ? 70 : 50);
                else if (const auto* found = dynamic_cast<const MalwareAlarmEvent*>(alarm.get()))
                    storeAlarm(2, computer, 3, utils::toUtf8(found->malwareName));
                else
                    storeAlarm(4, computer, 4, "");
            }
            // The rules' flood is known only now, over what both uploads stored.
            worker->complete([&](const boost::uuids::uuid& id) { return id.data[15]; });
            // Copied after complete so that the completion's reads are included, and kept by value
            // because the wrapper goes away with this pass of the loop.
            outcome.calls.push_back(counted->calls);
        }
        outcome.mutes = mutes();
        for (const auto& notice : notifier.notices)
            outcome.notices.push_back(
                fmt::format("{} {} {} {}", notice.objectId, notice.alarmId, notice.key, notice.text));
        outcome.exclusions = creator.calls;
        outcome.samples = samples;
        // Covers kinds with a mute, without one and in the root scope. A missing decision is
        // recorded as an empty optional, so the runs must also agree on what was not cached.
        for (const da::AlarmKindInfo& key :
             {da::AlarmKindInfo{1, kComputer, 50, 0, u""}, da::AlarmKindInfo{1, kOtherComputer, 50, 0, u""},
              da::AlarmKindInfo{1, kComputer, 70, 0, u""}, da::AlarmKindInfo{2, kComputer, 0, 3, u"fresh"},
              da::AlarmKindInfo{2, kRoot, 0, 3, u"fresh"}, da::AlarmKindInfo{2, kOtherComputer, 0, 3, u"muted here"}})
            outcome.cached.push_back(handler->getMuteDecision(da::hashAlarmKindInfo(key)));
        return outcome;
    };

    // The clock is not moved between the runs, so muting dates and counting periods are the same
    // in both.
    const Outcome alone = run(true);
    const Outcome together = run(false);

    // The figures the barriers give, so that neither way can pass by deciding nothing.
    // The first computer drops its muted kind and the exploit muted everywhere; the second only the exploit.
    EXPECT_EQ(alone.muted, (std::vector<bool>{false, false, false, false, true,  false, true, false, true,  false,
                                              false, false, false, false, false, false, true, false, false, false}));
    // Rule 5 over the exclusion barrier on each computer; family 50 and "fresh" muted on each computer, then
    // everywhere once both computers' alarms are counted.
    EXPECT_EQ(alone.exclusions.size(), 2u);
    // Family 50 and "fresh" give two notices on each computer, 2 x 2 = 4, and one more each when
    // the global barrier is reached by the second upload, which makes 6.
    EXPECT_EQ(alone.notices.size(), 6u);

    EXPECT_EQ(together.muted, alone.muted);
    EXPECT_EQ(together.mutes, alone.mutes);
    EXPECT_EQ(together.notices, alone.notices);
    EXPECT_EQ(together.exclusions, alone.exclusions);
    EXPECT_EQ(together.samples, alone.samples);
    EXPECT_EQ(together.cached, alone.cached);

    // One read of mutes a kind the alarms asked about, and the completion's counts in one read.
    for (const auto& calls : together.calls)
    {
        EXPECT_EQ(calls.count("getAlarmsMutingDate"), 0u);
        EXPECT_EQ(calls.count("getAlarmsCountForGivenPeriodAndRule"), 0u);
        // at throws when the entry is missing, so a completion that never asked for its counts
        // fails here as well.
        EXPECT_EQ(calls.at("getAlarmsFloodCounts"), 1);
    }
    // Kinds: rule families 50 and 70, the two malware names, the exploit.
    EXPECT_EQ(together.calls[0].at("getAlarmsMutingDates"), 5);
    // Ten alarms lead to five reads because the date is asked once for a kind; rules 5 and 8 share
    // family 50 and so share one read.
    EXPECT_EQ(together.calls[1].at("getAlarmsMutingDates"), 5);
    // Shows that the first run really used single reads: each combined question is split into two,
    // so five kinds already give ten.
    EXPECT_GT(alone.calls[0].at("getAlarmsMutingDate"), 5);
}

}  // namespace
